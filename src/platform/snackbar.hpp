// Transient notices: android.widget.Toast (recorded when shown) and Material's Snackbar on a
// view (recorded when shown; its action can be clicked from a test). Used on the UI thread.
#pragma once

#include <optional>
#include <string>

#include "platform/layout_widgets.hpp"

namespace korvane::platform {

class Snackbar : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "com.google.android.material.snackbar.Snackbar";
  static constexpr int32_t kIndefinite = -2, kShort = -1, kLong = 0;
  Snackbar(Ref view, std::string text, int32_t duration);
  const Ref& view() const { return view_; }
  // The snack bar's own layout view (getView).
  const Ref& layout();
  void show();
  void dismiss() { shown_ = false; }
  bool is_shown() const { return shown_; }
  // Clicks the action: the listener gets the action's view, then the snack bar is dismissed.
  void click_action();

  std::string text;
  int32_t duration;
  std::optional<std::string> action;
  Ref action_listener;
  std::optional<int32_t> action_text_color;

 private:
  Ref view_;
  Ref layout_;
  Ref action_view_;
  bool shown_ = false;
};

}  // namespace korvane::platform
