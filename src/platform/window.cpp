/*
 * Ties an activity to its window, and the window to the theme colours, bars and insets that
 * scripts can see. window_of makes the window on first need, Window owns the decor view the
 * content hangs in, and layout_activity lays that decor out to the screen size. Setters mostly
 * just store flags and colours; chrome() derives the status bar and action bar from them each time
 * it is asked, so there is no cached result to renew. Theme lookups of all kinds end in one
 * constant table through theme_color. The remaining declarations expose insets, configuration,
 * themes and the action bar to the bridge, partly by sdk level.
 */
#include "platform/window.hpp"

#include <cmath>

#include "bridge/array.hpp"
#include "bridge/invoke.hpp"
#include "platform/color_state_list.hpp"
#include "platform/device.hpp"
#include "platform/drawable.hpp"
#include "platform/layout_pass.hpp"
#include "platform/package_manager.hpp"
#include "platform/page_host.hpp"
#include "platform/records.hpp"
#include "platform/resources.hpp"

namespace korvane::platform {
namespace {

// The app theme's colours: the platform's attributes and Material Components' own ones.
constexpr int32_t kColorPrimary = static_cast<int32_t>(0xff6200ee);
// Colours are packed as alpha, red, green, blue. A literal with its top bit set does not fit
// int32_t, hence the casts.
constexpr int32_t kColorPrimaryDark = static_cast<int32_t>(0xff3700b3);
constexpr int32_t kColorAccent = static_cast<int32_t>(0xff03dac5);
constexpr int32_t kTextColorPrimary = static_cast<int32_t>(0xde000000);
// All 32 bits set, that is 0xffffffff, opaque white; kBlack is likewise 0xff000000 written as a
// signed number.
constexpr int32_t kWhite = -1;
constexpr int32_t kBlack = -16777216;

constexpr int32_t kFeatureNoTitle = 1;
// WindowManager.LayoutParams flags and View system UI flags the bars follow.
constexpr int32_t kFlagLayoutNoLimits = 0x200;
constexpr int32_t kFlagFullscreen = 0x400;
constexpr int32_t kFlagTranslucentStatus = 0x04000000;
constexpr int32_t kUiFullscreen = 0x4;
constexpr int32_t kUiLayoutFullscreen = 0x400;
// Black at alpha 0x40, which is 64 of 255 or about a quarter opaque.
constexpr int32_t kTranslucentScrim = 0x40000000;

struct ThemeAttr {
  const char* material_name;  // the Material attribute (com.google.android.material.R$attr)
  // 0 when the attribute belongs to the platform alone; such rows are left out of the R$attr
  // constants.
  int32_t material_id;
  int32_t platform_id;        // the android.R.attr id, 0 when none
  int32_t color;
};

// A row with both ids answers to either of them with the same colour, so a platform lookup and a
// Material lookup cannot disagree.
const ThemeAttr kThemeAttrs[] = {
    {"colorPrimary", 0x7f040101, 0x01010433, kColorPrimary},
    {"colorPrimaryDark", 0x7f040102, 0x01010434, kColorPrimaryDark},
    {"colorPrimaryVariant", 0x7f040103, 0, kColorPrimaryDark},
    {"colorAccent", 0x7f040104, 0x01010435, kColorAccent},
    {"colorSecondary", 0x7f040105, 0, kColorAccent},
    {"colorSecondaryVariant", 0x7f040106, 0, static_cast<int32_t>(0xff018786)},
    {"colorOnPrimary", 0x7f040107, 0, kWhite},
    {"colorOnSecondary", 0x7f040108, 0, kBlack},
    {"colorSurface", 0x7f040109, 0, kWhite},
    {"colorOnSurface", 0x7f04010a, 0, kBlack},
    {"colorOnBackground", 0x7f04010b, 0, kBlack},
    {"colorError", 0x7f04010c, 0, static_cast<int32_t>(0xffb00020)},
    {"colorOnError", 0x7f04010d, 0, kWhite},
    {"colorControlNormal", 0x7f04010e, 0x01010429, static_cast<int32_t>(0x8a000000)},
    {"colorControlActivated", 0x7f04010f, 0x0101042a, kColorAccent},
    {"textColorPrimary", 0, 0x01010036, kTextColorPrimary},
    {"textColorSecondary", 0, 0x01010038, static_cast<int32_t>(0x8a000000)},
    {"windowBackground", 0, 0x01010054, static_cast<int32_t>(0xfffafafa)},
    {"statusBarColor", 0, 0x01010451, kColorPrimaryDark},
    {"navigationBarColor", 0, 0x01010452, kBlack},
};

}  // namespace

// Writes the colour only when it returns true. Callers pass an uninitialised variable and must
// test the result before reading it.
bool theme_color(int32_t attr, int32_t* color) {
  // 0 marks a missing id in both id columns, so it has to be refused as an argument: otherwise
  // attribute 0 would match colorPrimaryVariant, the first row with a 0 in it.
  for (const ThemeAttr& a : kThemeAttrs)
    if (attr != 0 && (attr == a.material_id || attr == a.platform_id)) {
      *color = a.color;
      return true;
    }
  return false;
}

int32_t theme_status_bar_color() { return kColorPrimaryDark; }

// The decor is built from the member context_, as the parameter has been moved from by then. This
// relies on context_ being declared before decor_ in the class.
Window::Window(Ref context)
    : status_bar_color(theme_status_bar_color()),
      context_(std::move(context)),
      decor_(bridge::make<DecorView>(context_)),
      attributes_(bridge::make<WindowParams>()) {
  decor_->set_layout_params(bridge::make<LayoutParams>(LayoutParams::kMatchParent, LayoutParams::kMatchParent));
  // The decor view starts laid out to the screen.
  const DeviceConfig& d = device();
  // Gives the decor a size before the first layout pass, so that code asking for it early gets the
  // screen's size rather than nothing.
  decor_->set_measured_dimension(d.screen_width, d.screen_height);
  decor_->layout(0, 0, d.screen_width, d.screen_height);
  // A plain pointer back to the window, which the destructor clears.
  decor_->window_ = this;
}

// The decor is shared and a script may hold it longer than the window lives. With the pointer
// cleared, DecorView::chrome answers with an empty WindowChrome instead of reading a destroyed
// window.
Window::~Window() { decor_->window_ = nullptr; }

// Replaces the content: the old view leaves the decor, the new one leaves any parent it had, and
// then it is added. Null just clears the content, and setting the same view again changes nothing,
// not even its place among the children.
void Window::set_content(const Ref& view) {
  if (view == content_) return;
  // The old content is removed only while the decor is still its parent; if it has since been
  // moved into another group, it stays there.
  if (content_ && static_cast<View*>(content_.get())->parent_ref().get() == decor_.get()) decor_->remove_view(content_);
  content_ = view;
  decor_->content_ = nullptr;
  if (!view) return;
  auto* v = dynamic_cast<View*>(view.get());
  if (v == nullptr) return;
  decor_->content_ = v;
  // A view has one parent at a time, so it is taken out of its former group before it joins the
  // decor.
  if (Ref old_parent = v->parent_ref())
    if (auto* g = dynamic_cast<ViewGroup*>(old_parent.get())) g->remove_view(view);
  // The content view keeps its own parameters: the pass honours its width and height. One
  // set without any fills the window, as setContentView(view) makes it on Android.
  Ref params = v->layout_params();
  // Index 0 puts the content ahead of children added straight to the decor, which therefore stay
  // later in the child order.
  decor_->add_view(view, 0, nullptr);
  // The parameters were read before add_view, so whatever adding gave the view is replaced by its
  // own.
  if (params) v->set_layout_params(params);
  else v->reset_layout_params();
}

// Returns the activity's window, making it on the first call. A content view that is already set
// wins over the page host's own screen, but a page host gets its status bar colour in either case.
std::shared_ptr<Window> window_of(Activity& a) {
  if (!a.window) {
    auto w = bridge::make<Window>(a.shared_from_this());
    // Stored before any content is attached, so a nested call to window_of for this activity finds
    // this window and does not make a second.
    a.window = w;
    if (a.content_view()) w->set_content(a.content_view());
    // The page host sets its own screen (app bar, pager) as the content until the page sets one.
    else if (is_page_host(a)) w->set_content(page_host_of(a.shared_from_this())->coordinator_layout);
    if (is_page_host(a)) w->status_bar_color = kPageHostStatusBarColor;
  }
  return std::static_pointer_cast<Window>(a.window);
}

// The field is assigned first because window_of reads it when it has to make the window; the
// set_content that follows then sees the same view and returns at once.
void Activity::set_content_view(bridge::Ref view) {
  content_view_ = std::move(view);
  // Clearing the content of an activity that has no window yet does not create one. With a window
  // present, null is passed on so that the old view leaves the decor.
  if (window || content_view_) window_of(*this)->set_content(content_view_);
  request_layout();
}

// Reads the device's size on each call, so a layout after resize_screen uses the new size.
void layout_activity(Activity& a) {
  // Nothing to lay out before a window or content exists, but for the page host's own screen.
  if (!a.window && !a.content_view() && !is_page_host(a)) return;
  const DeviceConfig& d = device();
  layout_window(*window_of(a)->decor(), d.screen_width, d.screen_height);
}

// Sends the four insets to the listener on the decor view and returns whether there was one. The
// listener's own return value is not used. Asking makes the window if the activity has none yet.
bool apply_window_insets(Activity& a, int32_t l, int32_t t, int32_t r, int32_t b) {
  auto decor = window_of(a)->decor();
  if (!decor->apply_insets_listener) return false;
  auto insets = bridge::make<WindowInsets>(l, t, r, b);
  // View has one listener field for both listener kinds. The flag set along with it decides which
  // Java class the insets carry, and so which members the listener finds on them.
  if (decor->insets_listener_compat)
    insets->set_java_class(&bridge::ClassRegistry::get("androidx.core.view.WindowInsetsCompat"));
  bridge::call(decor->apply_insets_listener, "onApplyWindowInsets", {Value(Ref(decor)), Value(Ref(insets))});
  return true;
}

// The size is held in both the device configuration and the resources' display metrics, and the
// two must change together or scripts would read different sizes from them. Density stays as it
// is, and the views move only at the layout requested here.
void resize_screen(int32_t width, int32_t height) {
  DeviceConfig& d = device();
  d.screen_width = width;
  d.screen_height = height;
  auto m = app_resources()->display_metrics();
  m->width_pixels = width;
  m->height_pixels = height;
  request_layout();
}

namespace {

using bridge::Declare;
using ViewArg = std::shared_ptr<View>;
using IntArray = bridge::Java<"int[]", Value>;

// android.graphics.Insets (and androidx's): four final int fields.
class Insets : public bridge::Object {
 public:
  // One C++ class stands for both Java classes. This names the platform's; insets_fields and
  // getInsets tag each object with the class it should appear as.
  static constexpr const char* kJavaName = "android.graphics.Insets";
  Insets(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
  int32_t left, top, right, bottom;
  std::string to_string() const override {
    return "Insets{left=" + std::to_string(left) + ", top=" + std::to_string(top) + ", right=" +
           std::to_string(right) + ", bottom=" + std::to_string(bottom) + "}";
  }
};

// WindowInsets.Type: status bars 1, navigation bars 2, caption bar 4; systemBars is all three.
constexpr int32_t kSystemBars = 1 | 2 | 4;

// Shared by both Insets declarations. The class being declared is captured, so NONE and the
// results of of() belong to that class and not to its twin.
template <typename D>
void insets_fields(D& c) {
  const bridge::Class* cls = &c.target();
  auto none = std::make_shared<Insets>(0, 0, 0, 0);
  none->set_java_class(cls);
  c.constant("NONE", Value(Ref(none)));
  c.static_method("of", [cls](int32_t l, int32_t t, int32_t r, int32_t b) {
    auto i = std::make_shared<Insets>(l, t, r, b);
    i->set_java_class(cls);
    return i;
  });
  c.add_field("left", "int", [](const Ref& s) { return Value(static_cast<Insets&>(*s).left); });
  c.add_field("top", "int", [](const Ref& s) { return Value(static_cast<Insets&>(*s).top); });
  c.add_field("right", "int", [](const Ref& s) { return Value(static_cast<Insets&>(*s).right); });
  c.add_field("bottom", "int", [](const Ref& s) { return Value(static_cast<Insets&>(*s).bottom); });
}

const Declare<Insets> kInsets("android.graphics.Insets", [](auto& c) { insets_fields(c); });
const Declare<Insets> kInsetsCompat("androidx.core.graphics.Insets", [](auto& c) { insets_fields(c); });

// Each type is a separate bit, so scripts can combine them with a bitwise or before passing them
// to getInsets.
template <typename D>
void insets_types(D& c) {
  c.static_method("statusBars", []() { return int32_t{1}; });
  c.static_method("navigationBars", []() { return int32_t{2}; });
  c.static_method("captionBar", []() { return int32_t{4}; });
  c.static_method("ime", []() { return int32_t{8}; });
  c.static_method("systemGestures", []() { return int32_t{16}; });
  c.static_method("displayCutout", []() { return int32_t{128}; });
  c.static_method("systemBars", []() { return kSystemBars; });
}

// The insets' members; getInsets(types) from level (0: always), giving insets of that class.
template <typename D>
void insets_members(D& c, const char* insets_class, int get_insets_level) {
  // The stable and the system-window getters read the same four values; no separate set is kept
  // for hidden bars.
  c.method("getStableInsetLeft", &WindowInsets::left);
  c.method("getStableInsetTop", &WindowInsets::top);
  c.method("getStableInsetRight", &WindowInsets::right);
  c.method("getStableInsetBottom", &WindowInsets::bottom);
  c.method("getSystemWindowInsetLeft", &WindowInsets::left);
  c.method("getSystemWindowInsetTop", &WindowInsets::top);
  c.method("getSystemWindowInsetRight", &WindowInsets::right);
  c.method("getSystemWindowInsetBottom", &WindowInsets::bottom);
  c.method("isConsumed", [](WindowInsets&) { return false; });
  // Returns the same object unchanged, which fits isConsumed always being false.
  c.method("consumeSystemWindowInsets", [](WindowInsets& self) { return self.shared_from_this(); });
  // Returns early below the required level, so members that must exist at every level have to be
  // registered above this line.
  if (device().sdk < get_insets_level) return;
  std::string cls = insets_class;
  c.add_method("getInsets", {"int"}, insets_class, [cls](const Ref& self, bridge::Args& args) {
    auto& w = static_cast<WindowInsets&>(*self);
    // Any bar bit in the mask gives all four sides as held. A mask of 9 (1 for status bars, 8 for
    // ime) leaves 1 after the and with 7, so the values are returned; 8 alone leaves 0 and gives
    // zeros on every side. A non-number counts as 0.
    bool bars = (args[0].is_number() ? args[0].as_integer() : 0) & kSystemBars;
    auto i = std::make_shared<Insets>(bars ? w.left() : 0, bars ? w.top() : 0, bars ? w.right() : 0,
                                      bars ? w.bottom() : 0);
    // The class is looked up when the method is called, so it does not matter which of the two
    // classes is declared first.
    i->set_java_class(&bridge::ClassRegistry::get(cls));
    return Value(Ref(i));
  });
}

const Declare<WindowInsets> kWindowInsets("android.view.WindowInsets",
                                          [](auto& c) { insets_members(c, "android.graphics.Insets", 30); });

// Below level 30 the class is still declared, but without any of its methods.
const Declare<> kWindowInsetsType("android.view.WindowInsets$Type", [](auto& c) {
  if (device().sdk >= 30) insets_types(c);
});

const Declare<WindowInsets> kWindowInsetsCompat("androidx.core.view.WindowInsetsCompat", [](auto& c) {
  insets_members(c, "androidx.core.graphics.Insets", 0);
  // Copies the four values into a new object of the platform class; the compat object keeps its
  // own class.
  c.method("toWindowInsets", [](WindowInsets& self) {
    return bridge::make<WindowInsets>(self.left(), self.top(), self.right(), self.bottom());
  });
});

const Declare<> kWindowInsetsCompatType("androidx.core.view.WindowInsetsCompat$Type",
                                        [](auto& c) { insets_types(c); });

const Declare<> kOnApplyWindowInsetsListener("android.view.View$OnApplyWindowInsetsListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onApplyWindowInsets", {"android.view.View", "android.view.WindowInsets"}, "android.view.WindowInsets");
});

const Declare<> kCompatInsetsListener("androidx.core.view.OnApplyWindowInsetsListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onApplyWindowInsets", {"android.view.View", "androidx.core.view.WindowInsetsCompat"},
                 "androidx.core.view.WindowInsetsCompat");
});

