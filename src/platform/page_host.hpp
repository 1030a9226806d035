// The page host of page projects ("TesselActivity"): the stand-in for the environment's
// UiManager (search box, app bar with its toolbar texts, view pager, coordinator layout,
// pages with their web views and loading indicators, the accent colour) and the drawer
// list, set from the project's page.json when there is one. What the host is asked to do goes to the page-host journal (records().pagehost).
// One per activity, made on first use; used on the UI thread.
#pragma once

#include <string>
#include <vector>

#include "bridge/declare.hpp"

namespace korvane::platform {

class WebView;

class PageHost : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "com.android.korvane.core.ui.UiManager";
  // Builds the host's views with context (the activity) as their context.
  explicit PageHost(const bridge::Ref& context);

  bridge::Ref search_edit_text, view_pager, coordinator_layout, app_bar, floating_button, drawer_list;
  bridge::Ref toolbar;           // has titleText and subtitleText
  bridge::Ref current_fragment;  // has urlLoader
  bridge::Ref colors;
  // The page at index n (0: the current page), made on first use; null below 0.
  bridge::Ref page(int32_t n);
  // The drawer's lists of items (each item answers getTitle, isChecked, setChecked), as a
  // java.util.List of lists; empty until set.
  bridge::Ref drawer_data;
  void set_drawer(const std::vector<std::vector<std::string>>& lists);

 private:
  void read_page_config();
  bridge::Ref context_;
  std::vector<bridge::Ref> pages_;
};

// The status bar's colour under the page host's theme (its dark primary colour).
constexpr int32_t kPageHostStatusBarColor = static_cast<int32_t>(0xFF303F9Fu);

// The activity's page host (made on first call).
std::shared_ptr<PageHost> page_host_of(const bridge::Ref& activity);

}  // namespace korvane::platform
