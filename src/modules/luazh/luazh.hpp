// Shared pieces of the `luazh` bindings: how a function reaches the page's activity, imports
// the classes it needs at call time and reads short class names the way a script does, and
// how a group's table of functions becomes globals of the interpreter.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <string>

namespace korvane::modules::luazh {

// One global function: its name, an optional second name bound to the same function.
struct Function {
  const char* name;
  const char* alias;
  lua_CFunction fn;
};

// Sets every row of the table as globals of L.
void define(lua_State* L, const Function* rows, size_t count);
template <size_t N>
void define(lua_State* L, const Function (&rows)[N]) {
  define(L, rows, N);
}

// Runs the page's `import` with the qualified name, as the script would.
void import(lua_State* L, const char* qualified);

// Pushes the value of a short class name (or any global) of the page. A name that does not
// resolve raises as indexing a missing global does in a script.
void push_name(lua_State* L, const char* name);

// Pushes name.field of a short name, e.g. push_field(L, "WindowManager", "LayoutParams").
void push_field(lua_State* L, const char* name, const char* field);

// name.field of a short name as an integer: integer_field(L, "View", "VISIBLE").
lua_Integer integer_field(lua_State* L, const char* name, const char* field);

// Pushes the page's activity (the host context).
void push_activity(lua_State* L);

// Calls activity.method(...) with the nargs values on top of the stack.
void call_activity(lua_State* L, const char* method, int nargs, int nresults = 0);

// Pushes activity.getSystemService(Context.<name>), nil when there is none.
void push_service(lua_State* L, const char* name);

// The app's own package name.
std::string own_package(lua_State* L);

// The platform level (Build.VERSION.SDK_INT), read the way a script reads it.
lua_Integer sdk_int(lua_State* L);

// Pushes the string library table the interpreter opened.
void push_string_library(lua_State* L);

// Pushes obj.name when obj has that member, else nil (an unknown member raises on the
// bridge; a function whose row says "nothing when it has none" asks first).
void push_member(lua_State* L, int obj, const char* name);

// Constructs the short-named class with the nargs values on top of the stack.
void construct_named(lua_State* L, const char* cls, int nargs);

// Pushes the Uri under which another app reads the file at path. From level 24 a file URI
// handed to another app raises, so there the file goes as a content URI of the app's file
// provider and the intent at index intent is given read permission; below, "file://" + path.
void push_shared_file_uri(lua_State* L, const std::string& path, int intent);

// Shows an AlertDialog from the title, message, positive button text and its click listener
// on top of the stack (popped); the dialog closes itself after the click.
void show_alert(lua_State* L);

// Enqueues a DownloadManager request for url over mobile data and Wi-Fi into the public
// folder under name, notifying when completed; titled with the name when asked.
void enqueue_download(lua_State* L, const std::string& url, const std::string& folder, const std::string& name,
                      bool titled);

// Prints the value at idx through the page's global print (looked up at the call).
void print_value(lua_State* L, int idx);
// 打印(value): prints its first argument with print_value.
int print_first(lua_State* L);

// t[key] = value for the table on top of the stack.
void set_text_field(lua_State* L, const char* key, const char* value);

// Group registrations, each in its own file.
void define_basic(lua_State* L);
void define_window(lua_State* L);
void define_views(lua_State* L);
void define_fonts(lua_State* L);
void define_files(lua_State* L);
void define_device(lua_State* L);
void define_animations(lua_State* L);
void define_bitmaps(lua_State* L);
void define_tips(lua_State* L);
void define_apps(lua_State* L);
void define_comms(lua_State* L);
void define_system(lua_State* L);
void define_web(lua_State* L);
void define_vpn(lua_State* L);
void define_pickers(lua_State* L);
void define_capture(lua_State* L);
void define_misc(lua_State* L);
void define_codetools(lua_State* L);
void define_processes(lua_State* L);
// The snack bar's prototype, its automatic dismissal and its layout table for the width.
void define_snackbar(lua_State* L, lua_Integer width);

}  // namespace korvane::modules::luazh