const Declare<> kViewCompat("androidx.core.view.ViewCompat", [](auto& c) {
  c.static_method("setOnApplyWindowInsetsListener",
                  [](ViewArg v, bridge::Java<"androidx.core.view.OnApplyWindowInsetsListener"> l) {
                    if (!v) bridge::throw_java("java.lang.NullPointerException", "view is null");
                    // The listener and the flag must be set together. View's own
                    // setOnApplyWindowInsetsListener fills the same two fields with the flag
                    // false, so whichever setter ran last decides.
                    v->apply_insets_listener = l.value;
                    v->insets_listener_compat = true;
                  });
  c.static_method("requestApplyInsets", [](ViewArg) {});
  // A null view is ignored here and has elevation 0 in the getter, unlike the listener setter
  // above, which throws.
  c.static_method("setElevation", [](ViewArg v, float e) {
    if (v) v->elevation = e;
  });
  c.static_method("getElevation", [](ViewArg v) { return v ? v->elevation : 0.0f; });
});

const Declare<WindowParams> kWindowParams("android.view.WindowManager$LayoutParams", [](auto& c) {
  c.extends("android.view.ViewGroup$LayoutParams");
  c.template constructor<>();
  // Window flags, soft input modes and window types share this table but are separate sets: 2 is
  // FLAG_DIM_BEHIND, SOFT_INPUT_STATE_HIDDEN and TYPE_APPLICATION. INT32_MIN is bit 31 alone.
  const std::pair<const char*, int64_t> flags[] = {
      {"FLAG_DIM_BEHIND", 0x2}, {"FLAG_NOT_FOCUSABLE", 0x8}, {"FLAG_NOT_TOUCHABLE", 0x10},
      {"FLAG_KEEP_SCREEN_ON", 0x80}, {"FLAG_LAYOUT_IN_SCREEN", 0x100}, {"FLAG_LAYOUT_NO_LIMITS", 0x200},
      {"FLAG_FULLSCREEN", 0x400}, {"FLAG_FORCE_NOT_FULLSCREEN", 0x800}, {"FLAG_SECURE", 0x2000},
      {"FLAG_SHOW_WHEN_LOCKED", 0x80000}, {"FLAG_TURN_SCREEN_ON", 0x200000},
      {"FLAG_HARDWARE_ACCELERATED", 0x01000000}, {"FLAG_TRANSLUCENT_STATUS", 0x04000000},
      {"FLAG_TRANSLUCENT_NAVIGATION", 0x08000000}, {"FLAG_DRAWS_SYSTEM_BAR_BACKGROUNDS", INT32_MIN},
      {"SOFT_INPUT_STATE_HIDDEN", 2}, {"SOFT_INPUT_STATE_ALWAYS_HIDDEN", 3}, {"SOFT_INPUT_STATE_VISIBLE", 4},
      {"SOFT_INPUT_ADJUST_RESIZE", 0x10}, {"SOFT_INPUT_ADJUST_PAN", 0x20}, {"SOFT_INPUT_ADJUST_NOTHING", 0x30},
      {"TYPE_APPLICATION", 2}, {"TYPE_APPLICATION_OVERLAY", 2038}};
  for (const auto& [name, v] : flags) c.constant(name, Value(static_cast<int32_t>(v)));
  c.field("flags", &WindowParams::flags);
  c.field("softInputMode", &WindowParams::soft_input_mode);
  c.field("gravity", &WindowParams::gravity);
  c.field("x", &WindowParams::x);
  c.field("y", &WindowParams::y);
  c.field("dimAmount", &WindowParams::dim_amount);
  c.field("screenBrightness", &WindowParams::screen_brightness);
  if (device().sdk >= 28) {
    c.field("layoutInDisplayCutoutMode", &WindowParams::layout_in_display_cutout_mode);
    c.constant("LAYOUT_IN_DISPLAY_CUTOUT_MODE_DEFAULT", Value(int32_t{0}));
    c.constant("LAYOUT_IN_DISPLAY_CUTOUT_MODE_SHORT_EDGES", Value(int32_t{1}));
    c.constant("LAYOUT_IN_DISPLAY_CUTOUT_MODE_NEVER", Value(int32_t{2}));
  }
  if (device().sdk >= 30) c.constant("LAYOUT_IN_DISPLAY_CUTOUT_MODE_ALWAYS", Value(int32_t{3}));
});

