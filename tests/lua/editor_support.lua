-- The editor module: import fixing over a small project, the outline's headers and
-- character offsets, completion names delivered on the UI thread, and ThreadSupport.
local t = require "support.check"
local headless = require "headless"
require "editor"

local Class = bridge.bindClass("java.lang.Class")
local function classes(...)
  local list = {}
  for i, name in ipairs({...}) do list[i] = bridge.bindClass(name) end
  return Class(list)
end
local function strings(arr)
  local out = {}
  for i = 0, #arr - 1 do out[#out + 1] = arr[i] end
  return out
end

t.case("globals defined on load", function()
  t.eq(type(fiximport), "function")
  t.eq(type(getStructureList), "function")
  t.eq(type(execAddNames), "function")
end)

local dir = t.tmpdir("editor_project")
os.execute("mkdir -p '" .. dir .. "/ui'")
t.write_file(dir .. "/main.lua", table.concat({
  'require "import"',
  'import "ui.widgets"',        -- resolved beside the script: ui/widgets.lua
  'import "helper"',
  'import "helper"',            -- scanned once
  'import "missing.module"',    -- no such file: skipped
  'import "android.widget.*"',  -- wildcard: not followed
  "import 'quoted'",            -- single quotes: not followed
  'local b = Button(activity)',
  'v.setOnClickListener(View.OnClickListener{})',
  '-- Toast in a comment, "Snackbar" in a string',
  's = "TextView" .. [[ImageView]]',
}, "\n"))
t.write_file(dir .. "/ui/widgets.lua", 'import "helper"\nlocal e = EditText(activity)\nButton()\n')
t.write_file(dir .. "/helper.lua", 'import "main"\nlocal l = OnClickListener\nlocal x = Button\n')
t.write_file(dir .. "/quoted.lua", "Toast()\n")
t.write_file(dir .. "/layout.aly", "{ ListView }\n")
t.write_file(dir .. "/uses_layout.lua", 'import "layout"\n')

t.case("fiximport follows imports depth-first and reports each class once", function()
  local all = classes("android.widget.Toast", "android.widget.Button", "android.widget.EditText",
                      "android.view.View", "android.view.View$OnClickListener",
                      "android.widget.TextView", "android.widget.ImageView",
                      "com.google.android.material.snackbar.Snackbar", "android.widget.ListView")
  local found = fiximport(dir .. "/main.lua", all)
  t.ok(bridge.instanceof(found, bridge.bindClass("java.lang.String[]")), "a String[]")
  -- helper.lua (imported first by ui/widgets.lua) comes first, then ui/widgets.lua, then main.lua
  local got = strings(found)
  t.same(got[1] == "android.view.View$OnClickListener" and {got[1], got[2]} or {got[2], got[1]},
         {"android.view.View$OnClickListener", "android.widget.Button"}, "helper.lua's classes")
  t.same({got[3], got[4]}, {"android.widget.EditText", "android.view.View"})
  t.eq(#got, 4, "no names from strings, comments or dotted members: " .. table.concat(got, " "))
end)

t.case("fiximport: .aly modules, the class array's order and getName failures", function()
  t.same(strings(fiximport(dir .. "/uses_layout.lua", classes("android.widget.ListView"))),
         {"android.widget.ListView"})
  -- the same short name in two packages: both, in the array's order
  t.write_file(dir .. "/two.lua", "Button()\n")
  local list = {bridge.bindClass("android.widget.Button"), "class my.pkg.Button"}
  t.same(strings(fiximport(dir .. "/two.lua", list)), {"android.widget.Button"},
         "an element whose getName fails is skipped")
  t.same(strings(fiximport(dir .. "/two.lua", classes())), {})
  t.raises("No such file or directory", fiximport, dir .. "/absent.lua", classes())
  t.raises("bad argument #2", fiximport, dir .. "/two.lua", 42)
end)

t.case("getStructureList: headers and character offsets", function()
  local text = table.concat({
    "中文",
    "local function f(a, b)",
    "  function M.g(x,",
    "               y)",
    "    local h = function(z) end",
    "  end",
    "function obj:method() end",
    "end",
  }, "\n")
  local s = getStructureList(text)
  t.eq(s.size(), 2)
  local heads, ends = s.get(0), s.get(1)
  t.same(bridge.astable(heads), {"local function f(a, b)", "function M.g(x,\n               y)",
                                 "h = function(z)"})
  t.same(bridge.astable(ends), {25, 61, 87})
  for i = 0, heads.size() - 1 do
    local from, to = text:find(heads.get(i), 1, true)
    t.eq(ends.get(i), utf8.len(text:sub(1, to)), "characters, not bytes: " .. heads.get(i))
  end
  t.same(bridge.astable(getStructureList("x = 1").get(0)), {})
end)

t.case("execAddNames: callback names then short names, delivered on the UI thread", function()
  local editor = headless.editor()
  t.eq(execAddNames({"android.widget.Button", "android.view.View$OnClickListener"}, editor), nil)
  t.eq(editor.getAddedNames().size(), 0, "built on a background thread, not yet delivered")
  headless.idle()
  local added = editor.getAddedNames()
  t.eq(added.size(), 1)
  local names = strings(added.get(0))
  t.eq(#names, 19)
  t.same({names[1], names[7], names[17]}, {"onCreate", "onMenuItemClick", "onItemLongClick"})
  t.same({names[18], names[19]}, {"Button", "OnClickListener"})

  local list = bridge.bindClass("java.util.ArrayList")()
  list.add("a.b_c")
  list.add("x.y$")
  execAddNames(list, editor)
  headless.idle()
  local arr = editor.getAddedNames().get(1)
  t.eq(#arr, 19, "a host list works too")
  t.eq(arr[17], "c", "after the last underscore")
  t.eq(arr[18], nil, "no trailing letters or digits: an empty position")
  t.raises("bad argument #2", execAddNames, {}, nil)
end)

t.case("the editor refuses addNames off the UI thread", function()
  local result
  task(function(e)
    local ok, err = pcall(e.addNames, bridge.bindClass("java.lang.String"){"x"})
    return tostring(ok) .. " " .. tostring(err)
  end, headless.editor(), function(r) result = r end)
  headless.idle()
  t.ok(result:find("^false .*CalledFromWrongThreadException"), result)
end)

t.case("ThreadSupport runs a script function on its thread and calls back on the UI thread", function()
  local ThreadSupport = bridge.bindClass("com.android.korvane.core.util.ThreadSupport")
  local editor = headless.editor()
  local ts = ThreadSupport()
  local seen
  ts.setRunnable(function(handle, args)
    local name = bridge.bindClass("java.lang.Thread").currentThread().getName()
    local e, words = args[0], args[1]
    local arr = bridge.bindClass("java.lang.String"){words .. "@" .. name}
    handle.call(function() e.addNames(arr) end)
  end)
  ts.start({editor, "hello"})
  t.raises("already started", ts.start, {editor, "again"})
  headless.idle()
  local got = editor.getAddedNames()
  t.eq(got.size(), 1)
  t.ok(got.get(0)[0]:find("^hello@ThreadSupport%-%d+$"), got.get(0)[0])
  t.raises("without a runnable", ThreadSupport().start, {})
end)

t.done()
