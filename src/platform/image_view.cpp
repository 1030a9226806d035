/*
 * Backs the image and progress widgets and declares their Java classes. Changes to the drawable,
 * scale type and progress go through C++ setters that store the value and then write a note of it
 * on the view, while the declarations adapt Java arguments, such as a bitmap to a drawable. The
 * bar's setters keep its values within min and max, and setProgress does nothing while the bar is
 * indeterminate. A seek bar is the same bar with indeterminate switched off, and its listener is
 * called from the shared set_progress.
 */
#include "platform/image_view.hpp"

#include <algorithm>

#include "bridge/invoke.hpp"
#include "platform/canvas.hpp"
#include "platform/color_state_list.hpp"
#include "platform/device.hpp"
#include "platform/drawable.hpp"
#include "platform/java_enum.hpp"

namespace korvane::platform {

ImageView::ImageView(Ref context) : View(std::move(context)) {
  // Found by name in the enum declared at the end of this file, so FIT_CENTER has to stay in that
  // list.
  scale_type_ = enum_constant("android.widget.ImageView$ScaleType", "FIT_CENTER");
}

void ImageView::set_drawable(Ref d) {
  drawable_ = std::move(d);
  // The cast gives null both for a null reference and for an object that is not a Drawable; either
  // is noted as "null".
  auto* dr = dynamic_cast<Drawable*>(drawable_.get());
  note("image", dr ? dr->describe() : "null");
}

void ImageView::set_scale_type(Ref t) {
  // Refused before the store, so the old scale type survives the exception and to_string below has
  // an object to work on.
  if (!t) bridge::throw_java("java.lang.NullPointerException", "scaleType is null");
  scale_type_ = std::move(t);
  note("scaleType", scale_type_->to_string());
}

void ImageView::set_loaded_source(const std::string& source) { note("src", quoted(source)); }

namespace {

using bridge::Declare;
using ScaleType = bridge::Java<"android.widget.ImageView$ScaleType">;
using FilterArg = bridge::Java<"android.graphics.ColorFilter">;
using ModeArg = bridge::Java<"android.graphics.PorterDuff$Mode">;

const Declare<ImageView> kImageView("android.widget.ImageView", [](auto& c) {
  c.extends("android.view.View");
  view_constructors<ImageView>(c);
  c.method("setImageBitmap", [](ImageView& self, std::shared_ptr<Bitmap> b) {
    // A null bitmap becomes a null drawable, not a BitmapDrawable around nothing, so getDrawable
    // then returns null.
    self.set_drawable(b ? Ref(bridge::make<BitmapDrawable>(b)) : nullptr);
  });
  c.method("setImageDrawable", [](ImageView& self, std::shared_ptr<Drawable> d) { self.set_drawable(d); });
  c.method("getDrawable", &ImageView::drawable);
  c.method("setImageResource", [](ImageView& self, int32_t id) {
    self.image_resource = id;
    // set_drawable writes its own "image" note, "null" here, so the resource note has to follow it
    // to be the last one written.
    self.set_drawable(nullptr);
    self.note("image", "resource " + int_text(id, true));
  });
  c.method("setScaleType", [](ImageView& self, ScaleType t) { self.set_scale_type(t.value); });
  c.method("getScaleType", [](ImageView& self) { return ScaleType{self.scale_type()}; });
  // Colour filters: a colour alone tints with SRC_ATOP, as the platform does.
  c.method("setColorFilter", [](ImageView& self, int32_t color) {
    self.color_filter = bridge::make<PorterDuffColorFilter>(color, BlendMode::kSrcAtop);
  });
  c.method("setColorFilter", [](ImageView& self, int32_t color, ModeArg mode) {
    self.color_filter = bridge::make<PorterDuffColorFilter>(color, blend_mode(mode.value));
  });
  c.method("setColorFilter", [](ImageView& self, FilterArg f) { self.color_filter = f.value; });
  c.method("getColorFilter", [](ImageView& self) { return FilterArg{self.color_filter}; });
  c.method("clearColorFilter", [](ImageView& self) { self.color_filter = nullptr; });
});

// --- progress bars ---

// The spinner a circular bar draws while its progress is unknown.
class SpinnerDrawable : public Drawable {
 public:
  static constexpr const char* kJavaName = "android.graphics.drawable.AnimatedVectorDrawable";
  bool running = false;
};

constexpr int32_t kProgressBarStyleHorizontal = 0x01010078;

// A bar of progress from min to max; the default (circular) bar is indeterminate, the
// horizontal style (progressBarStyleHorizontal) is not.
class ProgressBar : public View {
 public:
  static constexpr const char* kJavaName = "android.widget.ProgressBar";
  explicit ProgressBar(Ref context) : View(std::move(context)), indeterminate_drawable(bridge::make<SpinnerDrawable>()) {}
  // Clears both flags for the horizontal style; another style keeps the circular defaults. Were
  // only_indeterminate left true, setIndeterminate(false) could not take effect.
  void set_style_attr_for_bar(int32_t style) {
    set_style_attr(style);
    if (style == kProgressBarStyleHorizontal) indeterminate = only_indeterminate = false;
  }
  // Notes the clamped value even when it did not change, but calls the listener only on a change.
  // With the range 0 to 100 and progress 100, a call with 150 stays at 100 and is not reported.
  // shared_from_this needs the bar to be owned by a shared_ptr.
  void set_progress(int32_t p) {
    int32_t before = progress;
    progress = std::clamp(p, min, max);
    note("progress", std::to_string(progress));
    if (progress != before && seek_listener)
      bridge::call(seek_listener, "onProgressChanged", {Value(shared_from_this()), Value(progress), Value(false)});
  }
  // Keeps max at or above min, which std::clamp requires. The new max is stored first because
  // set_progress clamps against it: progress 80 and setMax(50) give 50, noted and reported to the
  // listener. The secondary value is cut without a note or a call.
  void set_max(int32_t m) {
    max = std::max(m, min);
    if (progress > max) set_progress(max);
    if (secondary > max) secondary = max;
  }
  void set_min(int32_t m) {
    // The mirror of set_max: a min above max is lowered to max, so the range can shrink to one
    // value but not turn around.
    min = std::min(m, max);
    if (progress < min) set_progress(min);
    if (secondary < min) secondary = min;
  }
  bool indeterminate = true;
  bool only_indeterminate = true;  // the circular style cannot show progress
  // Both values stay between min and max; whoever moves a limit has to pull them along, as set_max
  // and set_min do.
  int32_t progress = 0, secondary = 0, min = 0, max = 100;
  Ref indeterminate_drawable, progress_drawable;
  std::shared_ptr<ColorStateList> progress_tint, indeterminate_tint;
  Ref seek_listener;  // a seek bar's OnSeekBarChangeListener
};

// A horizontal bar the user drags: never indeterminate.
class SeekBar : public ProgressBar {
 public:
  static constexpr const char* kJavaName = "android.widget.SeekBar";
  // Runs after the base constructor has set the circular defaults, so both flags end up false
  // whatever constructor Java used.
  explicit SeekBar(Ref context) : ProgressBar(std::move(context)) { indeterminate = only_indeterminate = false; }
};

using DrawableArg = std::shared_ptr<Drawable>;
using TintArg = std::shared_ptr<ColorStateList>;

const Declare<SpinnerDrawable> kSpinnerDrawable("android.graphics.drawable.AnimatedVectorDrawable", [](auto& c) {
  c.extends("android.graphics.drawable.Drawable");
  c.method("start", [](SpinnerDrawable& d) { d.running = true; });
  c.method("stop", [](SpinnerDrawable& d) { d.running = false; });
  c.method("isRunning", [](SpinnerDrawable& d) { return d.running; });
});

const Declare<ProgressBar> kProgressBar("android.widget.ProgressBar", [](auto& c) {
  c.extends("android.view.View");
  c.constructor([](ContextArg ctx) { return std::make_shared<ProgressBar>(ctx.value); });
  c.constructor([](ContextArg ctx, AttributeSetArg) { return std::make_shared<ProgressBar>(ctx.value); });
  // The style needs set_style_attr_for_bar, which also updates the indeterminate flags; the
  // attribute set is not read.
  c.constructor([](ContextArg ctx, AttributeSetArg, int32_t style) {
    auto v = std::make_shared<ProgressBar>(ctx.value);
    v->set_style_attr_for_bar(style);
    return v;
  });
  // An indeterminate bar reports 0 but keeps its stored progress, which shows again once
  // setIndeterminate(false) takes effect.
  c.method("getProgress", [](ProgressBar& b) { return b.indeterminate ? int32_t{0} : b.progress; });
  c.method("setProgress", [](ProgressBar& b, int32_t p) {
    if (!b.indeterminate) b.set_progress(p);
  });
  c.method("incrementProgressBy", [](ProgressBar& b, int32_t d) {
    if (!b.indeterminate) b.set_progress(b.progress + d);
  });
  c.method("getSecondaryProgress", [](ProgressBar& b) { return b.indeterminate ? int32_t{0} : b.secondary; });
  c.method("setSecondaryProgress", [](ProgressBar& b, int32_t p) {
    if (!b.indeterminate) b.secondary = std::clamp(p, b.min, b.max);
  });
  c.method("incrementSecondaryProgressBy", [](ProgressBar& b, int32_t d) {
    if (!b.indeterminate) b.secondary = std::clamp(b.secondary + d, b.min, b.max);
  });
  c.method("getMax", [](ProgressBar& b) { return b.max; });
  c.method("setMax", &ProgressBar::set_max);
  c.method("isIndeterminate", [](ProgressBar& b) { return b.indeterminate; });
  // A circular bar stays indeterminate whatever is passed, since false || true is true; a
  // horizontal one follows the argument.
  c.method("setIndeterminate", [](ProgressBar& b, bool on) { b.indeterminate = on || b.only_indeterminate; });
  c.method("getIndeterminateDrawable", [](ProgressBar& b) { return bridge::Java<"android.graphics.drawable.Drawable">{b.indeterminate_drawable}; });
  c.method("setIndeterminateDrawable", [](ProgressBar& b, DrawableArg d) { b.indeterminate_drawable = d; });
  c.method("getProgressDrawable", [](ProgressBar& b) { return bridge::Java<"android.graphics.drawable.Drawable">{b.progress_drawable}; });
  c.method("setProgressDrawable", [](ProgressBar& b, DrawableArg d) { b.progress_drawable = d; });
  if (device().sdk >= 21) {
    c.method("setProgressTintList", [](ProgressBar& b, TintArg t) { b.progress_tint = t; });
    c.method("getProgressTintList", [](ProgressBar& b) { return b.progress_tint; });
    c.method("setIndeterminateTintList", [](ProgressBar& b, TintArg t) { b.indeterminate_tint = t; });
    c.method("getIndeterminateTintList", [](ProgressBar& b) { return b.indeterminate_tint; });
  }
  // This overload takes the animate flag of level 24 and ignores it: the value changes at once.
  if (device().sdk >= 24)
    c.method("setProgress", [](ProgressBar& b, int32_t p, bool) {
      if (!b.indeterminate) b.set_progress(p);
    });
  if (device().sdk >= 26) {
    c.method("getMin", [](ProgressBar& b) { return b.min; });
    c.method("setMin", &ProgressBar::set_min);
  }
});

const Declare<> kAbsSeekBar("android.widget.AbsSeekBar", [](auto& c) {
  c.extends("android.widget.ProgressBar");
  c.abstract_class();
});

const Declare<> kOnSeekBarChangeListener("android.widget.SeekBar$OnSeekBarChangeListener", [](auto& c) {
  c.interface_class();
  // The parameters match the three values set_progress passes: the bar, the clamped progress and
  // false for fromUser.
  c.add_abstract("onProgressChanged", {"android.widget.SeekBar", "int", "boolean"});
  c.add_abstract("onStartTrackingTouch", {"android.widget.SeekBar"});
  c.add_abstract("onStopTrackingTouch", {"android.widget.SeekBar"});
});

const Declare<SeekBar> kSeekBar("android.widget.SeekBar", [](auto& c) {
  c.extends("android.widget.AbsSeekBar");
  view_constructors<SeekBar>(c);
  c.method("setOnSeekBarChangeListener", [](SeekBar& b, bridge::Java<"android.widget.SeekBar$OnSeekBarChangeListener"> l) {
    // Replaces the earlier listener; null removes it, as set_progress tests the reference before
    // calling.
    b.seek_listener = l.value;
  });
});

// Shares the C++ type of ImageView, so the inherited methods work on an image button unchanged.
const Declare<ImageView> kImageButton("android.widget.ImageButton", [](auto& c) {
  c.extends("android.widget.ImageView");
  view_constructors<ImageView>(c);
});

const Declare<> kScaleType("android.widget.ImageView$ScaleType", [](auto& c) {
  declare_enum(c, {"MATRIX", "FIT_XY", "FIT_START", "FIT_CENTER", "FIT_END", "CENTER", "CENTER_CROP",
                   "CENTER_INSIDE"});
});

}  // namespace
}  // namespace korvane::platform
