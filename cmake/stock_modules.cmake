# The platform-free modules as C modules for the stock interpreter (`lua5.3`): one shared
# object, korvane/core.so, and korvane/NAME.so beside it for each module, a link to it (one
# object loaded once, whatever name a script requires first). Built against the C Lua ABI and
# linked to no Lua library: the interpreter that loads them provides it.
pkg_check_modules(LUA_C QUIET lua5.3)
if(NOT LUA_C_FOUND)
  message(STATUS "lua5.3 (C) not found: the stock-interpreter modules are not built")
  return()
endif()

set(KORVANE_STOCK_DIR ${CMAKE_BINARY_DIR}/lua/5.3)
set(stock_modules_src
  db db_pack db_query db_stream db_type db_type_nested db_value base64 hex http console jpairs
  check)
list(TRANSFORM stock_modules_src PREPEND ${CMAKE_SOURCE_DIR}/src/modules/)
list(TRANSFORM stock_modules_src APPEND .cpp)
file(GLOB stock_luax_src ${CMAKE_SOURCE_DIR}/src/luax/*.cpp)
list(FILTER stock_luax_src EXCLUDE REGEX "_test\\.cpp$")

# console compiles through the host's chunk loader, so the stock modules take the dialect too.
add_library(korvane_stock MODULE ${CMAKE_SOURCE_DIR}/src/stock/modules.cpp
            ${CMAKE_SOURCE_DIR}/src/host/chunk_loader.cpp
            ${stock_modules_src} ${stock_luax_src})
target_include_directories(korvane_stock PRIVATE ${CMAKE_SOURCE_DIR}/src ${LUA_C_INCLUDE_DIRS})
target_link_libraries(korvane_stock PRIVATE korvane_engines)
target_link_options(korvane_stock PRIVATE -Wl,--exclude-libs,ALL)  # only the luaopen_ entries
set_target_properties(korvane_stock PROPERTIES
  PREFIX "" OUTPUT_NAME core
  LIBRARY_OUTPUT_DIRECTORY ${KORVANE_STOCK_DIR}/korvane
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

# The module names are the rows of src/stock/modules.cpp.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/stock/modules.cpp stock_rows
     REGEX "^KORVANE_STOCK_ENTRY\\(")
set(KORVANE_STOCK_MODULES "")
foreach(row IN LISTS stock_rows)
  string(REGEX REPLACE "^KORVANE_STOCK_ENTRY\\(([a-z0-9_]+),.*" "\\1" name "${row}")
  list(APPEND KORVANE_STOCK_MODULES ${name})
  add_custom_command(TARGET korvane_stock POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink core.so ${KORVANE_STOCK_DIR}/korvane/${name}.so)
endforeach()
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/src/stock/modules.cpp)

# Scenario files run by the stock interpreter from the build tree.
find_program(LUA53_PROGRAM lua5.3)
if(LUA53_PROGRAM)
  # tests/lua/stock_modules.lua runs under the host too; tests/stock holds stock-only ones.
  file(GLOB stock_scenarios CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/stock/*.lua)
  list(APPEND stock_scenarios ${CMAKE_SOURCE_DIR}/tests/lua/stock_modules.lua)
  foreach(script IN LISTS stock_scenarios)
    get_filename_component(name ${script} NAME_WE)
    set(work ${CMAKE_BINARY_DIR}/tests/work/stock.${name})
    file(MAKE_DIRECTORY ${work})
    add_test(NAME stock.${name} COMMAND ${LUA53_PROGRAM} ${script} WORKING_DIRECTORY ${work})
    set_tests_properties(stock.${name} PROPERTIES LABELS stock ENVIRONMENT
      "LUA_CPATH=${KORVANE_STOCK_DIR}/?.so;LUA_PATH=${CMAKE_SOURCE_DIR}/tests/stock/?.lua\\;${CMAKE_SOURCE_DIR}/tests/lua/?.lua;KORVANE_TEST_TMP=${CMAKE_BINARY_DIR}/tests/tmp/stock.${name}")
  endforeach()
endif()