const Declare<DecorView> kDecorView("com.android.internal.policy.DecorView", [](auto& c) {
  c.extends("android.widget.FrameLayout");
});

const Declare<> kWindowBase("android.view.Window", [](auto& c) {
  c.abstract_class();
  c.constant("FEATURE_OPTIONS_PANEL", Value(int32_t{0}));
  c.constant("FEATURE_NO_TITLE", Value(kFeatureNoTitle));
  c.constant("FEATURE_ACTION_BAR", Value(int32_t{8}));
  c.constant("FEATURE_ACTION_BAR_OVERLAY", Value(int32_t{9}));
});

const Declare<Window> kWindow("com.android.internal.policy.PhoneWindow", [](auto& c) {
  c.extends("android.view.Window");
  c.method("getDecorView", &Window::decor);
  c.method("peekDecorView", &Window::decor);
  c.method("getAttributes", &Window::attributes);
  // Copies field by field into the window's own object rather than replacing it, so a reference a
  // script got from getAttributes stays live. A field added to WindowParams needs a line here to
  // be carried over. Null is ignored.
  c.method("setAttributes", [](Window& self, std::shared_ptr<WindowParams> p) {
    if (!p) return;
    WindowParams& a = *self.attributes();
    a.flags = p->flags;
    a.soft_input_mode = p->soft_input_mode;
    a.layout_in_display_cutout_mode = p->layout_in_display_cutout_mode;
    a.gravity = p->gravity;
    a.x = p->x;
    a.y = p->y;
    a.dim_amount = p->dim_amount;
    a.screen_brightness = p->screen_brightness;
    a.width = p->width;
    a.height = p->height;
  });
  c.method("addFlags", [](Window& self, int32_t f) { self.attributes()->flags |= f; });
  c.method("clearFlags", [](Window& self, int32_t f) { self.attributes()->flags &= ~f; });
  // Only bits in the mask change. With flags 0x402, setFlags(0, 0x400) leaves 0x2; with flags 0x2,
  // setFlags(0x500, 0x400) gives 0x402, as 0x100 lies outside the mask.
  c.method("setFlags", [](Window& self, int32_t f, int32_t mask) {
    auto& flags = self.attributes()->flags;
    flags = (flags & ~mask) | (f & mask);
  });
  c.method("setSoftInputMode", [](Window& self, int32_t m) { self.attributes()->soft_input_mode = m; });
  c.method("setLayout", [](Window& self, int32_t w, int32_t h) {
    self.attributes()->width = w;
    self.attributes()->height = h;
  });
  c.method("setGravity", [](Window& self, int32_t g) { self.attributes()->gravity = g; });
  c.method("setDimAmount", [](Window& self, float d) { self.attributes()->dim_amount = d; });
  // Each feature is reported as granted, but only FEATURE_NO_TITLE has an effect: it makes
  // chrome() leave out the action bar. Nothing here sets no_title back to false.
  c.method("requestFeature", [](Window& self, int32_t feature) {
    if (feature == kFeatureNoTitle) self.no_title = true;
    return true;
  });
  c.method("setBackgroundDrawable", [](Window& self, bridge::Java<"android.graphics.drawable.Drawable"> d) {
    self.decor()->set_background(d.value);
  });
  c.method("setBackgroundDrawableResource", [](Window& self, int32_t id) { self.decor()->set_background_resource(id); });
  if (device().sdk >= 21) {
    c.method("getStatusBarColor", [](Window& self) { return self.status_bar_color; });
    c.method("setStatusBarColor", [](Window& self, int32_t color) { self.status_bar_color = color; });
    c.method("getNavigationBarColor", [](Window& self) { return self.navigation_bar_color; });
    c.method("setNavigationBarColor", [](Window& self, int32_t color) { self.navigation_bar_color = color; });
  }
});

