// android.widget.TextView and its kinds EditText and Button: text, hint, text size in pixels
// (converted from the unit given), colours, typeface, gravity, input type, ellipsizing and
// text appearance, kept so Android's getters read them back. Used on the UI thread.
#pragma once

#include <string>

#include "platform/view.hpp"

namespace korvane::platform {

class TextView : public View {
 public:
  static constexpr const char* kJavaName = "android.widget.TextView";
  explicit TextView(Ref context);

  void set_text(std::string t);
  // The Editable changed: the text is read from it when next asked for, so an edit of a long
  // text costs no conversion of the whole text.
  void editable_changed();
  const std::string& text() const;
  std::string current_note(const std::string& name) const override;
  // Size in the given complex unit (TypedValue), stored in pixels.
  void set_text_size(int32_t unit, float size);
  float text_size() const { return text_size_; }
  void set_typeface(Ref t);
  const Ref& typeface() const { return typeface_; }

  int32_t text_color = -16777216;  // opaque black
  int32_t hint_text_color = -7829368;
  std::string hint;
  int32_t gravity = 8388659;  // Gravity.TOP | Gravity.START
  int32_t input_type = 0;
  int32_t ime_options = 0;
  int32_t auto_link_mask = 0;
  int32_t max_lines = -1;
  bool single_line = false;
  int32_t text_appearance = 0;
  Ref ellipsize;
  // Text watching (spans.cpp): the TextWatchers added, and an EditText's Editable.
  std::vector<Ref> text_watchers;
  Ref editable;
  Ref paint;  // getPaint(): the view's TextPaint, made on first use
  bool text_selectable = false;

 protected:
  void on_measure(int32_t width_spec, int32_t height_spec) override;

 private:
  mutable std::string text_;
  mutable bool text_stale_ = false;  // editable holds the text
  float text_size_;
  Ref typeface_;
};

class EditText : public TextView {
 public:
  static constexpr const char* kJavaName = "android.widget.EditText";
  explicit EditText(Ref context);
};

class Button : public TextView {
 public:
  static constexpr const char* kJavaName = "android.widget.Button";
  explicit Button(Ref context);
};

}  // namespace korvane::platform
