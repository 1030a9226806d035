/*
 * Sizes and places a window's view tree in two passes. layout_window first has the root measure
 * itself, which makes each container measure its children under width and height specs, then hands
 * down final edges relative to each parent, and last calls the global layout listeners in order of
 * registration. Measuring leaves results that placing reads back, such as measured sizes,
 * total_length, the edges in RelativeParams, a list's rows and a pager's page, so on_layout relies
 * on an on_measure before it. Containers share the helpers for margins, specs and gravity. A
 * request for another pass is one atomic flag that the UI loop takes.
 */
#include "platform/layout_pass.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <cmath>
#include <map>
#include <set>

#include "bridge/invoke.hpp"
#include "platform/adapter_view.hpp"
#include "platform/bitmap.hpp"
#include "platform/drawable.hpp"
#include "platform/image_view.hpp"
#include "platform/layout_widgets.hpp"
#include "platform/material_widgets.hpp"
#include "platform/scroll_view.hpp"
#include "platform/text_view.hpp"
#include "platform/view_pager.hpp"
#include "platform/view_render.hpp"
#include "platform/ui_loop.hpp"
#include "platform/window.hpp"

namespace korvane::platform {

using MS = MeasureSpec;

namespace {

// Set by any thread that changes a view (views belong to the UI thread, yet a stray change
// from another must not be a data race); taken by the UI loop.
std::atomic<bool> g_layout_requested{false};

// Gravity, as android.view.Gravity packs it.
constexpr int32_t kHorizontalMask = 0x07, kVerticalMask = 0x70;
// LEFT and RIGHT both contain the CENTER_HORIZONTAL bit, as TOP and BOTTOM contain
// CENTER_VERTICAL's. A gravity must therefore be masked to its axis and compared whole; a test of
// the 0x01 bit alone would take LEFT for centred.
constexpr int32_t kLeft = 0x03, kRight = 0x05, kCenterHorizontal = 0x01;
constexpr int32_t kTop = 0x30, kBottom = 0x50, kCenterVertical = 0x10;
// Marks a horizontal gravity as START or END: 0x00800003 is START, and clearing this bit leaves
// LEFT.
constexpr int32_t kRelative = 0x00800000;

// START and END as LEFT and RIGHT (left-to-right layouts).
int32_t absolute_gravity(int32_t g) {
  if (g & kRelative) g &= ~kRelative;
  return g;
}

// Gravity.getAbsoluteGravity: START and END resolved for the layout direction (1 right to left).
int32_t absolute_gravity_in(int32_t g, int32_t layout_direction) {
  // A gravity without the relative bit already names real sides and must not be mirrored.
  if ((g & kRelative) == 0) return g;
  bool rtl = layout_direction == 1;
  // The whole pattern is compared because RIGHT (0x05) shares bit 0x01 with LEFT (0x03). Right to
  // left, START 0x00800003 becomes 0x05; the vertical bits pass through unchanged.
  if ((g & (kRelative | kLeft)) == (kRelative | kLeft)) g = (g & ~(kRelative | kLeft)) | (rtl ? kRight : kLeft);
  else if ((g & (kRelative | kRight)) == (kRelative | kRight)) g = (g & ~(kRelative | kRight)) | (rtl ? kLeft : kRight);
  return g & ~kRelative;
}

// layout_linear passes the length left over as space and 0 as size, to shift the children as one
// block: 40 left over gives 20 when centred and 40 at the right. If the children overflow, space
// is negative and so is the shift.
int32_t horizontal_offset(int32_t gravity, int32_t space, int32_t size) {
  switch (absolute_gravity(gravity) & kHorizontalMask) {
    case kCenterHorizontal: return (space - size) / 2;
    case kRight: return space - size;
    default: return 0;
  }
}

int32_t vertical_offset(int32_t gravity, int32_t space, int32_t size) {
  switch (gravity & kVerticalMask) {
    case kCenterVertical: return (space - size) / 2;
    case kBottom: return space - size;
    default: return 0;
  }
}

View* as_view(const Ref& r) { return static_cast<View*>(r.get()); }  // children are views

bool in_decor(const View& v);

// Gives a view without layout params one of two shared defaults: match_parent directly under the
// decor view, wrap_content elsewhere. The reference is writable and measure_linear does write
// through it, so a changed size must be put back, or views that share the default would inherit
// it.
LayoutParams& params_of(View& v) {
  static LayoutParams wrap(LayoutParams::kWrapContent, LayoutParams::kWrapContent);
  static LayoutParams match(LayoutParams::kMatchParent, LayoutParams::kMatchParent);
  auto* lp = dynamic_cast<LayoutParams*>(v.layout_params().get());
  if (lp) return *lp;
  return in_decor(v) ? match : wrap;
}

struct Margins {
  int32_t l = 0, t = 0, r = 0, b = 0;
};

// A start or end margin that was set wins over the left or right one, read left to right: left 8
// with start 16 gives l = 16. Params that carry no margins count as zero on all sides.
Margins margins_of(const LayoutParams& p) {
  auto* m = dynamic_cast<const MarginLayoutParams*>(&p);
  if (m == nullptr) return {};
  return {m->start_margin != MarginLayoutParams::kDefaultRelative ? m->start_margin : m->left_margin, m->top_margin,
          m->end_margin != MarginLayoutParams::kDefaultRelative ? m->end_margin : m->right_margin, m->bottom_margin};
}

// Paddings are indexed left, top, right, bottom from 0.
int32_t horizontal_padding(const View& v) { return v.padding(0) + v.padding(2); }
int32_t vertical_padding(const View& v) { return v.padding(1) + v.padding(3); }

// ViewGroup.measureChildWithMargins.
void measure_child_with_margins(const View& parent, View& child, int32_t wspec, int32_t width_used,
                                int32_t hspec, int32_t height_used) {
  const LayoutParams& lp = params_of(child);
  Margins m = margins_of(lp);
  // Padding, the child's margins and the length its siblings have used all come off the parent's
  // size. With an exact width of 200, padding 20, margins 10 and 50 used, a match_parent child
  // gets exactly 120.
  child.measure(child_measure_spec(wspec, horizontal_padding(parent) + m.l + m.r + width_used, lp.width),
                child_measure_spec(hspec, vertical_padding(parent) + m.t + m.b + height_used, lp.height));
}

// View.getDefaultSize.
int32_t default_size(int32_t size, int32_t spec) {
  // Any bounded spec is filled whole, AT_MOST included; the given size counts only without a
  // bound.
  return MS::mode(spec) == MS::kUnspecified ? size : MS::size(spec);
}

// -1 stands for no gravity, which layout_frame_child turns into top left. CoordinatorParams uses 0
// for that, so it is mapped here.
int32_t frame_gravity(const LayoutParams& lp) {
  if (auto* f = dynamic_cast<const FrameParams*>(&lp)) return f->gravity;
  if (auto* c = dynamic_cast<const CoordinatorParams*>(&lp)) return c->gravity == 0 ? -1 : c->gravity;
  return -1;
}

// The axis along which a frame measures its children without a bound (a scroll view's).
enum class Unbounded { kNone, kVertical, kHorizontal };

// ScrollView.measureChildWithMargins: unbounded along the scrolling axis.
void measure_scrolled_child(const View& parent, View& child, int32_t wspec, int32_t hspec, Unbounded axis) {
  const LayoutParams& lp = params_of(child);
  Margins m = margins_of(lp);
  int32_t used_w = horizontal_padding(parent) + m.l + m.r, used_h = vertical_padding(parent) + m.t + m.b;
  // The room is still passed as the size, but the UNSPECIFIED mode lets the child exceed it. The
  // child's own width or height on the scrolling axis is not consulted.
  int32_t w = axis == Unbounded::kHorizontal ? MS::make(std::max(0, MS::size(wspec) - used_w), MS::kUnspecified)
                                             : child_measure_spec(wspec, used_w, lp.width);
  int32_t h = axis == Unbounded::kVertical ? MS::make(std::max(0, MS::size(hspec) - used_h), MS::kUnspecified)
                                           : child_measure_spec(hspec, used_h, lp.height);
  child.measure(w, h);
}

// FrameLayout.onMeasure: the largest child, padding added; children that match the parent
// are measured again at the final size when the frame's size was not fixed.
void measure_frame(ViewGroup& g, int32_t wspec, int32_t hspec, Unbounded axis = Unbounded::kNone) {
  // With both specs exact, match_parent children get their final size in the first pass, so no
  // second one is needed.
  bool remeasure = MS::mode(wspec) != MS::kExactly || MS::mode(hspec) != MS::kExactly;
  int32_t max_w = 0, max_h = 0;
  std::vector<View*> matching;
  for (const Ref& r : g.children()) {
    View& c = *as_view(r);
    if (c.visibility == View::kGone) continue;
    if (axis == Unbounded::kNone) measure_child_with_margins(g, c, wspec, 0, hspec, 0);
    else measure_scrolled_child(g, c, wspec, hspec, axis);
    const LayoutParams& lp = params_of(c);
    Margins m = margins_of(lp);
    max_w = std::max(max_w, c.measured_width() + m.l + m.r);
    max_h = std::max(max_h, c.measured_height() + m.t + m.b);
    if (remeasure && (lp.width == LayoutParams::kMatchParent || lp.height == LayoutParams::kMatchParent))
      matching.push_back(&c);
  }
  // Children compete by size plus margins, and padding is added once to the winner: a 100 wide
  // child with margins of 10 in a frame with padding 20 asks for 130.
  max_w = std::max(max_w + horizontal_padding(g), g.suggested_minimum_width());
  max_h = std::max(max_h + vertical_padding(g), g.suggested_minimum_height());
  // Must precede the second pass, which reads the frame's measured size.
  g.set_measured_dimension(resolve_size(max_w, wspec), resolve_size(max_h, hspec));
  // A single matching child keeps its first measurement; the second pass starts at two. Under
  // AT_MOST 300, two matching children that measured 100 and 180 make the frame 180 wide, and both
  // are then measured at exactly 180.
  if (matching.size() <= 1) return;
  for (View* c : matching) {
    const LayoutParams& lp = params_of(*c);
    Margins m = margins_of(lp);
    // Only an axis that matches the parent takes the frame's final size. The other keeps the spec
    // of the first pass, so a fixed or wrapping length stays as it was.
    int32_t cw = lp.width == LayoutParams::kMatchParent
                     ? MS::make(std::max(0, g.measured_width() - horizontal_padding(g) - m.l - m.r), MS::kExactly)
                     : child_measure_spec(wspec, horizontal_padding(g) + m.l + m.r, lp.width);
    int32_t ch = lp.height == LayoutParams::kMatchParent
                     ? MS::make(std::max(0, g.measured_height() - vertical_padding(g) - m.t - m.b), MS::kExactly)
                     : child_measure_spec(hspec, vertical_padding(g) + m.t + m.b, lp.height);
    c->measure(cw, ch);
  }
}

// FrameLayout places child c by its gravity inside the box (left, top, right, bottom).
void layout_frame_child(View& c, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const LayoutParams& lp = params_of(c);
  Margins m = margins_of(lp);
  int32_t gravity = frame_gravity(lp);
  if (gravity == -1) gravity = kTop | kLeft;
  int32_t w = c.measured_width(), h = c.measured_height();
  // Left and top placement are the starting values, which the switches below leave alone for any
  // gravity they do not name.
  int32_t x = left + m.l, y = top + m.t;
  switch (absolute_gravity(gravity) & kHorizontalMask) {
    // Margins push a centred child off centre by their difference: in a box from 0 to 200, a 50
    // wide child with a left margin of 10 starts at 75 + 10 = 85.
    case kCenterHorizontal: x = left + (right - left - w) / 2 + m.l - m.r; break;
    case kRight: x = right - w - m.r; break;
    default: break;
  }
  switch (gravity & kVerticalMask) {
    case kCenterVertical: y = top + (bottom - top - h) / 2 + m.t - m.b; break;
    case kBottom: y = bottom - h - m.b; break;
    default: break;
  }
  c.layout(x, y, x + w, y + h);
}

void layout_frame(ViewGroup& g, int32_t l, int32_t t, int32_t r, int32_t b) {
  // The arguments are edges in the parent's coordinates, while children count from this view's own
  // corner. A frame from 100 to 300 with padding 10 therefore gives its children the box from 10
  // to 190.
  int32_t left = g.padding(0), right = r - l - g.padding(2);
  int32_t top = g.padding(1), bottom = b - t - g.padding(3);
  for (const Ref& ref : g.children())
    if (View& c = *as_view(ref); c.visibility != View::kGone) layout_frame_child(c, left, top, right, bottom);
}

// One axis of LinearLayout: the code is written for the vertical axis; Axis maps it.
struct Axis {
  // The major axis is the one the children are stacked along: height when vertical, width when
  // horizontal.
  bool vertical;
  int32_t major(const View& v) const { return vertical ? v.measured_height() : v.measured_width(); }
  int32_t minor(const View& v) const { return vertical ? v.measured_width() : v.measured_height(); }
  // Returned by reference because measure_linear overwrites this length for a moment and then
  // restores it.
  int32_t& major_size(LayoutParams& p) const { return vertical ? p.height : p.width; }
  int32_t minor_size(const LayoutParams& p) const { return vertical ? p.width : p.height; }
  int32_t major_margins(const Margins& m) const { return vertical ? m.t + m.b : m.l + m.r; }
  int32_t minor_margins(const Margins& m) const { return vertical ? m.l + m.r : m.t + m.b; }
  int32_t major_padding(const View& v) const { return vertical ? vertical_padding(v) : horizontal_padding(v); }
  int32_t minor_padding(const View& v) const { return vertical ? horizontal_padding(v) : vertical_padding(v); }
  int32_t suggested_major(const View& v) const {
    return vertical ? v.suggested_minimum_height() : v.suggested_minimum_width();
  }
  int32_t suggested_minor(const View& v) const {
    return vertical ? v.suggested_minimum_width() : v.suggested_minimum_height();
  }
};

// Params of another kind carry no weight, so such a child keeps its own length.
float weight_of(const LayoutParams& lp) {
  auto* p = dynamic_cast<const LinearParams*>(&lp);
  return p ? p->weight : 0;
}

// Measures child with the specs of one axis given as (major, minor).
void measure_on_axis(const Axis& ax, View& c, int32_t major_spec, int32_t minor_spec) {
  if (ax.vertical) c.measure(minor_spec, major_spec);
  else c.measure(major_spec, minor_spec);
}

// LinearLayout.measureVertical / measureHorizontal (without baselines and largest-child mode).
void measure_linear(LinearLayout& g, int32_t wspec, int32_t hspec) {
  Axis ax{g.orientation == 1};
  int32_t major_spec = ax.vertical ? hspec : wspec, minor_spec = ax.vertical ? wspec : hspec;
  int32_t major_mode = MS::mode(major_spec), minor_mode = MS::mode(minor_spec);
  // total is the running length. max_minor is the largest child across, margins included;
  // alternative_max and weighted_max follow the same maximum but count only the margins of a child
  // that waits for the parent's size. consumed_excess is the length taken by zero-length weighted
  // children that had to be measured early.
  int32_t total = 0, max_minor = 0, alternative_max = 0, weighted_max = 0, consumed_excess = 0;
  float total_weight = 0;
  bool all_match = true, match_minor = false, skipped = false;
  // The first pass keeps weighted children apart (they count only when no second pass
  // runs); the second counts every child, as LinearLayout does.
  auto minor_of = [&](View& c, const LayoutParams& lp, const Margins& m, bool weighted_apart) {
    bool match_locally = false;
    // The child wants a size the parent does not know yet. Its present measurement must not decide
    // that size, so only its margins go into the alternative maxima, and a last pass will stretch
    // it.
    if (minor_mode != MS::kExactly && ax.minor_size(lp) == LayoutParams::kMatchParent) {
      match_minor = true;
      match_locally = true;
    }
    int32_t margin = ax.minor_margins(m);
    int32_t measured = ax.minor(c) + margin;
    max_minor = std::max(max_minor, measured);
    all_match = all_match && ax.minor_size(lp) == LayoutParams::kMatchParent;
    if (weighted_apart && weight_of(lp) > 0) weighted_max = std::max(weighted_max, match_locally ? margin : measured);
    else alternative_max = std::max(alternative_max, match_locally ? margin : measured);
  };
  for (const Ref& r : g.children()) {
    View& c = *as_view(r);
    if (c.visibility == View::kGone) continue;
    LayoutParams& lp = params_of(c);
    Margins m = margins_of(lp);
    float weight = weight_of(lp);
    total_weight += weight;
    // A child of length 0 with a weight lives from the leftover length alone, not from its
    // content.
    bool use_excess = ax.major_size(lp) == 0 && weight > 0;
    if (major_mode == MS::kExactly && use_excess) {
      // The max keeps negative margins from shrinking the length already counted: at 100, margins
      // of -20 leave 100.
      total = std::max(total, total + ax.major_margins(m));
      // The leftover is not known until the siblings are measured, so this child waits; the flag
      // forces the second pass even when nothing remains.
      skipped = true;
    } else {
      // Without an exact length the child's content has to count towards the layout's own size,
      // and a length of 0 would measure it to nothing. The 0 is restored right after, since the
      // second pass recognises such children by it.
      if (use_excess) ax.major_size(lp) = LayoutParams::kWrapContent;
      // Once a weight has been seen, lengths will be adjusted in the second pass, so later
      // children may ask for the whole length rather than what their siblings left.
      int32_t used = total_weight == 0 ? total : 0;
      if (ax.vertical) measure_child_with_margins(g, c, wspec, 0, hspec, used);
      else measure_child_with_margins(g, c, wspec, used, hspec, 0);
      if (use_excess) {
        ax.major_size(lp) = 0;
        consumed_excess += ax.major(c);
      }
      total = std::max(total, total + ax.major(c) + ax.major_margins(m));
    }
    minor_of(c, lp, m, true);
  }
  // From here on total includes the padding, as total_length must for layout_linear.
  total += ax.major_padding(g);
  int32_t major_size = resolve_size(std::max(total, ax.suggested_major(g)), major_spec);
  // Lengths measured early are already in total but are to be shared out again, so they are added
  // back. Under AT_MOST 300, a fixed child of 100 and a zero-length weighted one measuring 60 give
  // 160 - 160 + 60 = 60 to share.
  int32_t remaining = major_size - total + consumed_excess;
  // Remaining may be negative: weighted children then shrink by their shares.
  if (skipped || (remaining != 0 && total_weight > 0)) {
    // A declared weight sum can leave part of the length empty: with a sum of 4 and 400 remaining,
    // a lone child of weight 1 gets 100.
    float weight_sum = g.weight_sum > 0 ? g.weight_sum : total_weight;
    total = 0;
    for (const Ref& r : g.children()) {
      View& c = *as_view(r);
      if (c.visibility == View::kGone) continue;
      LayoutParams& lp = params_of(c);
      Margins m = margins_of(lp);
      float weight = weight_of(lp);
      if (weight > 0) {
        // Each share is cut from what is still left, over the weights still to come, so rounding
        // loses no pixel. 100 over three equal weights gives 33, then 33 of 67, then the last 34.
        int32_t share = static_cast<int32_t>(weight * static_cast<float>(remaining) / weight_sum);
        remaining -= share;
        weight_sum -= weight;
        // A zero-length child gets just its share; another adds it to the length it measured. A
        // negative share can take the sum below zero, hence the clamp on the next spec.
        int32_t size = ax.major_size(lp) == 0 ? share : ax.major(c) + share;
        int32_t child_minor = child_measure_spec(minor_spec, ax.minor_padding(g) + ax.minor_margins(m), ax.minor_size(lp));
        measure_on_axis(ax, c, MS::make(std::max(0, size), MS::kExactly), child_minor);
      }
      total = std::max(total, total + ax.major(c) + ax.major_margins(m));
      minor_of(c, lp, m, false);
    }
    total += ax.major_padding(g);
  } else {
    // No second pass ran, so the weighted children kept apart in the first one must now count.
    alternative_max = std::max(alternative_max, weighted_max);
  }
  // Where only some children match the parent, the others decide the size across. Under AT_MOST
  // 300, an 80 wide text beside a matching child that measured 300 gives 80. If they all match,
  // the full maximum stands.
  if (!all_match && minor_mode != MS::kExactly) max_minor = alternative_max;
  max_minor = std::max(max_minor + ax.minor_padding(g), ax.suggested_minor(g));
  int32_t minor_size = resolve_size(max_minor, minor_spec);
  // layout_linear reads this to find the free length that gravity distributes.
  g.total_length = total;
  if (ax.vertical) g.set_measured_dimension(minor_size, major_size);
  else g.set_measured_dimension(major_size, minor_size);
  // match_minor is set only while the size across was still open; with an exact spec the children
  // already have it.
  if (!match_minor) return;
  // forceUniformWidth / forceUniformHeight: children matching the minor axis take its size.
  int32_t uniform = MS::make(minor_size, MS::kExactly);
  for (const Ref& r : g.children()) {
    View& c = *as_view(r);
    if (c.visibility == View::kGone) continue;
    LayoutParams& lp = params_of(c);
    if (ax.minor_size(lp) != LayoutParams::kMatchParent) continue;
    int32_t old = ax.major_size(lp);
    // Pinning the length to the measured one keeps the weight shares through this extra
    // measurement, so only the size across changes. The old value goes back afterwards, as the
    // params outlive the pass.
    ax.major_size(lp) = ax.major(c);
    if (ax.vertical) measure_child_with_margins(g, c, uniform, 0, hspec, 0);
    else measure_child_with_margins(g, c, wspec, 0, uniform, 0);
    ax.major_size(lp) = old;
  }
}

// Where a linear child starts across the layout: its gravity (masked to that axis) places it in the
// space between the paddings, start to end of the total size, with its margins.
int32_t linear_cross_start(int32_t gravity, int32_t center, int32_t end, int32_t pad_start, int32_t pad_end,
                           int32_t total, int32_t space, int32_t size, int32_t m_start, int32_t m_end) {
  // With a total of 300, paddings of 10, space 280, a child of 80 and a start margin of 10,
  // centred gives 10 + 100 + 10 = 120, the end gives 300 - 10 - 80 = 210, and anything else starts
  // at 20.
  if (gravity == center) return pad_start + (space - size) / 2 + m_start - m_end;
  if (gravity == end) return total - pad_end - size - m_end;
  return pad_start + m_start;
}

void layout_linear(LinearLayout& g, int32_t l, int32_t t, int32_t r, int32_t b) {
  bool vertical = g.orientation == 1;
  int32_t width = r - l, height = b - t;
  int32_t child_space = vertical ? width - horizontal_padding(g) : height - vertical_padding(g);
  // total_length already includes both paddings, so the difference is the free length alone. At
  // height 500 with a total of 300 and padding 10, bottom gravity starts the first child at 210.
  int32_t pos = vertical ? g.padding(1) + vertical_offset(g.gravity, height - g.total_length, 0)
                         : g.padding(0) + horizontal_offset(g.gravity, width - g.total_length, 0);
  int32_t minor_gravity = vertical ? (g.gravity & (kHorizontalMask | kRelative)) : (g.gravity & kVerticalMask);
  for (const Ref& ref : g.children()) {
    View& c = *as_view(ref);
    if (c.visibility == View::kGone) continue;
    const LayoutParams& lp = params_of(c);
    Margins m = margins_of(lp);
    auto* llp = dynamic_cast<const LinearParams*>(&lp);
    // A negative gravity means the child set none and takes the layout's. Zero counts as set and
    // gives the start of the cross axis.
    int32_t gravity = llp && llp->gravity >= 0 ? llp->gravity : minor_gravity;
    int32_t w = c.measured_width(), h = c.measured_height();
    if (vertical) {
      int32_t x = linear_cross_start(absolute_gravity(gravity) & kHorizontalMask, kCenterHorizontal, kRight,
                                     g.padding(0), g.padding(2), width, child_space, w, m.l, m.r);
      // Margins of neighbours add up and do not collapse: 10 below one child and 20 above the next
      // leave 30 between them.
      pos += m.t;
      c.layout(x, pos, x + w, pos + h);
      pos += h + m.b;
    } else {
      int32_t y = linear_cross_start(gravity & kVerticalMask, kCenterVertical, kBottom, g.padding(1), g.padding(3),
                                     height, child_space, h, m.t, m.b);
      pos += m.l;
      c.layout(pos, y, pos + w, y + h);
      pos += w + m.r;
    }
  }
}

// RelativeLayout, in left-to-right layouts: relative verbs resolve to their left/right ones.
enum Verb {
  // The values count up from 0 and index the Rules array, so their order must stay that of
  // RelativeParams::rules(). Two names end in Verb because the gravity constants already use the
  // shorter ones in this scope.
  kLeftOf, kRightOf, kAbove, kBelow, kAlignBaseline, kAlignLeft, kAlignTop, kAlignRight, kAlignBottom,
  kAlignParentLeft, kAlignParentTop, kAlignParentRight, kAlignParentBottom, kCenterInParent,
  kCenterHorizontalVerb, kCenterVerticalVerb, kStartOf, kEndOf, kAlignStart, kAlignEnd,
  kAlignParentStart, kAlignParentEnd
};

using Rules = std::array<int32_t, RelativeParams::kVerbCount>;

Rules resolved_rules(const RelativeParams& p) {
  // Works on a copy, so the app's own rules stay as set. A start or end rule replaces the left or
  // right one of the same kind; 0 means no rule.
  Rules r = p.rules();
  const std::pair<int, int> pairs[] = {{kStartOf, kLeftOf}, {kEndOf, kRightOf}, {kAlignStart, kAlignLeft},
                                       {kAlignEnd, kAlignRight}, {kAlignParentStart, kAlignParentLeft},
                                       {kAlignParentEnd, kAlignParentRight}};
  for (auto [rel, abs] : pairs)
    if (r[static_cast<size_t>(rel)] != 0) r[static_cast<size_t>(abs)] = r[static_cast<size_t>(rel)];
  return r;
}

// Holds plain pointers into the view tree for the length of one measurement, with the rules
// resolved once.
struct RelChild {
  View* view;
  RelativeParams* params;
  Rules rules;
};

constexpr int32_t kUnset = RelativeParams::kUnset;

// The sibling a rule names; a gone one passes the rule on to its own anchor of that verb.
RelChild* related(std::vector<RelChild>& kids, const Rules& rules, int verb) {
  int32_t id = rules[static_cast<size_t>(verb)];
  // Gone children may name each other in a ring; an id met twice ends the search. If C is right of
  // B, B is gone and B is right of A, then C ends up right of A.
  std::set<int32_t> seen;
  while (id != 0 && id != RelativeParams::kTrue && seen.insert(id).second) {
    RelChild* found = nullptr;
    for (RelChild& k : kids)
      if (k.view->id() == id) found = &k;
    // An id that no sibling has gives no anchor, so that rule sets no edge unless
    // align_with_parent applies.
    if (found == nullptr) return nullptr;
    if (found->view->visibility != View::kGone) return found;
    id = found->rules[static_cast<size_t>(verb)];
  }
  return nullptr;
}

// Children in an order where every anchor of the given verbs comes before its dependents.
std::vector<RelChild*> sorted(std::vector<RelChild>& kids, std::initializer_list<int> verbs) {
  std::vector<RelChild*> out;
  std::vector<int> state(kids.size(), 0);  // 0 new, 1 visiting, 2 done
  // Depth first: a child is appended only after the anchors it names. Gone children are sorted
  // too, because related() looks through them. The result points into kids, which must not grow
  // while it is in use.
  std::function<void(size_t)> visit = [&](size_t i) {
    if (state[i] == 2) return;
    // Coming back to a child still being visited means the rules form a ring, for which no order
    // exists.
    if (state[i] == 1) bridge::throw_java("java.lang.IllegalStateException", "Circular dependencies cannot exist in RelativeLayout");
    state[i] = 1;
    for (int v : verbs) {
      int32_t id = kids[i].rules[static_cast<size_t>(v)];
      if (id == 0 || id == RelativeParams::kTrue) continue;
      // A child naming itself is ignored rather than reported as a ring.
      for (size_t j = 0; j < kids.size(); ++j)
        if (j != i && kids[j].view->id() == id) visit(j);
    }
    state[i] = 2;
    out.push_back(&kids[i]);
  };
  for (size_t i = 0; i < kids.size(); ++i) visit(i);
  return out;
}

// RelativeLayout.getChildMeasureSpec.
int32_t relative_child_spec(int32_t start, int32_t end, int32_t size, int32_t start_margin, int32_t end_margin,
                            int32_t start_padding, int32_t end_padding, int32_t my_size) {
  // A negative my_size means the parent has no bound, so there is no far edge to measure from:
  // only two known edges or a fixed size give an exact spec.
  if (my_size < 0) {
    if (start != kUnset && end != kUnset) return MS::make(std::max(0, end - start), MS::kExactly);
    if (size >= 0) return MS::make(size, MS::kExactly);
    return MS::make(0, MS::kUnspecified);
  }
  // A missing edge falls back to the parent's padding plus the child's margin. A known edge
  // already has its margin in it.
  int32_t s = start == kUnset ? start_padding + start_margin : start;
  int32_t e = end == kUnset ? my_size - end_padding - end_margin : end;
  int32_t available = e - s;
  // Two anchored edges fix the size whatever width or height the child asked for.
  if (start != kUnset && end != kUnset) return MS::make(std::max(0, available), MS::kExactly);
  // A fixed size is cut to the room: with 190 available, 250 becomes 190 and 50 stays. With
  // negative room the size is kept as asked.
  if (size >= 0) return MS::make(available >= 0 ? std::min(available, size) : size, MS::kExactly);
  if (size == LayoutParams::kMatchParent) return MS::make(std::max(0, available), MS::kExactly);
  if (available >= 0) return MS::make(available, MS::kAtMost);
  return MS::make(0, MS::kUnspecified);
}

bool rule(const Rules& r, int verb) { return r[static_cast<size_t>(verb)] != 0; }

// One axis of a RelativeLayout: the verbs that place a child along it and the fields they set.
struct RelAxis {
  // Pointers to members let one set of functions serve both axes: p.*ax.lo is m_left in the
  // horizontal table and m_top in the vertical one.
  int before, after, align_start, align_end, parent_start, parent_end, center;
  int32_t RelativeParams::*lo;
  int32_t RelativeParams::*hi;
  int32_t Margins::*m_lo;
  int32_t Margins::*m_hi;
  int32_t (View::*measured)() const;
};

// Filled by position, and the seven verbs are all plain ints, so the compiler cannot notice two of
// them swapped.
constexpr RelAxis kRelHorizontal{kLeftOf,         kRightOf,           kAlignLeft,         kAlignRight,
                                 kAlignParentLeft, kAlignParentRight, kCenterHorizontalVerb,
                                 &RelativeParams::m_left, &RelativeParams::m_right, &Margins::l, &Margins::r,
                                 &View::measured_width};
constexpr RelAxis kRelVertical{kAbove,          kBelow,             kAlignTop,         kAlignBottom,
                               kAlignParentTop, kAlignParentBottom, kCenterVerticalVerb,
                               &RelativeParams::m_top, &RelativeParams::m_bottom, &Margins::t, &Margins::b,
                               &View::measured_height};

// The edges a child's anchor rules give it along one axis (kUnset where none does).
void apply_rel_rules(std::vector<RelChild>& kids, RelChild* k, const RelAxis& ax, int32_t my_size, int32_t pad_lo,
                     int32_t pad_hi) {
  RelativeParams& p = *k->params;
  Margins m = margins_of(p);
  int32_t &lo = p.*ax.lo, &hi = p.*ax.hi;
  // The edges live in the layout params and still hold the last pass's values, so they are cleared
  // before any rule is read.
  lo = hi = kUnset;
  // Both margins separate the two: an anchor starting at 100 with a leading margin of 8 and a
  // trailing margin of 4 here give an edge of 88. The anchor's edges are final for this axis
  // because sorted() puts it first.
  if (RelChild* a = related(kids, k->rules, ax.before)) hi = a->params->*ax.lo - (margins_of(*a->params).*ax.m_lo + m.*ax.m_hi);
  else if (p.align_with_parent && rule(k->rules, ax.before) && my_size >= 0) hi = my_size - pad_hi - m.*ax.m_hi;
  if (RelChild* a = related(kids, k->rules, ax.after)) lo = a->params->*ax.hi + (margins_of(*a->params).*ax.m_hi + m.*ax.m_lo);
  else if (p.align_with_parent && rule(k->rules, ax.after)) lo = pad_lo + m.*ax.m_lo;
  // Aligned edges touch the anchor's own edge, so only this child's margin applies. Being read
  // later, this rule overrides the edge from the after rule above.
  if (RelChild* a = related(kids, k->rules, ax.align_start)) lo = a->params->*ax.lo + m.*ax.m_lo;
  else if (p.align_with_parent && rule(k->rules, ax.align_start)) lo = pad_lo + m.*ax.m_lo;
  if (RelChild* a = related(kids, k->rules, ax.align_end)) hi = a->params->*ax.hi - m.*ax.m_hi;
  else if (p.align_with_parent && rule(k->rules, ax.align_end) && my_size >= 0) hi = my_size - pad_hi - m.*ax.m_hi;
  // The parent rules come last and so win over any sibling's. The far edge needs a known parent
  // size; without one, position_rel_child sets the child aside.
  if (rule(k->rules, ax.parent_start)) lo = pad_lo + m.*ax.m_lo;
  if (rule(k->rules, ax.parent_end) && my_size >= 0) hi = my_size - pad_hi - m.*ax.m_hi;
}

// positionChildHorizontal / positionChildVertical: the measured child fills in its missing edges. A centred
// or parent-end child whose parent wraps it is set aside (offset) until the parent's size is known.
void position_rel_child(RelChild* k, const RelAxis& ax, int32_t my_size, bool wrap, int32_t pad_lo, bool& offset) {
  RelativeParams& p = *k->params;
  int32_t &lo = p.*ax.lo, &hi = p.*ax.hi;
  int32_t size = (k->view->*ax.measured)();
  bool centered = rule(k->rules, kCenterInParent) || rule(k->rules, ax.center);
  // One known edge and the measured size give the other. With both known nothing changes, so the
  // child keeps its anchored box even if it measured differently.
  if (lo == kUnset && hi != kUnset) {
    lo = hi - size;
  } else if (lo != kUnset && hi == kUnset) {
    hi = lo + size;
  } else if (lo == kUnset && hi == kUnset) {
    // Centring needs the final size, which is known here only if the parent does not wrap: 300
    // with a child of 100 gives 100 to 200. Otherwise the child stands at the leading edge for
    // now, so that it still counts towards the parent's size.
    if (centered && !wrap) {
      lo = (my_size - size) / 2;
    } else {
      lo = pad_lo + (margins_of(p).*ax.m_lo);
      if (centered) offset = true;
    }
    hi = lo + size;
  }
  // Set even when a far edge was found, since under a wrapping parent that edge came from the
  // largest size allowed, not the final one. measure_relative reads the flag only when the parent
  // wraps.
  if (rule(k->rules, ax.parent_end)) offset = true;
}

// The children set aside by position_rel_child, placed once the wrapping parent's size is known.
void offset_rel_children(std::vector<RelChild>& kids, const RelAxis& ax, int32_t total, int32_t pad_hi) {
  for (RelChild& k : kids) {
    if (k.view->visibility == View::kGone) continue;
    int32_t size = (k.view->*ax.measured)();
    // Centring wins over the parent-end rule. With a total of 200 and a child of 60, centred gives
    // 70 to 130; at the end with padding 10 it is 130 to 190.
    if (rule(k.rules, kCenterInParent) || rule(k.rules, ax.center)) {
      k.params->*ax.lo = (total - size) / 2;
      k.params->*ax.hi = k.params->*ax.lo + size;
    } else if (rule(k.rules, ax.parent_end)) {
      k.params->*ax.lo = total - pad_hi - size;
      k.params->*ax.hi = k.params->*ax.lo + size;
    }
  }
}

void measure_relative(RelativeLayout& g, int32_t wspec, int32_t hspec) {
  // -1 marks an unbounded axis, as opposed to a bounded size of 0.
  int32_t my_width = MS::mode(wspec) == MS::kUnspecified ? -1 : MS::size(wspec);
  int32_t my_height = MS::mode(hspec) == MS::kUnspecified ? -1 : MS::size(hspec);
  bool wrap_width = MS::mode(wspec) != MS::kExactly, wrap_height = MS::mode(hspec) != MS::kExactly;
  int32_t width = wrap_width ? 0 : my_width, height = wrap_height ? 0 : my_height;
  int32_t pl = g.padding(0), pt = g.padding(1), pr = g.padding(2), pb = g.padding(3);
  // Gone children stay in the list: a rule naming one passes on to that child's own anchor.
  std::vector<RelChild> kids;
  for (const Ref& r : g.children()) {
    View& c = *as_view(r);
    // A child with other params joins neither pass: it is not measured here, and on_layout passes
    // over it.
    if (auto* p = dynamic_cast<RelativeParams*>(c.layout_params().get())) kids.push_back({&c, p, resolved_rules(*p)});
  }
  auto gone = [](const RelChild* k) { return k->view->visibility == View::kGone; };
  bool offset_h = false, offset_v = false;
  // Horizontal edges come first because a height can depend on the width, as wrapped text does.
  // The height measured in this loop is provisional; the vertical loop measures again with the
  // edges found here.
  for (RelChild* k : sorted(kids, {kLeftOf, kRightOf, kAlignLeft, kAlignRight})) {
    if (gone(k)) continue;
    RelativeParams& p = *k->params;
    Margins m = margins_of(p);
    apply_rel_rules(kids, k, kRelHorizontal, my_width, pl, pr);
    // measureChildHorizontal
    int32_t cw = relative_child_spec(p.m_left, p.m_right, p.width, m.l, m.r, pl, pr, my_width);
    int32_t ch;
    // Without a height bound a fixed height is still honoured; otherwise the child may be as high
    // as it likes in this provisional pass.
    if (my_height < 0) ch = p.height >= 0 ? MS::make(p.height, MS::kExactly) : MS::make(0, MS::kUnspecified);
    else ch = MS::make(std::max(0, my_height - pt - pb - m.t - m.b),
                       p.height == LayoutParams::kMatchParent ? MS::kExactly : MS::kAtMost);
    k->view->measure(cw, ch);
    position_rel_child(k, kRelHorizontal, my_width, wrap_width, pl, offset_h);
  }
  for (RelChild* k : sorted(kids, {kAbove, kBelow, kAlignBaseline, kAlignTop, kAlignBottom})) {
    if (gone(k)) continue;
    RelativeParams& p = *k->params;
    Margins m = margins_of(p);
    apply_rel_rules(kids, k, kRelVertical, my_height, pt, pb);
    // measureChild
    k->view->measure(relative_child_spec(p.m_left, p.m_right, p.width, m.l, m.r, pl, pr, my_width),
                     relative_child_spec(p.m_top, p.m_bottom, p.height, m.t, m.b, pt, pb, my_height));
    position_rel_child(k, kRelVertical, my_height, wrap_height, pt, offset_v);
    // The layout grows to the furthest trailing edge and margin. Edges count from the layout's
    // corner, so the leading padding is already in them and only the trailing one is added below.
    if (wrap_width) width = std::max(width, p.m_right + m.r);
    if (wrap_height) height = std::max(height, p.m_bottom + m.b);
  }
  const LayoutParams& own = params_of(g);
  if (wrap_width) {
    width += pr;
    // A fixed size in the layout's own params acts as a lower bound before the spec has its say.
    if (own.width >= 0) width = std::max(width, own.width);
    width = resolve_size(std::max(width, g.suggested_minimum_width()), wspec);
    // Must follow the final width, which the centred and end-aligned children are placed against.
    if (offset_h) offset_rel_children(kids, kRelHorizontal, width, pr);
  }
  if (wrap_height) {
    height += pb;
    if (own.height >= 0) height = std::max(height, own.height);
    height = resolve_size(std::max(height, g.suggested_minimum_height()), hspec);
    if (offset_v) offset_rel_children(kids, kRelVertical, height, pb);
  }
  g.set_measured_dimension(width, height);
}

// Global layout listeners, each with the sequence number of its registration.
uint64_t g_listener_seq = 0;

// Holds one view's listeners. The sequence numbers come from a counter shared by all observers, so
// layout_window can merge the lists of a whole tree and still call in order of registration.
class ViewTreeObserver : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.view.ViewTreeObserver";
  void add(Ref l) {
    if (!l) bridge::throw_java("java.lang.NullPointerException", "listener is null");
    listeners_.emplace_back(++g_listener_seq, std::move(l));
  }
  void remove(const Ref& l) {
    // Removes the first entry for this object and ignores an unknown one. A listener added twice
    // is called twice and needs two removals.
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
      if (it->second == l) {
        listeners_.erase(it);
        return;
      }
  }
  const std::vector<std::pair<uint64_t, Ref>>& listeners() const { return listeners_; }

