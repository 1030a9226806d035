// android.webkit.WebView as the simulated device has it: no page is fetched or run. The view
// keeps the URLs loaded as a back-forward history, its settings and a hit-test result set by
// `headless.setHitTestResult`; the navigation calls carried out are recorded for
// `headless.webCalls(view)`. Used on the UI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/layout_widgets.hpp"

namespace korvane::platform {

class WebView : public AbsoluteLayout {
 public:
  static constexpr const char* kJavaName = "android.webkit.WebView";
  explicit WebView(Ref context);
  // Opens url after the current entry, dropping the entries ahead of it.
  void load_url(const std::string& url);
  // The current entry's URL; empty before any load.
  std::string url() const { return index_ < 0 ? std::string() : history_[static_cast<size_t>(index_)]; }
  bool can_go(int32_t steps) const;
  void go(int32_t steps);
  void clear_history();
  // Tells the clients that the current entry loaded: on the UI loop, the web client's
  // onPageStarted, the chrome client's onProgressChanged (100), then onPageFinished.
  void notify_loaded();

  struct Call {
    std::string method;
    std::vector<Value> args;
  };
  void record(std::string method, std::vector<Value> args) { calls.push_back({std::move(method), std::move(args)}); }
  std::vector<Call> calls;  // navigation calls carried out, in order
  Ref settings;
  Ref client;         // setWebViewClient's, or null
  Ref chrome_client;  // setWebChromeClient's, or null
  int32_t hit_type = 0;  // WebView.HitTestResult.UNKNOWN_TYPE
  Value hit_extra;

 private:
  std::vector<std::string> history_;
  int32_t index_ = -1;
};

}  // namespace korvane::platform
