-- An auto-load module found by its folder name, for import_autoload_folders.lua.
folder_autoload_loaded = (folder_autoload_loaded or 0) + 1
function folder_autoload_hello() return "hello from the folder" end