 private:
  std::vector<std::pair<uint64_t, Ref>> listeners_;
};

void collect_listeners(View& v, std::vector<std::pair<uint64_t, Ref>>& out) {
  // Asks for the observer only if there is one, so a pass does not create one for each view. The
  // cast holds because View::tree_observer() makes it as a ViewTreeObserver.
  if (auto* o = static_cast<ViewTreeObserver*>(v.tree_observer_if_any().get()))
    out.insert(out.end(), o->listeners().begin(), o->listeners().end());
  if (auto* g = dynamic_cast<ViewGroup*>(&v))
    for (const Ref& c : g->children()) collect_listeners(*as_view(c), out);
}

// True for a direct child of the decor view only; a view without a parent gives false.
bool in_decor(const View& v) {
  Ref parent = const_cast<View&>(v).parent_ref();
  return dynamic_cast<DecorView*>(parent.get()) != nullptr;
}

}  // namespace

int32_t child_measure_spec(int32_t spec, int32_t padding, int32_t child_dimension) {
  int32_t mode = MS::mode(spec);
  // Padding larger than the parent leaves room 0, not a negative size.
  int32_t size = std::max(0, MS::size(spec) - padding);
  // A fixed size is exact even beyond the parent's room. Under AT_MOST 300 with padding 20, 50
  // gives exactly 50, while match_parent and wrap_content both give at most 280; under an exact
  // 300, match_parent becomes exactly 280.
  if (child_dimension >= 0) return MS::make(child_dimension, MS::kExactly);
  if (mode == MS::kExactly || mode == MS::kAtMost) {
    if (child_dimension == LayoutParams::kMatchParent) return MS::make(size, mode);
    return MS::make(size, MS::kAtMost);
  }
  return MS::make(0, MS::kUnspecified);
}

