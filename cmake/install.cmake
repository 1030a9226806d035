# Installing korvane: `cmake --install build --prefix PREFIX` (or `make install`) puts
#   PREFIX/bin/korvane, PREFIX/bin/logcat (a link to it),
#   PREFIX/lib/korvane/toolbin/{logcat,su} (the commands the host puts on its shells' PATH),
#   PREFIX/share/korvane (the shipped script files; the installed program finds them from
#   its own location), PREFIX/lib/lua/5.3/korvane/NAME.so (the stock-interpreter modules).
# `cpack` (in the build folder) makes a Debian package of the same, installed under /usr.
set(KORVANE_LUA_CMOD_DIR lib/lua/5.3 CACHE STRING
    "where the stock-interpreter modules go, below the prefix (LuaRocks: its LIBDIR)")

function(korvane_install_link target link)
  if(IS_ABSOLUTE "${link}")
    set(where "${link}")
  else()
    set(where "\${CMAKE_INSTALL_PREFIX}/${link}")
  endif()
  install(CODE "
    set(link \"\$ENV{DESTDIR}${where}\")
    get_filename_component(dir \"\${link}\" DIRECTORY)
    file(MAKE_DIRECTORY \"\${dir}\")
    file(CREATE_LINK \"${target}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Installing: \${link} -> ${target}\")"
    COMPONENT ${ARGN})
endfunction()

if(TARGET korvane)
  install(TARGETS korvane RUNTIME DESTINATION bin COMPONENT korvane)
  korvane_install_link(korvane bin/logcat korvane)
  foreach(tool logcat su)
    korvane_install_link(../../../bin/korvane lib/korvane/toolbin/${tool} korvane)
  endforeach()
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/share/korvane DESTINATION share COMPONENT korvane
          OPTIONAL)
endif()

if(TARGET korvane_stock)
  install(TARGETS korvane_stock LIBRARY DESTINATION ${KORVANE_LUA_CMOD_DIR}/korvane
          COMPONENT lua)
  foreach(name IN LISTS KORVANE_STOCK_MODULES)
    korvane_install_link(core.so ${KORVANE_LUA_CMOD_DIR}/korvane/${name}.so lua)
  endforeach()
endif()

# The installed tree, tested: install into a fresh prefix, run the demo and a script that
# reads a shipped file from there, and load a module with the stock interpreter.
if(TARGET korvane AND TARGET korvane_stock)
  add_test(NAME install.prefix
           COMMAND sh ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh ${CMAKE_BINARY_DIR}
                   ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/tests/tmp/install)
  set_tests_properties(install.prefix PROPERTIES LABELS install RUN_SERIAL ON)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "korvane developers <korvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Lua app library with a headless host, its database tool and Lua 5.3 modules")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Libraries the programs open on first use, which no NEEDED entry names.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85), libzip4, libpangocairo-1.0-0")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_COMPONENTS_ALL korvane lua)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
include(CPack)