const Declare<> kEdgeToEdgeUtils("com.google.android.material.internal.EdgeToEdgeUtils", [](auto& c) {
  c.static_method("applyEdgeToEdge", [](std::shared_ptr<Window> w, bool enabled) {
    if (!w) bridge::throw_java("java.lang.NullPointerException", "window is null");
    // Colour 0 is fully transparent. Turning the mode off restores the theme's colour, not one a
    // script had set before.
    w->status_bar_color = enabled ? 0 : theme_status_bar_color();
    w->edge_to_edge = enabled;
  });
});

// The configuration: orientation from the screen's current size.
class Configuration : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.content.res.Configuration";
  // Takes a snapshot of the device when constructed; an object made before resize_screen keeps the
  // old numbers. At 1080 by 1920 px and density 3 it gives orientation 1, 360 by 640 dp and 480
  // dpi. A square screen counts as portrait, and fractions of a dp are cut off.
  Configuration() {
    const DeviceConfig& d = device();
    orientation = d.screen_width > d.screen_height ? 2 : 1;
    screen_width_dp = static_cast<int32_t>(d.screen_width / d.density);
    screen_height_dp = static_cast<int32_t>(d.screen_height / d.density);
    density_dpi = static_cast<int32_t>(d.density * 160);
  }
  int32_t orientation;
  int32_t screen_width_dp;
  int32_t screen_height_dp;
  int32_t density_dpi;
  float font_scale = 1;
  int32_t ui_mode = 0x11;  // UI_MODE_TYPE_NORMAL | UI_MODE_NIGHT_NO
};

