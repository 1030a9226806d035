// The scrolling frames: ScrollView, HorizontalScrollView and androidx NestedScrollView. Their
// one child is measured without a bound along the scrolling axis (fillViewport stretches a
// shorter one to the frame); the scroll offset is kept and read back. Used on the UI thread.
#pragma once

#include "platform/layout_widgets.hpp"

namespace korvane::platform {

class ScrollView : public FrameLayout {
 public:
  static constexpr const char* kJavaName = "android.widget.ScrollView";
  ScrollView(Ref context, bool horizontal_) : FrameLayout(std::move(context)), horizontal(horizontal_) {}
  // A scroll view holds one child, as on Android.
  void add_view(const Ref& child, int32_t index, Ref params) override;
  const bool horizontal;
  bool fill_viewport = false;
  int32_t scroll_x = 0, scroll_y = 0;

 protected:
  void on_measure(int32_t width_spec, int32_t height_spec) override;
};

}  // namespace korvane::platform
