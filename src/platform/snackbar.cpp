/*
 * Builds snack bars and toasts for scripts and, instead of drawing them, writes them into the
 * records when they are shown. A snack bar is recorded as the object itself, so later changes to
 * it can be seen there, while a toast is recorded as its field values at that moment. Nothing here
 * runs a timer: a snack bar counts as shown until dismiss is called, directly or by clicking its
 * action.
 */
#include "platform/snackbar.hpp"

#include "bridge/invoke.hpp"
#include "platform/color_state_list.hpp"
#include "platform/material_widgets.hpp"
#include "platform/records.hpp"
#include "platform/resources.hpp"
#include "platform/text_view.hpp"

namespace korvane::platform {
namespace {

// Snackbar.findSuitableParent: the view or an ancestor that is a coordinator or a frame.
bool has_suitable_parent(Ref v) {
  // Begins with the view itself and climbs by parent. Classes derived from FrameLayout, such as
  // ScrollView, count too; the climb ends at a view without a parent or at an object that is not a
  // View.
  while (v) {
    if (dynamic_cast<CoordinatorLayout*>(v.get()) || dynamic_cast<FrameLayout*>(v.get())) return true;
    auto* view = dynamic_cast<View*>(v.get());
    v = view ? view->parent_ref() : nullptr;
  }
  return false;
}

}  // namespace

Snackbar::Snackbar(Ref view, std::string t, int32_t d) : text(std::move(t)), duration(d), view_(std::move(view)) {}

const Ref& Snackbar::layout() {
  // Made on first request and then kept, so each getView call returns the same layout. The cast
  // needs view_ to be a non-null View, which make_snackbar ensures.
  if (!layout_) {
    auto* v = static_cast<View*>(view_.get());
    layout_ = bridge::make<FrameLayout>(v->context());
  }
  return layout_;
}

void Snackbar::show() {
  shown_ = true;
  // shared_from_this needs the snack bar to be owned by a shared_ptr already. Showing it twice
  // adds two entries.
  records().snackbars.push_back(shared_from_this());
}

void Snackbar::click_action() {
  // The button is made at the first click and reused, so the listener sees the same view each
  // time.
  if (!action_view_) action_view_ = bridge::make<Button>(static_cast<View*>(view_.get())->context());
  // Runs before dismiss, so a shown snack bar still reports isShown inside the listener. If the
  // listener throws, the snack bar is not dismissed; without a listener the click only dismisses.
  if (action_listener) bridge::call(action_listener, "onClick", {Value(action_view_)});
  dismiss();
}

namespace {

using bridge::Declare;
using ViewArg = std::shared_ptr<View>;

std::shared_ptr<Snackbar> make_snackbar(const ViewArg& view, std::string text, int32_t duration) {
  // The null test comes first and gives the same exception as a view with no suitable ancestor.
  if (!view || !has_suitable_parent(view))
    bridge::throw_java("java.lang.IllegalArgumentException",
                       "No suitable parent found from the given view. Please provide a valid view.");
  return bridge::make<Snackbar>(view, std::move(text), duration);
}

const Declare<Snackbar> kSnackbar("com.google.android.material.snackbar.Snackbar", [](auto& c) {
  c.constant("LENGTH_INDEFINITE", Value(Snackbar::kIndefinite));
  c.constant("LENGTH_SHORT", Value(Snackbar::kShort));
  c.constant("LENGTH_LONG", Value(Snackbar::kLong));
  c.static_method("make", [](ViewArg v, bridge::CharSequence text, int32_t d) { return make_snackbar(v, text.text, d); });
  // get_string never returns, since every id is unknown, so this overload ends in its exception
  // before a snack bar is made. Toast's makeText with an id does the same.
  c.static_method("make", [](ViewArg v, int32_t id, int32_t d) { return make_snackbar(v, app_resources()->get_string(id), d); });
  c.method("setText", [](Snackbar& self, bridge::CharSequence t) { self.text = t.text; });
  c.method("setDuration", [](Snackbar& self, int32_t d) { self.duration = d; });
  c.method("getDuration", [](Snackbar& self) { return self.duration; });
  c.method("setAction", [](Snackbar& self, bridge::CharSequence t, bridge::Java<"android.view.View$OnClickListener"> l) {
    // Text and listener are replaced together; a second call leaves nothing of the first.
    self.action = t.text;
    self.action_listener = l.value;
  });
  c.method("setActionTextColor", [](Snackbar& self, int32_t color) { self.action_text_color = color; });
  c.method("setActionTextColor", [](Snackbar& self, std::shared_ptr<ColorStateList> csl) {
    // Only the list's default colour is kept, and a null list leaves the earlier colour in place.
    if (csl) self.action_text_color = csl->default_color();
  });
  c.method("show", &Snackbar::show);
  c.method("dismiss", &Snackbar::dismiss);
  c.method("isShown", &Snackbar::is_shown);
  c.method("getView", &Snackbar::layout);
  c.method("getContext", [](Snackbar& self) { return static_cast<View*>(self.view().get())->context(); });
});

// android.widget.Toast: text or a view, shown into the records.
class Toast : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.widget.Toast";
  explicit Toast(Ref ctx) : context(std::move(ctx)) {
    // 24 density-independent pixels as the default distance, cut to whole pixels: density 2.625
    // gives 63, density 1.33 gives 31. The field y has no initializer of its own, so this line
    // must set it.
    y = static_cast<int32_t>(24 * app_resources()->display_metrics()->density);
  }
  Ref context;
  std::string text;
  int32_t duration = 0;
  int32_t gravity = 81;  // Gravity.BOTTOM | Gravity.CENTER_HORIZONTAL
  int32_t x = 0, y;
  Ref view;
};

std::shared_ptr<Toast> make_toast(Ref ctx, std::string text, int32_t duration) {
  auto t = bridge::make<Toast>(std::move(ctx));
  t->text = std::move(text);
  t->duration = duration;
  return t;
}

const Declare<Toast> kToast("android.widget.Toast", [](auto& c) {
  c.constant("LENGTH_SHORT", Value(int32_t{0}));
  c.constant("LENGTH_LONG", Value(int32_t{1}));
  c.constructor([](ContextArg ctx) { return std::make_shared<Toast>(ctx.value); });
  c.static_method("makeText", [](ContextArg ctx, bridge::CharSequence text, int32_t d) {
    return make_toast(ctx.value, text.text, d);
  });
  c.static_method("makeText", [](ContextArg ctx, int32_t id, int32_t d) {
    return make_toast(ctx.value, app_resources()->get_string(id), d);
  });
  c.method("setText", [](Toast& self, bridge::CharSequence t) { self.text = t.text; });
  c.method("setDuration", [](Toast& self, int32_t d) { self.duration = d; });
  c.method("getDuration", [](Toast& self) { return self.duration; });
  c.method("setGravity", [](Toast& self, int32_t g, int32_t x, int32_t y) {
    self.gravity = g;
    self.x = x;
    self.y = y;
  });
  c.method("getGravity", [](Toast& self) { return self.gravity; });
  c.method("getXOffset", [](Toast& self) { return self.x; });
  c.method("getYOffset", [](Toast& self) { return self.y; });
  c.method("setView", [](Toast& self, bridge::Java<"android.view.View"> v) { self.view = v.value; });
  c.method("getView", [](Toast& self) { return bridge::Java<"android.view.View">{self.view}; });
  // A toast already recorded stays in the records.
  c.method("cancel", [](Toast&) {});
  c.method("show", [](Toast& self) {
    // Text and numbers are copied, so reusing the toast with setText leaves earlier entries alone;
    // the view is shared, not copied.
    records().toasts.push_back({self.text, self.duration, self.gravity, self.x, self.y, self.view});
  });
});

}  // namespace
}  // namespace korvane::platform