const Declare<Configuration> kConfiguration("android.content.res.Configuration", [](auto& c) {
  c.template constructor<>();
  c.constant("ORIENTATION_UNDEFINED", Value(int32_t{0}));
  c.constant("ORIENTATION_PORTRAIT", Value(int32_t{1}));
  c.constant("ORIENTATION_LANDSCAPE", Value(int32_t{2}));
  // Masking the default ui_mode 0x11 with 0x30 leaves 0x10, UI_MODE_NIGHT_NO, so a script's usual
  // night test says no.
  c.constant("UI_MODE_NIGHT_MASK", Value(int32_t{0x30}));
  c.constant("UI_MODE_NIGHT_NO", Value(int32_t{0x10}));
  c.constant("UI_MODE_NIGHT_YES", Value(int32_t{0x20}));
  c.field("orientation", &Configuration::orientation);
  c.field("screenWidthDp", &Configuration::screen_width_dp);
  c.field("screenHeightDp", &Configuration::screen_height_dp);
  c.field("densityDpi", &Configuration::density_dpi);
  c.field("fontScale", &Configuration::font_scale);
  c.field("uiMode", &Configuration::ui_mode);
});

// Styled attributes of the theme: colours by attribute, in the order asked.
class TypedArray : public bridge::Object {
 public:
  // Keeps only the attribute ids asked for; each colour is looked up in the theme table when it is
  // read.
  static constexpr const char* kJavaName = "android.content.res.TypedArray";
  explicit TypedArray(std::vector<int32_t> attrs) : attrs_(std::move(attrs)) {}
  // False both for an index outside the list and for an attribute the theme has no colour for, so
  // the getters below treat the two alike. The range test must come first, as it guards the
  // element access.
  bool color_at(int32_t index, int32_t* color) const {
    return index >= 0 && index < static_cast<int32_t>(attrs_.size()) &&
           theme_color(attrs_[static_cast<size_t>(index)], color);
  }
  int32_t length() const { return static_cast<int32_t>(attrs_.size()); }