// Applies a spec to the size a view wants: wanting 120 under AT_MOST 100 gives 100, under EXACTLY
// 200 gives 200, and unbounded stays 120.
int32_t resolve_size(int32_t size, int32_t spec) {
  switch (MS::mode(spec)) {
    case MS::kAtMost: return std::min(size, MS::size(spec));
    case MS::kExactly: return MS::size(spec);
    default: return size;
  }
}

void request_layout() { g_layout_requested.store(true, std::memory_order_relaxed); }

// Reads and clears in one step, so a request arriving at the same moment is either taken now or
// left for the next call, not lost.
bool take_layout_request() { return g_layout_requested.exchange(false, std::memory_order_relaxed); }

// No spec is remembered from the last call, so each call measures the subtree again; a container
// that measures twice costs double at each level of nesting.
void View::measure(int32_t width_spec, int32_t height_spec) { on_measure(width_spec, height_spec); }

void View::set_measured_dimension(int32_t w, int32_t h) {
  measured_width_ = w;
  measured_height_ = h;
}

void View::layout(int32_t l, int32_t t, int32_t r, int32_t b) {
  left_ = l;
  top_ = t;
  right_ = r;
  bottom_ = b;
  // Comes after the edges are stored, so an override can already read this view's own position and
  // size.
  on_layout(l, t, r, b);
}

