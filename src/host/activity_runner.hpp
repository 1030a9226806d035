// Running activities: an activity connected to its main script's interpreter (so the
// platform can call the script's globals by name), Android's lifecycle callbacks, and the
// pages the page opener (activity.newActivity) starts while the run lasts, each an activity
// of its own with a new interpreter on the UI thread. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engines/status.hpp"
#include "host/runtime.hpp"
#include "host/value_copy.hpp"
#include "platform/content.hpp"

namespace korvane::host {

// Lets activity call the globals of interp (Activity::call_script); an error in the called
// function throws std::runtime_error with the script's message and traceback.
void connect_script(platform::Activity& activity, Interpreter& interp);

// onCreate (with a nil savedInstanceState), onStart, onResume; and onPause, onStop,
// onDestroy. Each is called when the script defines it; the first error stops the rest.
Status start_activity(platform::Activity& activity);
Status end_activity(platform::Activity& activity);

class PageOpener {
 public:
  explicit PageOpener(Runtime& rt);
  ~PageOpener();
  PageOpener(const PageOpener&) = delete;
  PageOpener& operator=(const PageOpener&) = delete;

  // Gives activity its page opener: newActivity(name[, arg]) runs the page's main script
  // (name/main.lua or name.lua beside the script folder, or name itself when absolute, or
  // ../name/main.lua) after the current message, with arg as its `...`. Nothing runs when
  // there is no such script; the opening is recorded all the same.
  void connect(platform::Activity& activity, const std::string& script_dir);

  // Ends the pages that are still open, newest first.
  Status end_all();

 private:
  struct Page;
  void open(const std::string& script, const bridge::Class* cls, std::vector<std::string> autoload,
            std::shared_ptr<const CopiedValues> args);

  Runtime& rt_;
  std::vector<std::unique_ptr<Page>> pages_;
};

}  // namespace korvane::host
