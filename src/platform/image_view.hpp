// android.widget.ImageView: its drawable (a bitmap drawable for bitmaps), image resource,
// scale type (the ImageView.ScaleType enum, in Android's declaration order) and, when the
// image loader filled it, the source it loaded. Used on the UI thread.
#pragma once

#include <string>

#include "platform/view.hpp"

namespace korvane::platform {

class ImageView : public View {
 public:
  static constexpr const char* kJavaName = "android.widget.ImageView";
  explicit ImageView(Ref context);
  void set_drawable(Ref d);
  const Ref& drawable() const { return drawable_; }
  void set_scale_type(Ref t);
  const Ref& scale_type() const { return scale_type_; }
  // Records that the image loader loaded source into this view.
  void set_loaded_source(const std::string& source);
  int32_t image_resource = 0;
  Ref color_filter;  // setColorFilter: a ColorFilter, or null

 protected:
  void on_measure(int32_t width_spec, int32_t height_spec) override;

 private:
  Ref drawable_;
  Ref scale_type_;
};

}  // namespace korvane::platform