void View::on_measure(int32_t width_spec, int32_t height_spec) {
  set_measured_dimension(default_size(suggested_minimum_width(), width_spec),
                         default_size(suggested_minimum_height(), height_spec));
}

void View::on_layout(int32_t, int32_t, int32_t, int32_t) {}

const Ref& View::tree_observer() {
  if (!tree_observer_) tree_observer_ = bridge::make<ViewTreeObserver>();
  return tree_observer_;
}

// TextView: the text's size with the font's real metrics, wrapped to the width it may take.
void TextView::on_measure(int32_t width_spec, int32_t height_spec) {
  int32_t pad_w = horizontal_padding(*this), pad_h = vertical_padding(*this);
  const std::string& shown = text().empty() ? hint : text();
  render::TextStyle style = text_style(*this);
  render::TextLayout unbounded;
  unbounded.single_line = single_line;
  // wrap_content takes the wider of the text and the hint, as Android does.
  render::TextSize natural = render::measure_text(text(), style, unbounded);
  // The hint counts even while text is shown, so the natural width does not drop below the hint's
  // when the user types.
  int32_t widest = natural.width;
  if (!hint.empty()) widest = std::max(widest, render::measure_text(hint, style, unbounded).width);
  int32_t desired = widest + pad_w;
  int32_t width = MS::mode(width_spec) == MS::kExactly ? MS::size(width_spec)
                                                        : std::max(resolve_size(desired, width_spec), minimum_width);
  render::TextLayout how;
  // Padding can use up the whole width; the text is still given a positive one to wrap to.
  how.width = std::max(1, width - pad_w);
  how.max_lines = max_lines;
  how.single_line = single_line;
  how.ellipsize = ellipsize != nullptr;
  // An empty text still takes one line's height. A text that fits on its lines keeps the
  // size it has unwrapped.
  bool fits = !text().empty() && natural.width <= how.width && (max_lines < 0 || natural.lines <= max_lines);
  // The unwrapped size is reused where it holds: text 120 wide in a room of 100 is measured again,
  // in a room of 150 it is not. With neither text nor hint, a single space stands in to give the
  // line its height.
  render::TextSize size =
      fits ? natural : render::measure_text(shown.empty() ? std::string(" ") : shown, style, how);
  int32_t height = resolve_size(std::max(size.height + pad_h, minimum_height), height_spec);
  set_measured_dimension(width, height);
}

