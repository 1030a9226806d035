/*
 * Paints a laid-out view tree onto a surface, depth first, with each view drawn in its own
 * coordinates. draw_tree() paints the background, then the view's own text or image, then its
 * children, and brackets its translation and clip with save and restore so that siblings are not
 * affected. Drawables are painted by their dynamic type, and the decor view has its own path that
 * places the window's bars between the content and the views added over it. Positions and sizes
 * are read from the views, so layout has to come before render_view(); snapshot_view() runs it
 * itself when the view has no size.
 */
#include "platform/view_render.hpp"

#include <algorithm>
#include <cmath>

#include "platform/adapter_view.hpp"
#include "platform/color_state_list.hpp"
#include "platform/device.hpp"
#include "platform/drawable.hpp"
#include "platform/image_view.hpp"
#include "platform/java_enum.hpp"
#include "platform/layout_pass.hpp"
#include "platform/material_widgets.hpp"
#include "platform/runtime_widgets.hpp"
#include "platform/scroll_view.hpp"
#include "platform/text_view.hpp"
#include "platform/typeface.hpp"
#include "platform/view_group.hpp"
#include "platform/view_pager.hpp"
#include "platform/window.hpp"

namespace korvane::platform {
namespace {

// Java colours are signed; the cast keeps the bits, so -16777216 becomes 0xFF000000, opaque black.
uint32_t argb(int32_t c) { return static_cast<uint32_t>(c); }

constexpr int32_t kTitleGravity = 0x03 | 0x10;  // Gravity.LEFT | CENTER_VERTICAL
constexpr int32_t kTextColorPrimaryAttr = 0x01010036;  // android.R.attr.textColorPrimary

// The fallback serves both null and an object of another class. The callers here pass 0, so an
// unset fill or stroke is fully transparent.
int32_t csl_colour(const bridge::Ref& csl, int32_t fallback) {
  auto* c = dynamic_cast<ColorStateList*>(csl.get());
  return c ? c->default_color() : fallback;
}

// The gradient's direction for each GradientDrawable.Orientation, in declaration order.
constexpr float kOrientationAngle[8] = {90, 135, 180, 225, 270, 315, 0, 45};

// Spans of a nine-patch's edge (the marker row or column, markers excluded at both ends):
// each a run of source pixels, stretchable where the marker is opaque black.
struct Span {
  // start counts from the bitmap's edge with the marker line included, so the first span starts at
  // 1.
  int32_t start, length;
  bool stretch;
};

std::vector<Span> nine_patch_spans(const Bitmap& b, bool horizontal) {
  // The two pixels left out are the corners of the border, which belong to neither marker line.
  int32_t n = (horizontal ? b.width() : b.height()) - 2;
  std::vector<Span> spans;
  for (int32_t i = 0; i < n; ++i) {
    // Columns are marked along row 0, where the index is i + 1; rows are marked down column 0,
    // where it is i + 1 whole rows.
    uint32_t px = b.pixels()[horizontal ? static_cast<size_t>(i + 1)
                                        : static_cast<size_t>(i + 1) * static_cast<size_t>(b.width())];
    bool stretch = px == 0xFF000000u;
    // A change of marker opens an empty span that the next line starts to fill, so the spans cover
    // all n pixels without gaps. A width of 6 marked fixed, black, black, fixed gives start and
    // length 1,1 then 2,2 then 4,1.
    if (spans.empty() || spans.back().stretch != stretch) spans.push_back({i + 1, 0, stretch});
    ++spans.back().length;
  }
  return spans;
}

// Where each span lands along a destination of length room: fixed spans keep their size, the
// stretchable ones share what is left in proportion to theirs.
std::vector<std::pair<float, float>> place_spans(const std::vector<Span>& spans, float from, float room) {
  float fixed = 0, stretchable = 0;
  for (const Span& sp : spans) (sp.stretch ? stretchable : fixed) += static_cast<float>(sp.length);
  // Fixed, stretchable and fixed spans of 1, 2 and 1 in a room of 10 give k = (10 - 2) / 2 = 4, so
  // the edges fall at 0, 1, 9 and 10. The max stops a small room from giving the stretchable spans
  // a negative length.
  float k = stretchable > 0 ? std::max(0.0f, room - fixed) / stretchable : 0;
  // Matters only when nothing can stretch: the fixed spans then scale together to fill the room,
  // and despite the name they can grow, as a total of 4 in a room of 10 scales by 2.5.
  float shrink = stretchable > 0 || fixed <= 0 ? 1 : room / fixed;
  std::vector<std::pair<float, float>> out;
  float at = from;
  for (const Span& sp : spans) {
    float len = static_cast<float>(sp.length) * (sp.stretch ? k : shrink);
    out.emplace_back(at, at + len);
    at += len;
  }
  return out;
}

void draw_nine_patch(const Bitmap& b, const render::Rect& r, render::Surface& s) {
  // A one-pixel border on each side needs at least 3 pixels each way to leave anything to draw.
  if (b.width() < 3 || b.height() < 3) return;
  std::vector<Span> cols = nine_patch_spans(b, true), rows = nine_patch_spans(b, false);
  auto xs = place_spans(cols, r.left, r.width()), ys = place_spans(rows, r.top, r.height());
  std::vector<uint32_t> part;
  for (size_t j = 0; j < rows.size(); ++j) {
    for (size_t i = 0; i < cols.size(); ++i) {
      // The buffer is reused from cell to cell and sized exactly to this one, because the cell is
      // passed on as an image of its own with rows packed to the column span's length.
      part.resize(static_cast<size_t>(cols[i].length) * static_cast<size_t>(rows[j].length));
      for (int32_t y = 0; y < rows[j].length; ++y)
        for (int32_t x = 0; x < cols[i].length; ++x)
          part[static_cast<size_t>(y * cols[i].length + x)] =
              b.pixels()[static_cast<size_t>((rows[j].start + y) * b.width() + cols[i].start + x)];
      s.image(part.data(), cols[i].length, rows[j].length, {xs[i].first, ys[j].first, xs[i].second, ys[j].second});
    }
  }
}

void draw_drawable(const Drawable* d, const render::Rect& r, render::Surface& s) {
  if (d == nullptr) return;
  // Checked before the plain bitmap case and returned from, so a nine-patch is never stretched
  // whole with its marker border showing.
  if (auto* np = dynamic_cast<const NinePatchBitmapDrawable*>(d)) {
    if (np->bitmap() && !np->bitmap()->is_recycled()) draw_nine_patch(*np->bitmap(), r, s);
    return;
  }
  if (auto* c = dynamic_cast<const ColorDrawable*>(d)) {
    s.fill_rect(r, argb(c->color()));
  } else if (auto* g = dynamic_cast<const GradientDrawable*>(d)) {
    render::Surface::Shape shape;
    shape.oval = g->shape == GradientDrawable::kOval;
    // Radii given per corner win over the single radius, which is spread over all 8 values, an x
    // and a y for each corner.
    if (!g->corner_radii.empty()) shape.radii = g->corner_radii;
    else if (g->corner_radius > 0) shape.radii.assign(8, g->corner_radius);
    shape.fill = argb(csl_colour(g->color, 0));
    for (int32_t colour : g->colors) shape.gradient.push_back(argb(colour));
    // The clamp keeps the index inside the table whatever number the orientation holds.
    shape.gradient_angle_deg = kOrientationAngle[std::clamp(g->orientation, 0, 7)];
    shape.stroke_width = g->stroke_width;
    shape.stroke = argb(csl_colour(g->stroke_color, 0));
    s.shape(r, shape);
  } else if (auto* b = dynamic_cast<const BitmapDrawable*>(d)) {
    if (b->bitmap() && !b->bitmap()->is_recycled())
      s.image(b->bitmap()->pixels().data(), b->bitmap()->width(), b->bitmap()->height(), r);
  } else if (auto* rp = dynamic_cast<const RippleDrawable*>(d)) {
    // Only the content is drawn, as for a ripple at rest. Content that is null or no drawable
    // casts to null and ends at the first check of the nested call.
    draw_drawable(dynamic_cast<const Drawable*>(rp->content.get()), r, s);
  }
}

}  // namespace

render::TextStyle text_style(const TextView& t) {
  render::TextStyle style;
  style.size_px = t.text_size();
  if (auto* tf = dynamic_cast<const Typeface*>(t.typeface().get())) {
    style.bold = (tf->style() & Typeface::kBold) != 0;
    style.italic = (tf->style() & Typeface::kItalic) != 0;
    // An unnamed family leaves the style's default in place.
    if (!tf->family().empty()) style.family = tf->family();
  }
  return style;
}

namespace {

void draw_text(const TextView& t, const render::Rect& r, render::Surface& s) {
  // The hint stands in only while the text is empty, and then takes its own colour below.
  bool hint = t.text().empty();
  const std::string& shown = hint ? t.hint : t.text();
  if (shown.empty()) return;
  // padding() is indexed left, top, right, bottom.
  render::Rect box{r.left + static_cast<float>(t.padding(0)), r.top + static_cast<float>(t.padding(1)),
                   r.right - static_cast<float>(t.padding(2)), r.bottom - static_cast<float>(t.padding(3))};
  render::TextLayout how;
  how.width = static_cast<int32_t>(box.width());
  how.max_lines = t.max_lines;
  how.single_line = t.single_line;
  how.ellipsize = t.ellipsize != nullptr;
  s.text(shown, text_style(t), how, box, t.gravity, argb(hint ? t.hint_text_color : t.text_color));
}

// A toolbar's title (20sp) and subtitle (14sp) in the theme's primary text colour, 16dp from
// its start, centred in its top 56dp.
void draw_toolbar_texts(const Toolbar& tb, const render::Rect& r, render::Surface& s) {
  if (tb.title.empty() && tb.subtitle.empty()) return;
  const double dp = device().density;
  float inset = static_cast<float>(16 * dp);
  // A toolbar lower than 56dp centres its texts in the height it has.
  float bar = std::min(r.height(), static_cast<float>(56 * dp));
  render::TextStyle title, subtitle;
  title.size_px = static_cast<float>(20 * device().scaled_density);
  title.bold = true;
  subtitle.size_px = static_cast<float>(14 * device().scaled_density);
  render::TextLayout how;
  how.single_line = true;
  how.ellipsize = true;
  how.width = static_cast<int32_t>(std::max(0.0f, r.width() - 2 * inset));
  // A missing line counts as height 0, so a lone title or subtitle is centred by itself. With a
  // bar of 56, a title of 24 and a subtitle of 16, the block starts at (56 - 40) / 2 = 8.
  int32_t title_h = tb.title.empty() ? 0 : render::measure_text(tb.title, title, how).height;
  int32_t sub_h = tb.subtitle.empty() ? 0 : render::measure_text(tb.subtitle, subtitle, how).height;
  float top = r.top + (bar - static_cast<float>(title_h + sub_h)) / 2;
  // In a toolbar narrower than both insets the right edge stops at the left one, so the box never
  // turns inside out.
  float right = std::max(r.left + inset, r.right - inset);
  int32_t color;
  // Opaque black when the theme does not give the colour.
  if (!theme_color(kTextColorPrimaryAttr, &color)) color = -16777216;
  if (title_h > 0)
    s.text(tb.title, title, how, {r.left + inset, top, right, top + static_cast<float>(title_h)}, 0x33, argb(color));
  // The mask keeps red, green and blue and cuts an opaque alpha from 0xFF to 0x8A, about 54
  // percent.
  if (sub_h > 0)
    s.text(tb.subtitle, subtitle, how, {r.left + inset, top + static_cast<float>(title_h), right,
           top + static_cast<float>(title_h + sub_h)}, 0x33, argb(color) & 0x8AFFFFFFu);
}

// The image's rectangle inside the content box for ImageView's scale types.
render::Rect image_rect(const std::string& scale, float iw, float ih, const render::Rect& box) {
  float bw = box.width(), bh = box.height();
  // An image without a size has no ratio to keep, and the divisions below need both sides above 0.
  if (scale == "FIT_XY" || iw <= 0 || ih <= 0) return box;
  float k = 1;
  // For a 100 x 50 image in a 200 x 200 box, CENTER_CROP takes max(2, 4) = 4 and gives 400 x 200
  // starting at x = -100; FIT_CENTER takes 2 and gives 200 x 100 starting at y = 50; CENTER_INSIDE
  // stays at 1.
  if (scale == "CENTER_CROP") k = std::max(bw / iw, bh / ih);
  else if (scale == "CENTER_INSIDE") k = std::min(1.0f, std::min(bw / iw, bh / ih));
  else if (scale != "CENTER" && scale != "MATRIX") k = std::min(bw / iw, bh / ih);  // FIT_*
  float w = iw * k, h = ih * k;
  float x = box.left + (bw - w) / 2, y = box.top + (bh - h) / 2;
  if (scale == "FIT_START" || scale == "MATRIX") x = box.left, y = box.top;
  if (scale == "FIT_END") x = box.right - w, y = box.bottom - h;
  return {x, y, x + w, y + h};
}

void draw_image(const ImageView& v, const render::Rect& r, render::Surface& s) {
  auto* d = dynamic_cast<const Drawable*>(v.drawable().get());
  if (d == nullptr) return;
  render::Rect box{r.left + static_cast<float>(v.padding(0)), r.top + static_cast<float>(v.padding(1)),
                   r.right - static_cast<float>(v.padding(2)), r.bottom - static_cast<float>(v.padding(3))};
  auto* b = dynamic_cast<const BitmapDrawable*>(d);
  auto* e = dynamic_cast<const EnumValue*>(v.scale_type().get());
  std::string scale = e ? e->name() : "FIT_CENTER";
  s.save();
  // Needed because CENTER_CROP and unscaled images can be larger than the box and would paint over
  // the padding and the neighbours.
  s.clip(box);
  // Only a bitmap brings a size of its own to scale; other drawables, such as a colour, fill the
  // box.
  if (b && b->bitmap())
    draw_drawable(d, image_rect(scale, static_cast<float>(b->bitmap()->width()),
                                static_cast<float>(b->bitmap()->height()), box), s);
  else
    draw_drawable(d, box, s);
  s.restore();
}

// Declared ahead because draw_decor_children() and draw_tree() call each other.
void draw_tree(View& v, render::Surface& s, bool bounds);

// The status bar, and the action bar under it with its shadow and title, over the top of the
// window (drawn after the content, which reaches under the status bar in some windows).
void draw_chrome(const WindowChrome& c, float width, render::Surface& s) {
  const double dp = device().density;
  if (c.action_bar_height > 0) {
    // content_top() serves as the bar's bottom edge, so its height is taken off to find the top.
    float top = static_cast<float>(c.content_top() - c.action_bar_height);
    render::Rect bar{0, top, width, top + static_cast<float>(c.action_bar_height)};
    // The shadow goes first so that the bar covers the part lying under it.
    s.shadow(bar, 0, static_cast<float>(4 * dp));
    s.fill_rect(bar, argb(c.action_bar_color));
    render::TextStyle style;
    style.size_px = c.title_size;
    style.bold = true;
    render::TextLayout how;
    how.single_line = true;
    how.ellipsize = true;
    float inset = static_cast<float>(16 * dp);
    render::Rect box{bar.left + inset, bar.top, std::max(bar.left + inset, bar.right - inset), bar.bottom};
    how.width = static_cast<int32_t>(box.width());
    s.text(c.title, style, how, box, kTitleGravity, 0xFFFFFFFFu);
  }
  // The shift leaves the alpha byte; a fully transparent status bar is skipped and what is under
  // it stays visible.
  if (c.status_bar_height > 0 && (argb(c.status_bar_color) >> 24) != 0)
    s.fill_rect({0, 0, width, static_cast<float>(c.status_bar_height)}, argb(c.status_bar_color));
}

// The decor view's children: the content view in the content frame, the bars over it, then
// the views added to the window, over the whole of it.
void draw_decor_children(DecorView& decor, render::Surface& s, bool bounds) {
  bool chrome_drawn = false;
  for (const auto& child : decor.children()) {
    auto* cv = dynamic_cast<View*>(child.get());
    if (cv == nullptr) continue;
    // The bars are drawn once, just before the first child that is not the content, so added views
    // cover them. The check after the loop serves a window that has the content only, or no
    // children.
    if (!decor.is_content(*cv) && !chrome_drawn) {
      draw_chrome(decor.chrome(), static_cast<float>(decor.width()), s);
      chrome_drawn = true;
    }
    s.save();
    // Only the content moves down below the bars; added views are placed from the window's top
    // left corner.
    if (decor.is_content(*cv)) s.translate(0, static_cast<float>(decor.content_top()));
    draw_tree(*cv, s, bounds);
    s.restore();
  }
  if (!chrome_drawn) draw_chrome(decor.chrome(), static_cast<float>(decor.width()), s);
}

void draw_tree(View& v, render::Surface& s, bool bounds) {
  // Invisible and gone views are both skipped, together with everything inside them.
  if (v.visibility != View::kVisible) return;
  s.save();
  // left() and top() are relative to the parent, whose translation is already in force here, so
  // offsets add up down the tree.
  s.translate(static_cast<float>(v.left()) + v.translation_x, static_cast<float>(v.top()) + v.translation_y);
  s.set_alpha(v.alpha);
  render::Rect r{0, 0, static_cast<float>(v.width()), static_cast<float>(v.height())};
  if (auto* card = dynamic_cast<CardView*>(&v)) {
    // The card's shadow and rounded plate come before the general background step, so a background
    // set on the card is painted over them.
    s.shadow(r, card->radius, card->card_elevation);
    render::Surface::Shape shape;
    shape.radii.assign(8, card->radius);
    shape.fill = argb(card->card_background_color);
    s.shape(r, shape);
  }
  if (dynamic_cast<AppBarLayout*>(&v)) s.shadow(r, 0, static_cast<float>(4 * device().density));
  // Any background set on the view, even one that draws nothing, switches off the default button
  // and field looks below.
  if (v.background()) {
    draw_drawable(dynamic_cast<const Drawable*>(v.background().get()), r, s);
  } else if (dynamic_cast<Button*>(&v)) {
    // The theme's look where no background was set: a raised grey button, an underlined field.
    render::Surface::Shape button;
    button.radii.assign(8, static_cast<float>(2 * device().density));
    button.fill = 0xFFE0E0E0u;
    s.shape(r, button);
  } else if (dynamic_cast<EditText*>(&v)) {
    // At least one pixel, so the line does not vanish on a screen with density below 1.
    float line = static_cast<float>(std::max(1.0, device().density));
    s.fill_rect({r.left, r.bottom - line, r.right, r.bottom}, 0xFF757575u);
  }
  if (auto* t = dynamic_cast<TextView*>(&v)) draw_text(*t, r, s);
  if (auto* i = dynamic_cast<ImageView*>(&v)) draw_image(*i, r, s);
  if (auto* tb = dynamic_cast<Toolbar*>(&v)) draw_toolbar_texts(*tb, r, s);
  if (auto* g = dynamic_cast<ViewGroup*>(&v)) {
    // A second save, so that the clip and scroll offset hold for the children only and are gone
    // before the outline is drawn.
    s.save();
    s.clip(r);
    // Applied after the clip: a scroll_y of 100 moves the children up by 100 while the visible
    // window stays at the view's own bounds.
    if (auto* sv = dynamic_cast<ScrollView*>(&v)) s.translate(static_cast<float>(-sv->scroll_x), static_cast<float>(-sv->scroll_y));
    if (auto* decor = dynamic_cast<DecorView*>(&v)) draw_decor_children(*decor, s, bounds);
    else
      for (const auto& child : g->children())
        if (auto* cv = dynamic_cast<View*>(child.get())) draw_tree(*cv, s, bounds);
    // The page is drawn from shown_page and the rows below from the list's own rows, apart from
    // the loop over children(). The reference casts throw if either is not a View.
    if (auto* pager = dynamic_cast<ViewPager*>(&v); pager && pager->shown_page)
      draw_tree(dynamic_cast<View&>(*pager->shown_page), s, bounds);
    if (auto* list = dynamic_cast<AdapterView*>(&v)) {
      for (const auto& row : list->rows) draw_tree(dynamic_cast<View&>(*row.view), s, bounds);
      // A list's divider below every row but the last, across the list inside its padding.
      auto* lv = dynamic_cast<ListView*>(list);
      auto* divider = lv ? dynamic_cast<const Drawable*>(lv->divider.get()) : nullptr;
      // A grid is left out even though it passes the ListView cast. The loop tests i + 1 < size()
      // because size() - 1 would wrap round to a huge number with no rows.
      if (divider && lv->divider_height > 0 && !dynamic_cast<GridView*>(lv))
        for (size_t i = 0; i + 1 < list->rows.size(); ++i) {
          const View& rv = dynamic_cast<const View&>(*list->rows[i].view);
          float top = static_cast<float>(rv.top() + rv.height());
          draw_drawable(divider, {static_cast<float>(v.padding(0)), top, r.right - static_cast<float>(v.padding(2)),
                                  top + static_cast<float>(lv->divider_height)}, s);
        }
    }
    s.restore();
  }
  // Comes last so that the outline and the id label lie over the view's own drawing and its
  // children.
  if (bounds) {
    s.outline(r, 0xFFFF00FFu, 1);
    if (!v.id_name().empty()) {
      render::TextStyle label;
      label.size_px = 10;
      render::TextLayout how;
      how.single_line = true;
      s.text(v.id_name(), label, how, {2, 1, std::max(2.0f, r.right - 2), std::max(1.0f, r.bottom)}, 0x33, 0xFFFF00FFu);
    }
  }
  s.restore();
}

}  // namespace

void render_view(View& view, render::Surface& surface, bool bounds) {
  surface.save();
  // Cancels the left and top that draw_tree() adds, so a view laid out at (40, 100) starts at the
  // surface's origin. Its translation_x and translation_y still shift it.
  surface.translate(static_cast<float>(-view.left()), static_cast<float>(-view.top()));
  draw_tree(view, surface, bounds);
  surface.restore();
}

Status snapshot_view(View& view, const std::string& path, bool bounds) {
  // A view that already has a size keeps its layout; only one without is laid out, against the
  // whole screen.
  if (view.width() <= 0 || view.height() <= 0) layout_window(view, device().screen_width, device().screen_height);
  // Layout may still leave a side at 0, and the surface is kept at 1 x 1 or more.
  int32_t w = std::max(1, view.width()), h = std::max(1, view.height());
  render::Surface surface(w, h);
  // A white ground, so that transparent parts of the view do not stay transparent in the picture.
  surface.fill_rect({0, 0, static_cast<float>(w), static_cast<float>(h)}, 0xFFFFFFFFu);
  render_view(view, surface, bounds);
  return surface.write_png(path);
}

}  // namespace korvane::platform
