// Drawing a laid-out view tree into a picture: backgrounds (colours, gradient shapes, bitmaps),
// text, images by their scale type, card shadows, and on request each view's bounds and id.
// Views are drawn where the last layout pass put them. Used on the UI thread.
#pragma once

#include <string>

#include "engines/render/surface.hpp"
#include "platform/view.hpp"

namespace korvane::platform {

class TextView;
// The font a TextView's text is measured and drawn with: its size in px and its typeface.
render::TextStyle text_style(const TextView& t);

// Paints view and its visible descendants on surface, view's (0, 0) at the surface's origin.
void render_view(View& view, render::Surface& surface, bool bounds);

// A PNG of view as it is laid out; a view not laid out yet (no size) is laid out first as a
// window of the screen's size. The picture is the view's size on a white ground.
Status snapshot_view(View& view, const std::string& path, bool bounds);

}  // namespace korvane::platform