// ImageView: the bitmap's size plus padding.
void ImageView::on_measure(int32_t width_spec, int32_t height_spec) {
  int32_t w = 0, h = 0;
  // Only a bitmap gives a natural size. Any other drawable leaves 0, so padding, the minimum size
  // and the spec decide.
  if (auto* d = dynamic_cast<BitmapDrawable*>(drawable().get()); d && d->bitmap()) {
    w = d->bitmap()->width();
    h = d->bitmap()->height();
  }
  set_measured_dimension(resolve_size(std::max(w + horizontal_padding(*this), minimum_width), width_spec),
                         resolve_size(std::max(h + vertical_padding(*this), minimum_height), height_spec));
}

void ViewGroup::on_measure(int32_t width_spec, int32_t height_spec) { measure_frame(*this, width_spec, height_spec); }
void ViewGroup::on_layout(int32_t l, int32_t t, int32_t r, int32_t b) { layout_frame(*this, l, t, r, b); }
void FrameLayout::on_measure(int32_t width_spec, int32_t height_spec) { measure_frame(*this, width_spec, height_spec); }
void FrameLayout::on_layout(int32_t l, int32_t t, int32_t r, int32_t b) { layout_frame(*this, l, t, r, b); }
void LinearLayout::on_measure(int32_t width_spec, int32_t height_spec) { measure_linear(*this, width_spec, height_spec); }
void LinearLayout::on_layout(int32_t l, int32_t t, int32_t r, int32_t b) { layout_linear(*this, l, t, r, b); }
void RelativeLayout::on_measure(int32_t width_spec, int32_t height_spec) {
  measure_relative(*this, width_spec, height_spec);
}