 private:
  std::vector<int32_t> attrs_;
};

// Null and anything that is not a list end in the same Java exception.
std::vector<int32_t> int_list(const Value& v) {
  std::vector<int32_t> out;
  auto* l = dynamic_cast<bridge::ListLike*>(v.object_or_null().get());
  if (l == nullptr) bridge::throw_java("java.lang.NullPointerException", "attrs is null");
  // An entry that is not a number becomes 0 instead of being skipped, so later entries keep their
  // index; theme_color never matches 0, so that entry reads as unset.
  for (const Value& e : l->elements()) out.push_back(e.is_number() ? static_cast<int32_t>(e.as_integer()) : 0);
  return out;
}

const Declare<TypedArray> kTypedArray("android.content.res.TypedArray", [](auto& c) {
  c.method("length", &TypedArray::length);
  c.method("getColor", [](TypedArray& self, int32_t i, int32_t fallback) {
    // Left uninitialised on purpose of use: it is read only after color_at has returned true.
    int32_t color;
    return self.color_at(i, &color) ? color : fallback;
  });
  c.method("getColorStateList", [](TypedArray& self, int32_t i) -> std::shared_ptr<ColorStateList> {
    int32_t color;
    if (!self.color_at(i, &color)) return nullptr;
    return bridge::make<ColorStateList>(color);
  });
  c.method("hasValue", [](TypedArray& self, int32_t i) {
    int32_t color;
    return self.color_at(i, &color);
  });
  c.method("recycle", [](TypedArray&) {});
});

// The activity theme: styles applied to it are recorded in order.
class Theme : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.content.res.Resources$Theme";
};

// One theme object serves all contexts and is made on first use, so repeated getTheme calls return
// the same object.
std::shared_ptr<Theme> app_theme() {
  static std::shared_ptr<Theme> t = bridge::make<Theme>();
  return t;
}

const Declare<Theme> kTheme("android.content.res.Resources$Theme", [](auto& c) {
  // The style id is only noted in the records. The colour table is constant, so applying a style
  // does not alter later lookups.
  c.method("applyStyle", [](Theme&, int32_t id, bool) { records().applied_styles.push_back(id); });
  c.method("obtainStyledAttributes", [](Theme&, IntArray attrs) { return bridge::make<TypedArray>(int_list(attrs.value)); });
  c.method("getResources", [](Theme&) { return app_resources(); });
  // The ripple backgrounds resolve to a drawable id, the theme's colours to their value.
  c.method("resolveAttribute", [](Theme&, int32_t attr, std::shared_ptr<TypedValueObject> out, bool) {
    if (!out) bridge::throw_java("java.lang.NullPointerException", "outValue is null");
    // Ripple attributes are tried first and fill the output themselves; only the others go on to
    // the colour table.
    if (resolve_ripple_attribute(attr, *out)) return true;
    int32_t color;
    if (!theme_color(attr, &color)) return false;
    constexpr int32_t kTypeIntColorArgb8 = 0x1c;
    out->type = kTypeIntColorArgb8;
    out->data = color;
    // A script may reuse one output object for several lookups, so the id left by an earlier
    // drawable is cleared.
    out->resource_id = 0;
    return true;
  });
});

const Declare<> kThemeUtils("com.google.android.material.internal.ThemeUtils", [](auto& c) {
  c.static_method("applyThemeOverlay", [](bridge::Java<"android.content.Context">, int32_t id) {
    // Goes into the same list as Theme.applyStyle, so the records keep both kinds in the order
    // they happened.
    records().applied_styles.push_back(id);
  });
});

const Declare<> kMaterialColors("com.google.android.material.color.MaterialColors", [](auto& c) {
  c.constant("ALPHA_FULL", Value(1.0f));
  c.constant("ALPHA_MEDIUM", Value(0.54f));
  c.constant("ALPHA_DISABLED", Value(0.38f));
  c.constant("ALPHA_LOW", Value(0.32f));
  c.constant("ALPHA_DISABLED_LOW", Value(0.12f));
  // The two overloads differ on an unknown attribute: this one returns the caller's fallback,
  // while the one taking a view has none to return and throws.
  c.static_method("getColor", [](bridge::Java<"android.content.Context">, int32_t attr, int32_t fallback) {
    int32_t color;
    return theme_color(attr, &color) ? color : fallback;
  });
  c.static_method("getColor", [](ViewArg, int32_t attr) {
    int32_t color;
    if (!theme_color(attr, &color))
      bridge::throw_java("java.lang.IllegalArgumentException", "The attribute is not set in the current theme");
    return color;
  });
});

