/*
 * Answers what scripts ask about the screen and about resource ids. Screen values start in
 * device(): a DisplayMetrics copies them when it is built, Resources keeps one such copy, and
 * Display reads them anew for each call. Resource names are resolved through the static fields of
 * registered R classes, and the declarations at the end fill the platform's own R classes with
 * their ids. One Resources and one WindowManager object serve the whole process.
 */
#include "platform/resources.hpp"

#include <cstdio>

#include "platform/device.hpp"
#include "platform/drawable.hpp"
#include "platform/matrix.hpp"
#include "platform/window.hpp"

namespace korvane::platform {

using bridge::Value;

// Takes a snapshot: the fields are copied once here and do not follow device() afterwards.
DisplayMetrics::DisplayMetrics() {
  const DeviceConfig& d = device();
  width_pixels = d.screen_width;
  height_pixels = d.screen_height;
  density = static_cast<float>(d.density);
  scaled_density = static_cast<float>(d.scaled_density);
  xdpi = static_cast<float>(d.xdpi);
  ydpi = static_cast<float>(d.xdpi);
  // Android counts 160 dots per inch as density 1, so a density of 2.75 gives 440. The cast drops
  // any fraction.
  density_dpi = static_cast<int32_t>(d.density * 160);
}

// Converts a value in the given unit to pixels. At density 3, 16 dip become 48. Points and
// millimetres go through inches, at 72 and 25.4 to the inch, so 36 pt at an xdpi of 420 is 210. An
// unknown unit gives 0.
float TypedValue::apply_dimension(int32_t unit, float value, const DisplayMetrics& m) {
  switch (unit) {
    case kComplexUnitPx: return value;
    case kComplexUnitDip: return value * m.density;
    case kComplexUnitSp: return value * m.scaled_density;
    case kComplexUnitPt: return value * m.xdpi * (1.0f / 72);
    case kComplexUnitIn: return value * m.xdpi;
    case kComplexUnitMm: return value * m.xdpi * (1.0f / 25.4f);
    default: return 0;
  }
}

// Built on the first call and then kept, so every caller holds the same object: a field changed by
// one is seen by the others, and later changes in device() do not reach it.
std::shared_ptr<DisplayMetrics> Resources::display_metrics() {
  if (!metrics_) metrics_ = bridge::make<DisplayMetrics>();
  return metrics_;
}

// Finds an id by name, in the full form "package:type/entry" or with the missing parts taken from
// the defaults. "android:id/text1" is split into android, id and text1, looked up as field text1
// of class android.R$id, and gives 0x01020014. A part written in the name wins over its default.
int32_t Resources::get_identifier(const std::string& name, const std::string& def_type,
                                  const std::string& def_package) const {
  std::string package = def_package, type = def_type, entry = name;
  // The package is cut off first, so that the search for the slash below sees just "type/entry".
  if (size_t colon = entry.find(':'); colon != std::string::npos) {
    package = entry.substr(0, colon);
    entry = entry.substr(colon + 1);
  }
  if (size_t slash = entry.find('/'); slash != std::string::npos) {
    type = entry.substr(0, slash);
    entry = entry.substr(slash + 1);
  }
  // Returns 0, Android's answer for a resource that was not found, when any part is still empty
  // after the defaults.
  if (package.empty() || type.empty() || entry.empty()) return 0;
  const bridge::Class* r = bridge::ClassRegistry::find(package + ".R$" + type);
  const Value* v = r ? r->static_field(entry) : nullptr;
  // An unregistered class, an unknown field and a field that is not an integer all end in 0 as
  // well, so callers have one value to test for.
  return v && v->kind() == Value::Kind::kInteger ? static_cast<int32_t>(v->as_integer()) : 0;
}

// Has no string table to look in, so it throws NotFoundException whatever the id. Scripts that
// call getString must be ready to catch it.
std::string Resources::get_string(int32_t id) const {
  char hex[16];
  // %x expects an unsigned value, hence the cast; eight hex digits and the terminator fit the
  // buffer. Id 0x7f010001 gives "String resource ID #0x7f010001".
  std::snprintf(hex, sizeof hex, "%x", static_cast<uint32_t>(id));
  bridge::throw_java("android.content.res.Resources$NotFoundException",
                     std::string("String resource ID #0x") + hex);
}

// Shared by the whole process, and with it the metrics object that display_metrics keeps.
std::shared_ptr<Resources> app_resources() {
  static std::shared_ptr<Resources> r = bridge::make<Resources>();
  return r;
}

int32_t Display::width() const { return device().screen_width; }
int32_t Display::height() const { return device().screen_height; }

// Fills the caller's object in place from a fresh snapshot, so it shows device() as it is now,
// unlike the copy Resources keeps. A field added to DisplayMetrics has to be added here too.
void Display::get_metrics(DisplayMetrics& out) const {
  DisplayMetrics now;
  out.width_pixels = now.width_pixels;
  out.height_pixels = now.height_pixels;
  out.density = now.density;
  out.scaled_density = now.scaled_density;
  out.xdpi = now.xdpi;
  out.ydpi = now.ydpi;
  out.density_dpi = now.density_dpi;
}

// Kept after the first call, so repeated calls return the same Display object.
std::shared_ptr<Display> WindowManager::default_display() {
  if (!display_) display_ = bridge::make<Display>();
  return display_;
}

std::shared_ptr<WindowManager> window_manager() {
  static std::shared_ptr<WindowManager> wm = bridge::make<WindowManager>();
  return wm;
}

namespace {

using bridge::Declare;

// The constructor open to scripts runs the C++ one, so a new object already holds the screen's
// values before getMetrics is called on it.
const Declare<DisplayMetrics> kDisplayMetrics("android.util.DisplayMetrics", [](auto& c) {
  c.template constructor<>();
  c.field("widthPixels", &DisplayMetrics::width_pixels);
  c.field("heightPixels", &DisplayMetrics::height_pixels);
  c.field("density", &DisplayMetrics::density);
  c.field("scaledDensity", &DisplayMetrics::scaled_density);
  c.field("xdpi", &DisplayMetrics::xdpi);
  c.field("ydpi", &DisplayMetrics::ydpi);
  c.field("densityDpi", &DisplayMetrics::density_dpi);
});

// Joins two C++ types under one Java name: the instance fields belong to TypedValueObject, while
// the units and the conversion come from TypedValue.
const Declare<TypedValueObject> kTypedValue("android.util.TypedValue", [](auto& c) {
  c.template constructor<>();
  c.field("type", &TypedValueObject::type);
  c.field("data", &TypedValueObject::data);
  c.field("resourceId", &TypedValueObject::resource_id);
  c.field("assetCookie", &TypedValueObject::asset_cookie);
  c.field("changingConfigurations", &TypedValueObject::changing_configurations);
  c.field("density", &TypedValueObject::density);
  const std::pair<const char*, int32_t> types[] = {
      {"TYPE_NULL", 0},      {"TYPE_REFERENCE", 1},  {"TYPE_ATTRIBUTE", 2},     {"TYPE_STRING", 3},
      {"TYPE_FLOAT", 4},     {"TYPE_DIMENSION", 5},  {"TYPE_FRACTION", 6},      {"TYPE_INT_DEC", 16},
      {"TYPE_INT_HEX", 17},  {"TYPE_INT_BOOLEAN", 18}, {"TYPE_INT_COLOR_ARGB8", 28}, {"TYPE_INT_COLOR_RGB8", 29}};
  for (const auto& [name, v] : types) c.constant(name, Value(v));
  c.constant("COMPLEX_UNIT_PX", Value(TypedValue::kComplexUnitPx));
  c.constant("COMPLEX_UNIT_DIP", Value(TypedValue::kComplexUnitDip));
  c.constant("COMPLEX_UNIT_SP", Value(TypedValue::kComplexUnitSp));
  c.constant("COMPLEX_UNIT_PT", Value(TypedValue::kComplexUnitPt));
  c.constant("COMPLEX_UNIT_IN", Value(TypedValue::kComplexUnitIn));
  c.constant("COMPLEX_UNIT_MM", Value(TypedValue::kComplexUnitMm));
  c.static_method("applyDimension", [](int32_t unit, float value, std::shared_ptr<DisplayMetrics> m) {
    // apply_dimension takes a reference, so null has to be turned into a Java exception before the
    // pointer is dereferenced.
    if (!m) bridge::throw_java("java.lang.NullPointerException", "metrics is null");
    return TypedValue::apply_dimension(unit, value, *m);
  });
});

const Declare<Resources> kResources("android.content.res.Resources", [](auto& c) {
  c.method("getDisplayMetrics", &Resources::display_metrics);
  c.method("getIdentifier", &Resources::get_identifier);
  c.method("getString", &Resources::get_string);
  c.method("getConfiguration", [](Resources&) {
    return bridge::Java<"android.content.res.Configuration", Ref>{current_configuration()};
  });
  c.method("getDrawable", [](Resources&, int32_t id) { return drawable_for_id(id); });
  // The theme is accepted for the sake of the signature and ignored; both overloads return what
  // drawable_for_id gives for the id.
  c.method("getDrawable", [](Resources&, int32_t id, bridge::Java<"android.content.res.Resources$Theme">) {
    return drawable_for_id(id);
  });
});

// The real and the plain variants give the same numbers, as no space is taken off for system bars.
const Declare<Display> kDisplay("android.view.Display", [](auto& c) {
  c.method("getWidth", &Display::width);
  c.method("getHeight", &Display::height);
  c.method("getMetrics", [](Display& self, std::shared_ptr<DisplayMetrics> m) {
    // A null argument is ignored here and in getRealMetrics, whereas getSize and getRealSize throw
    // for it.
    if (m) self.get_metrics(*m);
  });
  c.method("getRealMetrics", [](Display& self, std::shared_ptr<DisplayMetrics> m) {
    if (m) self.get_metrics(*m);
  });
  c.method("getSize", [](Display& self, std::shared_ptr<Point> p) {
    if (!p) bridge::throw_java("java.lang.NullPointerException", "outSize is null");
    p->x = self.width(), p->y = self.height();
  });
  c.method("getRealSize", [](Display& self, std::shared_ptr<Point> p) {
    if (!p) bridge::throw_java("java.lang.NullPointerException", "outSize is null");
    p->x = self.width(), p->y = self.height();
  });
  c.method("getRotation", [](Display&) { return int32_t{0}; });  // Surface.ROTATION_0
});

// The interface is the type scripts name; the object they get is of WindowManagerImpl, declared
// below, which supplies the method.
const Declare<> kWindowManagerIface("android.view.WindowManager", [](auto& c) {
  c.interface_class();
  c.add_abstract("getDefaultDisplay", {}, "android.view.Display");
});

const Declare<WindowManager> kWindowManager("android.view.WindowManagerImpl", [](auto& c) {
  c.implements("android.view.WindowManager");
  c.method("getDefaultDisplay", &WindowManager::default_display);
});

// The platform's resource ids (the values the platform assigns them).
const Declare<> kR("android.R", [](auto&) {});

// These constants also serve get_identifier: the name "textColor" with type "attr" and package
// "android" gives 0x01010098. A name not listed here gives 0.
const Declare<> kRAttr("android.R$attr", [](auto& c) {
  const std::pair<const char*, int32_t> attrs[] = {
      {"textAppearance", 0x01010034},
      {"textColorPrimary", 0x01010036},
      {"textColorSecondary", 0x01010038},
      {"textAppearanceLarge", 0x01010040},
      {"textAppearanceMedium", 0x01010041},
      {"textAppearanceSmall", 0x01010042},
      {"buttonStyle", 0x01010048},
      {"editTextStyle", 0x0101006e},
      {"progressBarStyle", 0x01010077},
      {"progressBarStyleHorizontal", 0x01010078},
      {"textViewStyle", 0x01010084},
      {"textSize", 0x01010095},
      {"textColor", 0x01010098},
      {"id", 0x010100d0},
      {"background", 0x010100d4},
      {"layout_width", 0x010100f4},
      {"layout_height", 0x010100f5},
      {"text", 0x0101014f},
      {"listDivider", 0x01010214},
      {"actionBarSize", 0x010102eb},
      {"selectableItemBackground", 0x0101030e},
      {"borderlessButtonStyle", 0x0101032b},
      {"colorPrimary", 0x01010433},
      {"colorPrimaryDark", 0x01010434},
      {"colorAccent", 0x01010435},
      {"selectableItemBackgroundBorderless", 0x0101045c},
      {"state_focused", 0x0101009c},
      {"state_window_focused", 0x0101009d},
      {"state_enabled", 0x0101009e},
      {"state_checkable", 0x0101009f},
      {"state_checked", 0x010100a0},
      {"state_selected", 0x010100a1},
      {"state_pressed", 0x010100a7},
      {"buttonBarButtonStyle", 0x0101032f},
  };
  for (const auto& [name, id] : attrs) c.constant(name, Value(id));
});

const Declare<> kRLayout("android.R$layout", [](auto& c) {
  c.constant("simple_list_item_1", Value(int32_t{0x01090003}));
  c.constant("simple_list_item_2", Value(int32_t{0x01090004}));
  c.constant("simple_spinner_item", Value(int32_t{0x01090008}));
  c.constant("simple_spinner_dropdown_item", Value(int32_t{0x01090009}));
});

// Layout code and get_identifier see these as ordinary integers, so the values must stay equal to
// Android's for scripts that write the number directly.
const Declare<> kRId("android.R$id", [](auto& c) {
  c.constant("content", Value(int32_t{0x01020002}));
  c.constant("text1", Value(int32_t{0x01020014}));
  c.constant("text2", Value(int32_t{0x01020015}));
  c.constant("mask", Value(int32_t{0x0102002e}));
});

const Declare<> kRAnim("android.R$anim", [](auto& c) {
  c.constant("fade_in", Value(int32_t{0x010a0000}));
  c.constant("fade_out", Value(int32_t{0x010a0001}));
  c.constant("slide_in_left", Value(int32_t{0x010a0002}));
  c.constant("slide_out_right", Value(int32_t{0x010a0003}));
});

// The Material library's resource class; its attributes are the theme's (window.cpp).
const Declare<> kMaterialR("com.google.android.material.R", [](auto&) {});

// The environment app's own resource classes.
const Declare<> kAppR("com.android.korvane.R", [](auto&) {});
// Holds no fields of its own. get_identifier searches nested classes such as R$string, so this
// entry alone does not make any name resolve.
const Declare<> kCoreR("com.android.korvane.core.R", [](auto&) {});

// Found by get_identifier in the same way: "android:color/black" gives 0x0106000c.
const Declare<> kRColor("android.R$color", [](auto& c) {
  c.constant("white", Value(int32_t{0x0106000b}));
  c.constant("black", Value(int32_t{0x0106000c}));
  c.constant("transparent", Value(int32_t{0x0106000d}));
});

}  // namespace
}  // namespace korvane::platform