void RelativeLayout::on_layout(int32_t, int32_t, int32_t, int32_t) {
  for (const Ref& r : children()) {
    View& c = *as_view(r);
    auto* p = dynamic_cast<RelativeParams*>(c.layout_params().get());
    // The edges were worked out in measure_relative with padding and margins included, so they are
    // used as they are. A child without them was not positioned and stays where it was.
    if (c.visibility == View::kGone || p == nullptr || p->m_left == kUnset || p->m_top == kUnset) continue;
    c.layout(p->m_left, p->m_top, p->m_right, p->m_bottom);
  }
}

// AbsoluteLayout: children at their x and y.
void AbsoluteLayout::on_measure(int32_t width_spec, int32_t height_spec) {
  int32_t max_w = 0, max_h = 0;
  for (const Ref& r : children()) {
    View& c = *as_view(r);
    if (c.visibility == View::kGone) continue;
    const LayoutParams& lp = params_of(c);
    c.measure(child_measure_spec(width_spec, horizontal_padding(*this), lp.width),
              child_measure_spec(height_spec, vertical_padding(*this), lp.height));
    auto* ap = dynamic_cast<const AbsoluteParams*>(&lp);
    // A child reaches as far as its offset plus its size: x 20 and width 50 ask for 70 before
    // padding. Params of another kind count as offset 0.
    max_w = std::max(max_w, (ap ? ap->x : 0) + c.measured_width());
    max_h = std::max(max_h, (ap ? ap->y : 0) + c.measured_height());
  }
  set_measured_dimension(resolve_size(std::max(max_w + horizontal_padding(*this), minimum_width), width_spec),
                         resolve_size(std::max(max_h + vertical_padding(*this), minimum_height), height_spec));
}

void AbsoluteLayout::on_layout(int32_t, int32_t, int32_t, int32_t) {
  for (const Ref& r : children()) {
    View& c = *as_view(r);
    if (c.visibility == View::kGone) continue;
    auto* ap = dynamic_cast<const AbsoluteParams*>(&params_of(c));
    int32_t x = padding(0) + (ap ? ap->x : 0), y = padding(1) + (ap ? ap->y : 0);
    c.layout(x, y, x + c.measured_width(), y + c.measured_height());
  }
}