// Built from the lookup table itself, so each id a script reads here is one theme_color can
// resolve.
const Declare<> kMaterialAttr("com.google.android.material.R$attr", [](auto& c) {
  for (const ThemeAttr& a : kThemeAttrs)
    if (a.material_id != 0) c.constant(a.material_name, Value(a.material_id));
});

// android.view.ContextThemeWrapper: a context with a theme of its own (any integer id).
class ContextThemeWrapper : public Context {
 public:
  static constexpr const char* kJavaName = "android.view.ContextThemeWrapper";
  // The theme id is stored and read back through getThemeResId; it does not take part in colour
  // lookups.
  ContextThemeWrapper(Ref base, int32_t theme) : base_(std::move(base)), theme_(theme) {}
  const Ref& base() const { return base_; }
  int32_t theme() const { return theme_; }

 private:
  Ref base_;
  int32_t theme_;
};

const Declare<ContextThemeWrapper> kContextThemeWrapper("android.view.ContextThemeWrapper", [](auto& c) {
  c.extends("android.content.Context");
  c.constructor([](bridge::Java<"android.content.Context"> base, int32_t theme) {
    return std::make_shared<ContextThemeWrapper>(base.value, theme);
  });
  c.method("getBaseContext", &ContextThemeWrapper::base);
  c.method("getThemeResId", &ContextThemeWrapper::theme);
});

// The support action bar of an activity.
class ActionBar : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "androidx.appcompat.app.ActionBar";
  // Of the state kept here, chrome() uses only showing and title. The subtitle, the home-as-up
  // switch and the elevation do not affect it.
  explicit ActionBar(Ref ctx) : context(std::move(ctx)) {}
  Ref context;
  bool showing = true;
  std::string title, subtitle;
  bool home_as_up = false;
  float elevation = 0;
};

const Declare<ActionBar> kActionBar("androidx.appcompat.app.ActionBar", [](auto& c) {
  c.method("isShowing", [](ActionBar& self) { return self.showing; });
  c.method("hide", [](ActionBar& self) { self.showing = false; });
  c.method("show", [](ActionBar& self) { self.showing = true; });
  c.method("getThemedContext", [](ActionBar& self) { return bridge::Java<"android.content.Context">{self.context}; });
  c.method("setTitle", [](ActionBar& self, bridge::CharSequence t) { self.title = t.text; });
  c.method("getTitle", [](ActionBar& self) { return bridge::CharSequence{self.title}; });
  c.method("setSubtitle", [](ActionBar& self, bridge::CharSequence t) { self.subtitle = t.text; });
  c.method("getSubtitle", [](ActionBar& self) { return bridge::CharSequence{self.subtitle}; });
  c.method("setDisplayHomeAsUpEnabled", [](ActionBar& self, bool b) { self.home_as_up = b; });
  c.method("setHomeButtonEnabled", [](ActionBar&, bool) {});
  c.method("setElevation", [](ActionBar& self, float e) { self.elevation = e; });
  c.method("getElevation", [](ActionBar& self) { return self.elevation; });
  c.method("getHeight", [](ActionBar&) { return static_cast<int32_t>(56 * device().density); });
});

}  // namespace

// Works out the bars from the window's flags, the decor's system UI flags and the activity. The
// status bar is settled first and on its own terms; the returns after it only skip the action bar,
// so a window without a title can still have a status bar.
WindowChrome Window::chrome() const {
  WindowChrome c;
  const DeviceConfig& d = device();
  // Rounds to the nearest pixel: at density 1.33, 24 dp is 31.92 and becomes 32, where a plain
  // cast would give 31.
  auto dp = [&](double v) { return static_cast<int32_t>(std::lround(v * d.density)); };
  // Only the visibility set on the decor view itself is read; the same flags on a view inside it
  // have no effect here.
  int32_t flags = attributes_->flags, ui = decor_->system_ui_visibility;
  // Either the window flag or the view flag is enough to hide the status bar. The fields then keep
  // their WindowChrome defaults.
  if ((flags & kFlagFullscreen) == 0 && (ui & kUiFullscreen) == 0) {
    c.status_bar_height = dp(24);
    c.status_bar_color = status_bar_color;
    c.content_under_status_bar = edge_to_edge || (ui & kUiLayoutFullscreen) != 0 ||
                                 (flags & (kFlagLayoutNoLimits | kFlagTranslucentStatus)) != 0;
    // A translucent status bar is a dark scrim over the content.
    if (flags & kFlagTranslucentStatus) c.status_bar_color = kTranslucentScrim;
  }
  auto* a = dynamic_cast<Activity*>(context_.get());
  // There is no action bar for a context that is not an activity, for a window that asked for no
  // title, or for a page host, which has an app bar on its own screen.
  if (a == nullptr || no_title || is_page_host(*a)) return c;
  // The object exists only once something has asked for it. Null therefore means an untouched bar,
  // which is shown, and only an explicit hide() removes it.
  auto* bar = static_cast<ActionBar*>(a->action_bar.get());
  if (bar && !bar->showing) return c;
  c.action_bar_height = dp(56);
  c.action_bar_color = kColorPrimary;
  c.title_size = static_cast<float>(20 * d.scaled_density);
  // The first text that is not empty wins: the bar's title, then the activity's, then the app's
  // label. Setting the bar's title to an empty string thus brings back the activity's title.
  c.title = bar && !bar->title.empty() ? bar->title : !a->title().empty() ? a->title() : app_label();
  return c;
}

