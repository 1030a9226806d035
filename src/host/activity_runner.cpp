/*
 * Connects activities to Lua interpreters and runs their lifecycle callbacks. A request for a page
 * finds its script at once but posts the opening to the looper, where an activity and an
 * interpreter are made, connected to each other, and the script and start callbacks run. Pages
 * stay in the list after they end, until the opener is destroyed, because closures and posted
 * messages hold raw pointers to them. Errors in posted work are thrown as runtime_error from the
 * message.
 */
#include "host/activity_runner.hpp"

#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "bridge/lua_bridge.hpp"
#include "host/chunk_loader.hpp"
#include "host/host_context.hpp"

namespace korvane::host {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStartCallbacks[] = {"onCreate", "onStart", "onResume"};
constexpr const char* kEndCallbacks[] = {"onPause", "onStop", "onDestroy"};

Status run_callbacks(platform::Activity& activity, const char* const* names, size_t n) {
  if (!activity.call_script) return Status::Ok();
  try {
    for (size_t i = 0; i < n; ++i) {
      std::vector<bridge::Value> args;
      if (std::string_view(names[i]) == "onCreate") args.emplace_back();  // savedInstanceState
      activity.call_script(names[i], args);
    }
  } catch (const std::exception& e) {
    return Status::InvalidArgument(e.what());
  }
  return Status::Ok();
}

// Gives the first candidate that is a regular file, or "" for none. For dir "/s/app" and name "p"
// these are /s/app/p/main.lua, /s/app/p.lua and /s/p/main.lua, in that order.
std::string page_script(const std::string& dir, const std::string& name) {
  fs::path n = name;
  std::vector<fs::path> candidates;
  if (n.is_absolute()) candidates = {n, n / "main.lua"};
  else candidates = {fs::path(dir) / n / "main.lua", fs::path(dir) / (name + ".lua"), fs::path(dir).parent_path() / n / "main.lua"};
  std::error_code ec;
  for (const fs::path& c : candidates)
    if (fs::is_regular_file(c, ec)) return fs::absolute(c, ec).lexically_normal().string();
  return "";
}

void prepend_search_dir(lua_State* L, const std::string& dir) {
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "path");
  // The text is copied into path before the pop, since Lua owns the string behind lua_tostring. A
  // path that is not a string counts as empty.
  std::string path = dir + "/?.lua;" + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "");
  lua_pop(L, 1);
  lua_pushstring(L, path.c_str());
  lua_setfield(L, -2, "path");
  lua_pop(L, 1);
}

}  // namespace

void connect_script(platform::Activity& activity, Interpreter& interp) {
  // interp is captured by reference, so it must outlive every use of call_script.
  activity.call_script = [&interp](const std::string& name, const std::vector<bridge::Value>& args) {
    lua_State* L = interp.state();
    // A global that is missing or not a function gives false, not an error, which makes each
    // callback optional.
    if (lua_getglobal(L, name.c_str()) != LUA_TFUNCTION) {
      lua_pop(L, 1);
      return false;
    }
    for (const bridge::Value& v : args) bridge::lua::push_value(L, v);
    Status st = interp.pcall(static_cast<int>(args.size()), 0);
    if (!st.ok()) throw std::runtime_error(st.message());
    return true;
  };
}

Status start_activity(platform::Activity& a) { return run_callbacks(a, kStartCallbacks, std::size(kStartCallbacks)); }
Status end_activity(platform::Activity& a) { return run_callbacks(a, kEndCallbacks, std::size(kEndCallbacks)); }

struct PageOpener::Page {
  std::shared_ptr<platform::Activity> activity;
  std::unique_ptr<Interpreter> interp;
  // Set before the end callbacks run, so that finishing twice, or finishing before end_all, does
  // not run them again.
  bool ended = false;
};

PageOpener::PageOpener(Runtime& rt) : rt_(rt) {}

PageOpener::~PageOpener() {
  for (auto& p : pages_) {  // break the activity's references back into its views and script
    p->activity->set_content_view(nullptr);
    p->activity->call_script = nullptr;
    p->activity->open_page = nullptr;
    p->activity->page_host = nullptr;
  }
}

void PageOpener::connect(platform::Activity& activity, const std::string& script_dir) {
  // Class and autoload list are copied here: a page inherits what the activity had when it was
  // connected, not later changes.
  const bridge::Class* cls = activity.java_class();
  std::vector<std::string> autoload = activity.autoload;
  activity.open_page = [this, script_dir, cls, autoload](const std::string& name, const bridge::Value& arg) {
    std::string script = page_script(script_dir, name);
    if (script.empty()) return;
    // Captured before posting, because the page reads the argument later and in another
    // interpreter.
    auto args = std::make_shared<CopiedValues>();
    if (!arg.is_null()) args->capture_java(arg);
    rt_.looper().post([this, script, cls, autoload, args] { open(script, cls, autoload, args); });
  };
}

void PageOpener::open(const std::string& script, const bridge::Class* cls, std::vector<std::string> autoload,
                      std::shared_ptr<const CopiedValues> args) {
  auto page = std::make_unique<Page>();
  page->activity = std::make_shared<platform::Activity>();
  page->activity->set_java_class(cls);
  page->activity->autoload = std::move(autoload);
  Page* raw = page.get();
  page->activity->on_finish = [this, raw] {
    // A finished page ends at once; the run goes on.
    rt_.looper().post([raw] {
      if (raw->ended) return;
      raw->ended = true;
      Status st = end_activity(*raw->activity);
      if (!st.ok()) throw std::runtime_error(st.message());
    });
  };
  page->interp = std::make_unique<Interpreter>(rt_);
  lua_State* L = page->interp->state();
  std::string dir = fs::path(script).parent_path().string();
  // Search path, host context and both connections are in place before the script is loaded, since
  // its top level may already use them.
  prepend_search_dir(L, dir);
  set_host_context(L, page->activity, "activity");
  connect_script(*page->activity, *page->interp);
  connect(*page->activity, dir);
  // Listed before the script runs: if loading or running throws, the page is still there for
  // end_all to end. raw stays valid, as moving the unique_ptr does not move the Page.
  pages_.push_back(std::move(page));
  if (load_file(L, script.c_str(), nullptr) != LUA_OK) {
    std::string msg = lua_tostring(L, -1);
    lua_pop(L, 1);
    throw std::runtime_error(msg);
  }
  // The loaded chunk is on top of the stack, so values pushed above it become its arguments.
  int n = args->push_all(L);
  Status st = raw->interp->pcall(n, 0);
  if (st.ok()) st = start_activity(*raw->activity);
  if (!st.ok()) throw std::runtime_error(st.message());
}

Status PageOpener::end_all() {
  // A page requested by an end callback is only posted, so the request does not grow pages_ under
  // this loop.
  for (auto it = pages_.rbegin(); it != pages_.rend(); ++it) {
    if ((*it)->ended) continue;
    (*it)->ended = true;
    Status st = end_activity(*(*it)->activity);
    // The failing page already counts as ended; older pages stay open, and another call would go
    // on with them.
    if (!st.ok()) return st;
  }
  return Status::Ok();
}

}  // namespace korvane::host