// ScrollView.onMeasure: a frame with its child unbounded along the scrolling axis; with
// fillViewport a shorter child is stretched to the frame.
void ScrollView::on_measure(int32_t width_spec, int32_t height_spec) {
  measure_frame(*this, width_spec, height_spec, horizontal ? Unbounded::kHorizontal : Unbounded::kVertical);
  // Stretching needs a bounded frame to fill; along an unbounded axis the child keeps the size of
  // its content.
  if (!fill_viewport || MS::mode(horizontal ? width_spec : height_spec) == MS::kUnspecified || child_count() == 0) return;
  View& c = *as_view(child_at(0));
  const LayoutParams& lp = params_of(c);
  Margins m = margins_of(lp);
  if (horizontal) {
    // The child is only ever enlarged: in a frame of 500, a child of 300 is measured again at 500,
    // while one of 900 keeps its size and scrolls.
    int32_t room = measured_width() - horizontal_padding(*this) - m.l - m.r;
    if (c.measured_width() < room)
      c.measure(MS::make(room, MS::kExactly),
                child_measure_spec(height_spec, vertical_padding(*this) + m.t + m.b, lp.height));
  } else {
    int32_t room = measured_height() - vertical_padding(*this) - m.t - m.b;
    if (c.measured_height() < room)
      c.measure(child_measure_spec(width_spec, horizontal_padding(*this) + m.l + m.r, lp.width),
                MS::make(room, MS::kExactly));
  }
}

// A list's rows: the adapter's views from the first, each line of a grid's columns as high
// as its tallest row, dividers between lines, until the list's height is filled. Unbounded
// (inside a scroll view), a list shows its first line only, as Android's does; wrap_content
// takes the rows' height up to the room given.
void AdapterView::on_measure(int32_t width_spec, int32_t height_spec) {
  // Cleared before the early return, so that a list whose adapter was removed does not place old
  // rows.
  rows.clear();
  auto* list = dynamic_cast<ListView*>(this);
  if (list == nullptr || !adapter_) {
    View::on_measure(width_spec, height_spec);
    return;
  }
  // Building rows changes views outside the tree: that asks for no new pass.
  bool pending = take_layout_request();
  auto* grid = dynamic_cast<GridView*>(this);
  int32_t columns = grid ? std::max(1, grid->num_columns) : 1;
  int32_t width = default_size(suggested_minimum_width(), width_spec);
  // Whole pixels only: 100 over three columns gives 33 each and leaves 1 unused at the right.
  int32_t column_width = std::max(0, width - horizontal_padding(*this)) / columns;
  int32_t divider = grid ? 0 : std::max(0, list->divider_height);
  // room is the y at which the bottom padding starts, to compare with y, which starts below the
  // top padding. It has no meaning when the height is unbounded.
  int32_t mode = MS::mode(height_spec), room = MS::size(height_spec) - padding(3);
  int32_t count = static_cast<int32_t>(bridge::call(adapter_, "getCount", {}).as_integer());
  int32_t y = padding(1);
  bool any = false;
  for (int32_t pos = 0; pos < count; pos += columns) {
    // Tests where the line would start, so a row cut off by the bottom edge is still built: with a
    // room of 100 and rows of 40, lines start at 0, 40 and 80, and the one at 120 is not made.
    if (mode != MS::kUnspecified && y >= room) break;
    int32_t line = 0;
    for (int32_t c = 0; c < columns && pos + c < count; ++c) {
      // The second argument is the old row to reuse. It is passed as null, so the adapter must be
      // able to make a row from nothing.
      Ref row = bridge::call(adapter_, "getView", {Value(pos + c), Value(nullptr), Value(shared_from_this())})
                    .object_or_null();
      auto* v = dynamic_cast<View*>(row.get());
      // The column stays empty; the cells after it keep their places, as they are placed by index.
      if (v == nullptr) continue;
      const LayoutParams& lp = params_of(*v);
      v->measure(MS::make(column_width, MS::kExactly),
                 lp.height >= 0 ? MS::make(lp.height, MS::kExactly) : MS::make(0, MS::kUnspecified));
      // Keeps a reference to the row, so it lives until on_layout and beyond, and its position,
      // which on_layout applies.
      rows.push_back({row, padding(0) + c * column_width, y});
      line = std::max(line, v->measured_height());
    }
    y += line + divider;
    any = true;
    if (mode == MS::kUnspecified) break;
  }
  // Takes off the divider added after the last line: three rows of 40 with dividers of 2 bring y
  // to 126, of which 124 is content. With no line there is none to take off.
  int32_t content = (any ? y - divider : y) + padding(3);
  int32_t height = mode == MS::kExactly  ? MS::size(height_spec)
                   : mode == MS::kAtMost ? std::min(content, MS::size(height_spec))
                                         : content;
  set_measured_dimension(width, std::max(height, minimum_height));
  // Drops the requests made while the rows were built, then puts back the one that was waiting
  // before them.
  take_layout_request();
  if (pending) request_layout();
}

namespace {

// Finds the first visible app bar among the direct children; one nested deeper is not seen.
View* app_bar_of(const ViewGroup& g) {
  for (const Ref& r : g.children())
    if (auto* bar = dynamic_cast<AppBarLayout*>(r.get()); bar && bar->visibility != View::kGone) return bar;
  return nullptr;
}

bool scrolls_under_app_bar(const View& v) {
  // The behaviour is recognised by its Java class name alone. Missing params, behaviour or class
  // simply mean no.
  auto* lp = dynamic_cast<const CoordinatorParams*>(v.layout_params().get());
  return lp && lp->behavior && lp->behavior->java_class() &&
         lp->behavior->java_class()->name() == "com.google.android.material.appbar.AppBarLayout$ScrollingViewBehavior";
}

}  // namespace

void CoordinatorLayout::on_measure(int32_t width_spec, int32_t height_spec) {
  measure_frame(*this, width_spec, height_spec);
  View* bar = app_bar_of(*this);
  if (bar == nullptr) return;
  Margins bm = margins_of(params_of(*bar));
  // Valid only after measure_frame, which has measured the bar along with the rest: 800 high with
  // a 56 high bar leaves 744.
  int32_t below = measured_height() - bar->measured_height() - bm.t - bm.b;
  for (const Ref& r : children()) {
    View& c = *as_view(r);
    if (c.visibility == View::kGone || !scrolls_under_app_bar(c)) continue;
    const LayoutParams& lp = params_of(c);
    Margins m = margins_of(lp);
    // Built from the layout's own measured size rather than the incoming specs, so a match_parent
    // child fills exactly the room below the bar even when the layout itself wrapped.
    c.measure(child_measure_spec(MS::make(measured_width(), MS::kExactly), horizontal_padding(*this) + m.l + m.r, lp.width),
              child_measure_spec(MS::make(std::max(0, below), MS::kExactly), vertical_padding(*this) + m.t + m.b,
                                 lp.height));
  }
}

void CoordinatorLayout::on_layout(int32_t l, int32_t t, int32_t r, int32_t b) {
  layout_frame(*this, l, t, r, b);
  View* bar = app_bar_of(*this);
  if (bar == nullptr) return;
  // Reads the bar's final position, so layout_frame has to run first. The scrolling children it
  // placed by gravity are then moved below the bar, keeping their horizontal place.
  int32_t under = bar->top() + bar->height() + margins_of(params_of(*bar)).b;
  for (const Ref& ref : children()) {
    View& c = *as_view(ref);
    if (c.visibility == View::kGone || !scrolls_under_app_bar(c)) continue;
    int32_t y = under + margins_of(params_of(c)).t;
    c.layout(c.left(), y, c.left() + c.measured_width(), y + c.measured_height());
  }
}

// The decor view measures its content view to the content frame, below the bars, and every
// other child to the whole window.
void DecorView::on_measure(int32_t width_spec, int32_t height_spec) {
  content_top_ = chrome().content_top();
  for (const Ref& r : children()) {
    View& c = *as_view(r);
    if (c.visibility == View::kGone) continue;
    // The height of the bars is passed as length already used: in a window of 800 with the content
    // starting at 80, a match_parent content view gets 720. on_layout reuses the stored offset.
    measure_child_with_margins(*this, c, width_spec, 0, height_spec, is_content(c) ? content_top_ : 0);
  }
  // The decor view takes its size from the specs alone, whatever its children measured.
  set_measured_dimension(default_size(suggested_minimum_width(), width_spec),
                         default_size(suggested_minimum_height(), height_spec));
}

