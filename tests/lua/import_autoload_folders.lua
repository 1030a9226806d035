-- korvane-run: --page-project --autoload folder_autoload
-- Auto-load list entries name module folders: each loads through modules/<name>/_autoload,
-- which imports the module's main file.
require "import"
local t = require "support.check"

t.case("the folder's entry file imports the module's main file once", function()
  t.eq(folder_autoload_loaded, 1)
  t.eq(folder_autoload_hello(), "hello from the folder")
  local list = activity.getAutoLoadModuleNameList()
  t.eq(list.size(), 1)
  t.eq(list.get(0), "folder_autoload")
  t.ok(package.path:find("/modules/?/_autoload", 1, true), "entry files are on the module path")
end)

t.done()
