// The layout pass: Android's measure specs and the measure and layout of the views the
// platform simulates (View, TextView, ImageView, FrameLayout, LinearLayout, RelativeLayout,
// AbsoluteLayout, other groups as frames), then the global layout listeners. Text is measured
// with the real metrics of the installed fonts (pango over fontconfig). Used on the UI thread.
#pragma once

#include <cstdint>

#include "platform/view.hpp"

namespace korvane::platform {

struct MeasureSpec {
  static constexpr int32_t kModeShift = 30;
  static constexpr int32_t kModeMask = 0x3 << kModeShift;
  static constexpr int32_t kUnspecified = 0;
  static constexpr int32_t kExactly = 1 << kModeShift;
  static constexpr int32_t kAtMost = static_cast<int32_t>(2u << kModeShift);
  static int32_t make(int32_t size, int32_t mode) { return (size & ~kModeMask) | (mode & kModeMask); }
  static int32_t mode(int32_t spec) { return spec & kModeMask; }
  static int32_t size(int32_t spec) { return spec & ~kModeMask; }
};

// Android's ViewGroup.getChildMeasureSpec.
int32_t child_measure_spec(int32_t spec, int32_t padding, int32_t child_dimension);
// Android's View.resolveSize (the measured-state bits are not kept).
int32_t resolve_size(int32_t size, int32_t spec);

// Marks the view tree as changed; the UI loop lays the window out again before it next idles.
void request_layout();
// True once after request_layout (the flag is cleared).
bool take_layout_request();

// One pass over root as a window of width x height px: measure exactly, lay out at (0, 0),
// then call the global layout listeners of the views of the tree in the order they were added.
void layout_window(View& root, int32_t width, int32_t height);

}  // namespace korvane::platform