WindowChrome DecorView::chrome() const { return window_ ? window_->chrome() : WindowChrome{}; }

// Decides by the simple class name alone, so the package does not matter. An activity without a
// Java class is not a page host.
bool is_page_host(const Activity& a) { return a.java_class() && a.java_class()->simple_name() == "TesselActivity"; }

void declare_context_theme_members(bridge::ClassDecl<Context>& c) {
  c.method("getTheme", [](Context&) { return app_theme(); });
  c.method("obtainStyledAttributes", [](Context&, IntArray attrs) {
    return bridge::make<TypedArray>(int_list(attrs.value));
  });
}

void declare_activity_window_members(bridge::ClassDecl<Activity>& c) {
  c.method("getWindow", [](Activity& self) { return window_of(self); });
  // The host context's screen size, in px.
  c.method("getWidth", [](Activity&) { return device().screen_width; });
  c.method("getHeight", [](Activity&) { return device().screen_height; });
  // Stored and read back only; the screen keeps its size, which resize_screen alone changes here.
  c.method("setRequestedOrientation", [](Activity& self, int32_t o) { self.requested_orientation = o; });
  c.method("getRequestedOrientation", [](Activity& self) { return self.requested_orientation; });
  // Makes the bar on first request and keeps it in the activity. Both getters use this, so they
  // return the same object, and chrome() sees what was set through either.
  auto bar = [](Activity& self) {
    if (!self.action_bar) self.action_bar = bridge::make<ActionBar>(self.shared_from_this());
    return std::static_pointer_cast<ActionBar>(self.action_bar);
  };
  c.method("getSupportActionBar", bar);
  c.method("getActionBar", bar);
}

namespace {

// The token of the one window views are attached to (through the decor view).
class WindowToken : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.os.Binder";
};

const Declare<> kIBinder("android.os.IBinder", [](auto& c) { c.interface_class(); });
const Declare<WindowToken> kBinder("android.os.Binder", [](auto& c) { c.implements("android.os.IBinder"); });

// The view's topmost ancestor (the view itself when it has no parent).
const View* root_of(const View& v) {
  const View* at = &v;
  for (;;) {
    // The parent link is weak, so a parent that no longer exists ends the walk just as a missing
    // one does, and so does a parent that is not a View.
    auto parent = std::dynamic_pointer_cast<View>(const_cast<View*>(at)->parent().lock());
    if (!parent) return at;
    at = parent.get();
  }
}

}  // namespace

// Attachment is not stored anywhere. It is worked out on each call by walking to the root and
// testing for a DecorView, so it is right as soon as a view is added or removed.
void declare_view_window_members(bridge::ClassDecl<View>& c) {
  // A view in the decor view's tree is attached to the window: it has the window's token.
  c.method("getWindowToken", [](View& v) -> bridge::Java<"android.os.IBinder"> {
    // One token serves all views, so tokens taken from two attached views compare equal. A view
    // outside a decor tree gets null.
    static const bridge::Ref token = bridge::make<WindowToken>();
    return {dynamic_cast<const DecorView*>(root_of(v)) ? token : nullptr};
  });
  if (device().sdk >= 19)
    c.method("isAttachedToWindow", [](View& v) { return dynamic_cast<const DecorView*>(root_of(v)) != nullptr; });
  const std::pair<const char*, int32_t> flags[] = {
      {"SYSTEM_UI_FLAG_VISIBLE", 0}, {"SYSTEM_UI_FLAG_LOW_PROFILE", 0x1},
      {"SYSTEM_UI_FLAG_HIDE_NAVIGATION", 0x2}, {"SYSTEM_UI_FLAG_FULLSCREEN", 0x4},
      {"SYSTEM_UI_FLAG_LIGHT_NAVIGATION_BAR", 0x10}, {"SYSTEM_UI_FLAG_LAYOUT_STABLE", 0x100},
      {"SYSTEM_UI_FLAG_LAYOUT_HIDE_NAVIGATION", 0x200}, {"SYSTEM_UI_FLAG_LAYOUT_FULLSCREEN", 0x400},
      {"SYSTEM_UI_FLAG_IMMERSIVE", 0x800}, {"SYSTEM_UI_FLAG_IMMERSIVE_STICKY", 0x1000},
      {"SYSTEM_UI_FLAG_LIGHT_STATUS_BAR", 0x2000}};
  for (const auto& [name, v] : flags) c.constant(name, Value(v));
  // Kept on each view separately; chrome() reads the decor view's value.
  c.method("setSystemUiVisibility", [](View& self, int32_t v) { self.system_ui_visibility = v; });
  c.method("getSystemUiVisibility", [](View& self) { return self.system_ui_visibility; });
  c.method("setOnApplyWindowInsetsListener",
           [](View& self, bridge::Java<"android.view.View$OnApplyWindowInsetsListener"> l) {
             // Clearing the flag matters when a compat listener was set earlier: left true, this
             // listener would be handed insets of the androidx class.
             self.apply_insets_listener = l.value;
             self.insets_listener_compat = false;
           });
  c.method("requestApplyInsets", [](View&) {});
  c.method("getResources", [](View&) { return app_resources(); });
}

// A new object on each call, so the caller gets the screen's size and orientation as they are now.
Ref current_configuration() { return bridge::make<Configuration>(); }

}  // namespace korvane::platform