// The content view is placed in the content frame, counted from the frame's top.
void DecorView::on_layout(int32_t l, int32_t t, int32_t r, int32_t b) {
  int32_t left = padding(0), right = r - l - padding(2);
  int32_t top = padding(1), bottom = b - t - padding(3);
  for (const Ref& ref : children()) {
    View& c = *as_view(ref);
    if (c.visibility == View::kGone) continue;
    // The box is shortened by the bars but not moved down, as the frame's top counts as 0: with
    // 800 and an offset of 80 the content lies between 0 and 720. The max keeps the box from
    // turning inside out.
    if (is_content(c)) layout_frame_child(c, left, top, right, std::max(top, bottom - content_top_));
    else layout_frame_child(c, left, top, right, bottom);
  }
}

// A pager fills the room it is given; its current page is measured to its inner size.
void ViewPager::on_measure(int32_t width_spec, int32_t height_spec) {
  View::on_measure(width_spec, height_spec);
  // Cleared first, so any early return below leaves no page for on_layout to place.
  shown_page = nullptr;
  auto* pages = dynamic_cast<BasePagerAdapter*>(adapter().get());
  if (pages == nullptr || current_item < 0 || current_item >= pages->count()) return;
  Ref page = pages->views()[static_cast<size_t>(current_item)].object_or_null();
  auto* v = dynamic_cast<View*>(page.get());
  if (v == nullptr) return;
  // The page's own width, height and margins are not consulted; it always gets the pager's inner
  // size.
  v->measure(MS::make(std::max(0, measured_width() - horizontal_padding(*this)), MS::kExactly),
             MS::make(std::max(0, measured_height() - vertical_padding(*this)), MS::kExactly));
  shown_page = page;
}

void ViewPager::on_layout(int32_t, int32_t, int32_t, int32_t) {
  if (auto* v = dynamic_cast<View*>(shown_page.get()))
    v->layout(padding(0), padding(1), padding(0) + v->measured_width(), padding(1) + v->measured_height());
}

void AdapterView::on_layout(int32_t, int32_t, int32_t, int32_t) {
  for (const Row& r : rows) {
    // The reference cast would throw on a mismatch, but on_measure adds a row only after the same
    // cast succeeded.
    auto& v = dynamic_cast<View&>(*r.view);
    v.layout(r.left, r.top, r.left + v.measured_width(), r.top + v.measured_height());
  }
}

void layout_window(View& root, int32_t width, int32_t height) {
  // The root gets the window's size exactly; placing may start only when the whole tree has been
  // measured.
  root.measure(MS::make(width, MS::kExactly), MS::make(height, MS::kExactly));
  root.layout(0, 0, width, height);
  // The listeners are copied before any is called, so one may remove itself or change the tree
  // without upsetting the loop. One removed by an earlier listener is still called in this pass.
  std::vector<std::pair<uint64_t, Ref>> listeners;
  collect_listeners(root, listeners);
  std::sort(listeners.begin(), listeners.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // A layout requested by a listener only sets the flag; it does not run another pass from inside
  // this one.
  for (const auto& [seq, l] : listeners) bridge::call(l, "onGlobalLayout", {});
}

namespace {

using bridge::Declare;
using Listener = bridge::Java<"android.view.ViewTreeObserver$OnGlobalLayoutListener">;

const Declare<> kOnGlobalLayoutListener("android.view.ViewTreeObserver$OnGlobalLayoutListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onGlobalLayout", {});
});

const Declare<ViewTreeObserver> kViewTreeObserver("android.view.ViewTreeObserver", [](auto& c) {
  c.method("addOnGlobalLayoutListener", [](ViewTreeObserver& self, Listener l) { self.add(l.value); });
  c.method("removeOnGlobalLayoutListener", [](ViewTreeObserver& self, Listener l) { self.remove(l.value); });
  // Android's older name for the same removal.
  c.method("removeGlobalOnLayoutListener", [](ViewTreeObserver& self, Listener l) { self.remove(l.value); });
  c.method("isAlive", [](ViewTreeObserver&) { return true; });
});

const Declare<> kGravity("android.view.Gravity", [](auto& c) {
  const std::pair<const char*, int32_t> values[] = {
      {"NO_GRAVITY", 0}, {"CENTER_HORIZONTAL", kCenterHorizontal}, {"LEFT", kLeft}, {"RIGHT", kRight},
      {"FILL_HORIZONTAL", 0x07}, {"CENTER_VERTICAL", kCenterVertical}, {"TOP", kTop}, {"BOTTOM", kBottom},
      {"FILL_VERTICAL", 0x70}, {"CENTER", kCenterHorizontal | kCenterVertical}, {"FILL", 0x77},
      {"START", kRelative | kLeft}, {"END", kRelative | kRight}, {"HORIZONTAL_GRAVITY_MASK", kHorizontalMask},
      {"VERTICAL_GRAVITY_MASK", kVerticalMask}, {"RELATIVE_LAYOUT_DIRECTION", kRelative},
      {"RELATIVE_HORIZONTAL_GRAVITY_MASK", kRelative | kHorizontalMask}};
  for (const auto& [name, v] : values) c.constant(name, Value(v));
  c.static_method("getAbsoluteGravity", &absolute_gravity_in);
});

// AndroidX's copy of the relative gravities, for code written for older platforms.
const Declare<> kGravityCompat("androidx.core.view.GravityCompat", [](auto& c) {
  c.constant("START", Value(kRelative | kLeft));
  c.constant("END", Value(kRelative | kRight));
  c.constant("RELATIVE_LAYOUT_DIRECTION", Value(kRelative));
  c.constant("RELATIVE_HORIZONTAL_GRAVITY_MASK", Value(kRelative | kHorizontalMask));
  c.static_method("getAbsoluteGravity", &absolute_gravity_in);
});

const Declare<> kMeasureSpec("android.view.View$MeasureSpec", [](auto& c) {
  c.constant("UNSPECIFIED", Value(MS::kUnspecified));
  c.constant("EXACTLY", Value(MS::kExactly));
  c.constant("AT_MOST", Value(MS::kAtMost));
  c.static_method("makeMeasureSpec", [](int32_t size, int32_t mode) { return MS::make(size, mode); });
  c.static_method("getMode", [](int32_t spec) { return MS::mode(spec); });
  c.static_method("getSize", [](int32_t spec) { return MS::size(spec); });
});

}  // namespace

// View members of the layout pass (declared with android.view.View).
void declare_view_layout_members(bridge::ClassDecl<View>& c) {
  const std::pair<const char*, int32_t> focus[] = {{"FOCUS_BACKWARD", 1}, {"FOCUS_FORWARD", 2}, {"FOCUS_LEFT", 17},
                                                   {"FOCUS_UP", 33},      {"FOCUS_RIGHT", 66},  {"FOCUS_DOWN", 130}};
  for (const auto& [name, v] : focus) c.constant(name, Value(v));
  c.method("measure", &View::measure);
  c.method("layout", &View::layout);
  c.method("getWidth", &View::width);
  c.method("getHeight", &View::height);
  c.method("getLeft", &View::left);
  c.method("getTop", &View::top);
  // Right and bottom are derived from the origin and size.
  c.method("getRight", [](View& self) { return self.left() + self.width(); });
  c.method("getBottom", [](View& self) { return self.top() + self.height(); });
  c.method("getMeasuredWidth", &View::measured_width);
  c.method("getMeasuredHeight", &View::measured_height);
  c.method("requestLayout", [](View&) { request_layout(); });
  c.method("invalidate", [](View&) {});
  c.method("post", [](View&, bridge::Java<"java.lang.Runnable"> r) {
    // The closure holds its own reference, so the runnable survives until the UI loop gets to it
    // even if the script drops it.
    Ref run = r.value;
    post_to_ui([run] { bridge::call(run, "run", {}); });
    return true;
  });
  c.method("postDelayed", [](View&, bridge::Java<"java.lang.Runnable"> r, int64_t ms) {
    Ref run = r.value;
    post_to_ui([run] { bridge::call(run, "run", {}); }, ms);
    return true;
  });
  c.method("getViewTreeObserver", [](View& self) { return self.tree_observer(); });
  c.method("setOnLongClickListener", [](View& self, bridge::Java<"android.view.View$OnLongClickListener"> l) {
    self.long_click_listener = l.value;
    // Setting null clears the listener, and only a real one is noted.
    if (l.value) self.note("onLongClick", "listener");
  });
  c.method("performLongClick", [](View& self) {
    // Without a listener nothing is called, and false tells the caller that the click was not
    // handled.
    if (!self.long_click_listener) return false;
    bridge::call(self.long_click_listener, "onLongClick", {Value(self.shared_from_this())});
    return true;
  });
}

namespace {
const Declare<> kOnLongClickListener("android.view.View$OnLongClickListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onLongClick", {"android.view.View"}, "boolean");
});
}  // namespace

}  // namespace korvane::platform
