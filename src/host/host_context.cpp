#include "host/host_context.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bridge/lua_bridge.hpp"
#include "host/activity_runner.hpp"
#include "host/error_hint.hpp"
#include "host/worker.hpp"
#include "platform/content.hpp"
#include "platform/device.hpp"
#include "platform/java_lang_thread.hpp"
#include "platform/log_writer.hpp"
#include "platform/page_host.hpp"
#include "platform/layout_pass.hpp"
#include "platform/ui_loop.hpp"
#include "platform/view_render.hpp"
#include "platform/view_tree.hpp"
#include "platform/window.hpp"

namespace korvane::host {
namespace {

namespace fs = std::filesystem;

// Each run gets a fresh system log unless the caller's environment names one already
// (a nested run shares its parent's log, like apps on one device).
struct RunLog {
  std::string dir;
  RunLog() {
    const char* given = std::getenv("KORVANE_SYSTEM_LOG");
    if (given && *given) return;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvane-run-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      // The shared default log, named all the same: logcat in the run's shells finds it.
      setenv("KORVANE_SYSTEM_LOG", SystemLog::default_path().c_str(), 1);
      return;
    }
    dir = pattern;
    setenv("KORVANE_SYSTEM_LOG", (dir + "/system.log").c_str(), 1);
  }
  ~RunLog() {
    if (dir.empty()) return;
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void put_tools_on_path() {
  std::string bin = tool_bin_dir();
  if (bin.empty()) return;
  const char* old = std::getenv("PATH");
  std::string path = bin + ":" + (old ? old : "/usr/bin:/bin");
  setenv("PATH", path.c_str(), 1);
}

}  // namespace

bridge::Ref make_host_context(Runtime& rt) {
  const HostConfig& cfg = rt.config();
  // Work the platform hands to the UI loop (dialog listeners, View.post) goes to this run's.
  Looper* ui = &rt.looper();
  platform::set_ui_poster([ui](std::function<void()> fn, int64_t delay) { ui->post(std::move(fn), delay); });
  platform::set_ui_clock([ui] { return ui->now_ms(); });
  ui->on_close([] {
    platform::set_ui_poster(nullptr);
    platform::set_ui_clock(nullptr);
  });
  if (cfg.service) return bridge::make<platform::Service>();
  const bridge::Class& cls = bridge::ClassRegistry::get(
      cfg.page_project ? "com.android.korvane.core.TesselActivity" : "android.app.Activity");
  auto activity = std::make_shared<platform::Activity>();
  activity->set_java_class(&cls);
  activity->autoload = cfg.autoload;
  Looper* looper = &rt.looper();
  activity->on_finish = [looper] { looper->stop(); };
  // Before the loop idles, a changed view tree is laid out again, as a device does before
  // it draws.
  std::weak_ptr<platform::Activity> weak = activity;
  looper->set_frame_hook([weak] {
    if (!platform::take_layout_request()) return;
    if (auto a = weak.lock(); a && !a->is_finishing()) platform::layout_activity(*a);
  });
  return activity;
}

void set_host_context(lua_State* L, const bridge::Ref& context, const char* global) {
  bridge::lua::push_object(L, context);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, kHostContextKey);
  lua_setglobal(L, global);
}

std::string tool_bin_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  fs::path dir = exe.parent_path() / "toolbin";  // the build tree
  if (!fs::is_directory(dir, ec)) dir = exe.parent_path().parent_path() / "lib/korvane/toolbin";
  return fs::is_directory(dir, ec) ? dir.string() : "";
}

namespace {

// --tree: the content view, or in a page project without one, the page host's screen.
void print_screen(const bridge::Ref& context) {
  auto* a = dynamic_cast<platform::Activity*>(context.get());
  if (a == nullptr) return;
  bridge::Ref view = a->content_view();
  if (!view && a->java_class()->simple_name() == "TesselActivity")
    view = platform::page_host_of(context)->coordinator_layout;
  if (view) std::fputs(platform::view_tree(view).c_str(), stdout);
}

// A PNG of the window as laid out at the screen's size: its bars and the content view, or in a
// page project without one, the page host's screen.
Status snapshot_screen(const bridge::Ref& context, const std::string& path, bool bounds) {
  auto* a = dynamic_cast<platform::Activity*>(context.get());
  if (a == nullptr) return Status::InvalidArgument("no screen to draw: the host context is not an activity");
  if (!a->content_view() && !platform::is_page_host(*a))
    return Status::InvalidArgument("no screen to draw: the script set no content view");
  auto decor = platform::window_of(*a)->decor();
  platform::layout_activity(*a);
  return platform::snapshot_view(*decor, path, bounds);
}

}  // namespace

int run_main_script(HostConfig cfg, const std::string& script, const std::vector<std::string>& args) {
  RunLog run_log;
  put_tools_on_path();
  Runtime rt(std::move(cfg));
  platform::device() = rt.config().device;
  const SystemLog* log = &rt.log();
  platform::set_log_writer([log](char level, const std::string& tag, const std::string& msg) {
    log->write(level, tag, msg);
  });
  platform::set_uncaught_exception_handler(report_error);
  bridge::Ref context = make_host_context(rt);
  // The end of the run destroys the activity, and its views with it (they refer back to it).
  struct DestroyAtEnd {
    bridge::Ref context;
    ~DestroyAtEnd() {
      if (auto* a = dynamic_cast<platform::Activity*>(context.get())) {
        a->set_content_view(nullptr);
        a->call_script = nullptr;
        a->open_page = nullptr;
        a->page_host = nullptr;
        a->window = nullptr;
      }
    }
  } destroy_at_end{context};
  Interpreter main(rt);
  PageOpener pages(rt);
  set_host_context(main.state(), context, rt.config().service ? "service" : "activity");
  auto* activity = dynamic_cast<platform::Activity*>(context.get());
  if (activity) {
    connect_script(*activity, main);
    pages.connect(*activity, rt.config().device.script_dir);
  }
  const std::vector<std::string>& line = rt.config().command_line;
  if (script.empty()) main.set_arg({}, line.empty() ? "korvane" : line.front(), args);
  else main.set_arg(line, script, args);  // the statements see it too
  Status st = Status::Ok();
  for (const std::string& text : rt.config().statements)
    if (st.ok()) st = main.run_string(text, "=(command line)");
  if (st.ok() && !script.empty()) st = main.run_file(script, args, line);
  if (st.ok() && activity) st = start_activity(*activity);
  if (st.ok()) {
    std::optional<int64_t> bound;
    if (rt.config().timeout_seconds > 0)
      bound = static_cast<int64_t>(rt.config().timeout_seconds * 1000);
    try {
      if (rt.looper().loop(bound) == Looper::Outcome::kTimedOut) {
        std::fprintf(stderr, "korvane run: timed out after %g s\n", rt.config().timeout_seconds);
        return 1;
      }
    } catch (const std::exception& e) {
      st = Status::InvalidArgument(e.what());
    }
    if (st.ok()) st = pages.end_all();
    if (st.ok() && activity) st = end_activity(*activity);
  }
  if (rt.config().print_tree) print_screen(context);
  if (st.ok() && !rt.config().snapshot_path.empty()) {
    try {
      st = snapshot_screen(context, rt.config().snapshot_path, rt.config().snapshot_bounds);
    } catch (const std::exception& e) {
      st = Status::InvalidArgument(e.what());
    }
  }
  if (!st.ok()) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", with_hint(st.message()).c_str());
    return 1;
  }
  return rt.uncaught_errors() > 0 ? 1 : 0;  // reported as they happened
}

}  // namespace korvane::host
