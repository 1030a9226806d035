// Dialogs: android.app.Dialog and the AlertDialog kinds (platform, androidx) with the
// builders that make them (also Material's). A dialog keeps what it was built with (title,
// message, view, buttons by label, items) so tests read it back; buttons exist once it is
// created or shown. Cancel and dismiss listeners run on the UI loop. Used on the UI thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/text_view.hpp"

namespace korvane::platform {

// What a dialog is built with; an AlertDialog.Builder collects the same parts.
struct DialogParts {
  std::optional<std::string> title, message;
  Ref view;  // setView / setContentView
  std::vector<std::string> items;
  Ref items_listener;
  int32_t choice_mode = 0;  // 0 plain list, 1 single choice, 2 multiple choice
  std::vector<bool> checked;
  bool cancelable = true;
  Ref cancel_listener, dismiss_listener, key_listener;
  Ref custom_title;
  Ref icon;
};

class Dialog : public bridge::Object, public DialogParts {
 public:
  static constexpr const char* kJavaName = "android.app.Dialog";
  static constexpr int32_t kPositive = -1, kNegative = -2, kNeutral = -3;
  explicit Dialog(Ref context) : context_(std::move(context)) {}

  struct ButtonSpec {
    bool set = false;
    std::string text;
    Ref listener;                  // DialogInterface.OnClickListener, may be null
    std::shared_ptr<Button> view;  // made when the dialog is created
  };

  const Ref& context() const { return context_; }
  void show();
  void dismiss();
  void hide() { showing_ = false; }
  void cancel();
  void on_back_pressed();
  bool is_showing() const { return showing_; }
  // Makes the buttons' views (AlertDialog.create).
  void create();
  void set_button(int32_t which, std::string text, Ref listener);
  ButtonSpec* button(int32_t which);
  // Runs the button's listener with (dialog, which), then dismisses.
  void click_button(int32_t which);
  // An item of the list: calls the items listener (dialog, position), then dismisses for a
  // plain list.
  void click_item(int32_t position);

  bool canceled_on_touch_outside = true;
  Ref show_listener;
  Ref window;  // the dialog's own window, made on first use

 private:
  Ref context_;
  bool showing_ = false;
  bool shown_once_ = false;
  bool created_ = false;
  std::array<ButtonSpec, 3> buttons_;
};

}  // namespace korvane::platform
