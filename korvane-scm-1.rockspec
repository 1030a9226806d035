-- The stock-interpreter modules of korvane: `luarocks make` in the repository builds them
-- with CMake (modules only) and installs korvane/NAME.so into the rock tree's LIBDIR:
--   require "korvane.db", "korvane.db_type", "korvane.db_stream", "korvane.db_query",
--   "korvane.db_pack", "korvane.base64", "korvane.hex", "korvane.http",
--   "korvane.console", "korvane.jpairs", "korvane.check"
rockspec_format = "3.0"
package = "korvane"
version = "scm-1"
source = {
   url = "git+file://.",
}
description = {
   summary = "Orvex database, codecs, formatter and HTTP helpers of korvane for Lua 5.3",
   detailed = [[
The platform-free modules of the korvane app library as C modules: the Orvex key-value
database with its type, stream, query and archive extensions, base64 and hex, the code
formatter, the HTTP convenience client, jpairs and check. They behave and report errors
exactly as inside the korvane host.]],
   license = "MIT",
}
dependencies = {
   "lua == 5.3",
}
external_dependencies = {
   CURL = { header = "curl/curl.h" },
   ZIP = { header = "zip.h" },
}
build = {
   type = "cmake",
   variables = {
      KORVANE_LUA_MODULES_ONLY = "ON",
      CMAKE_BUILD_TYPE = "Release",
      CMAKE_INSTALL_PREFIX = "$(PREFIX)",
      KORVANE_LUA_CMOD_DIR = "$(LIBDIR)",
   },
}
