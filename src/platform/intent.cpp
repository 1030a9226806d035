/*
 * Splits URI text, keeps named values in bundles and builds intents, then exposes them as Java
 * classes through the Declare objects below. A Uri is just its text: split() finds the parts anew
 * for each question, so there are no cached offsets to keep in step. An Intent makes its extras
 * Bundle on the first write, and setters such as setData return the intent itself so that calls
 * chain. Platform constants are filtered by device().sdk while a declaration runs, so the level
 * has to be known by then. The share builder fills one intent, and startChooser appends a chooser
 * for it to records().
 */
#include "platform/intent.hpp"

#include <cstdio>

#include "bridge/array.hpp"
#include "bridge/invoke.hpp"
#include "platform/content.hpp"
#include "platform/device.hpp"
#include "platform/java_io_file.hpp"
#include "platform/records.hpp"

namespace korvane::platform {

// ---------------------------------------------------------------- Uri

Uri::Uri(std::string text) : text_(std::move(text)) {}

Uri::Parts Uri::split() const {
  Parts p;
  const std::string& s = text_;
  size_t colon = s.find(':');
  size_t stop = s.find_first_of("/?#");
  // A colon ends a scheme only when it comes before any '/', '?' or '#' and has text in front of
  // it. "a/b:c" and ":x" therefore have no scheme.
  if (colon != std::string::npos && (stop == std::string::npos || colon < stop) && colon > 0) p.scheme_end = colon;
  size_t at = p.scheme_end == std::string::npos ? 0 : p.scheme_end + 1;
  // The fragment is located first because it runs to the end of the text and limits the other
  // parts.
  p.fragment_begin = s.find('#', at);
  size_t end = p.fragment_begin == std::string::npos ? s.size() : p.fragment_begin;
  if (s.compare(at, 2, "//") == 0) {
    p.auth_begin = at + 2;
    p.auth_end = s.find_first_of("/?#", p.auth_begin);
    if (p.auth_end == std::string::npos || p.auth_end > end) p.auth_end = end;
    at = p.auth_end;
  }
  p.query_begin = s.find('?', at);
  // A '?' behind the '#' belongs to the fragment: "a#b?c" has no query.
  if (p.query_begin != std::string::npos && p.query_begin > end) p.query_begin = std::string::npos;
  p.path_begin = at;
  p.path_end = p.query_begin == std::string::npos ? end : p.query_begin;
  return p;
}

// An empty result means that there is no scheme, since split() accepts none without at least one
// character.
std::string Uri::scheme() const {
  Parts p = split();
  return p.scheme_end == std::string::npos ? "" : text_.substr(0, p.scheme_end);
}

std::string Uri::authority() const {
  Parts p = split();
  return p.auth_begin == std::string::npos ? "" : text_.substr(p.auth_begin, p.auth_end - p.auth_begin);
}

// The text is returned as written, with percent escapes left in place. For an opaque URI such as
// "mailto:x" this yields "x", which is why getPath asks opaque() first.
std::string Uri::path() const {
  Parts p = split();
  return text_.substr(p.path_begin, p.path_end - p.path_begin);
}

std::string Uri::query() const {
  Parts p = split();
  if (p.query_begin == std::string::npos) return "";
  // The query stops before the '#' when there is one, otherwise at the end of the text. The
  // subtraction leaves out the '?': in "a?b#c" it takes one character from offset 2.
  size_t end = p.fragment_begin == std::string::npos ? text_.size() : p.fragment_begin;
  return text_.substr(p.query_begin + 1, end - p.query_begin - 1);
}

std::string Uri::fragment() const {
  Parts p = split();
  return p.fragment_begin == std::string::npos ? "" : text_.substr(p.fragment_begin + 1);
}

// Opaque means a scheme not followed by '/': "mailto:x" and a bare "mailto:" are, "file:/a" is
// not, and text without a scheme never is. The length test comes first so that the index stays
// within the text.
bool Uri::opaque() const {
  Parts p = split();
  return p.scheme_end != std::string::npos && (p.scheme_end + 1 >= text_.size() || text_[p.scheme_end + 1] != '/');
}

bool Uri::equals(const bridge::Object& o) const {
  auto* u = dynamic_cast<const Uri*>(&o);
  return u != nullptr && u->text_ == text_;
}

// The formula of Java's String.hashCode, taken over bytes, so it agrees with Java for ASCII text:
// "ab" gives 31 * 97 + 98 = 3105. The sum is unsigned because overflow is expected and has to
// wrap.
int32_t Uri::hash_code() const {
  uint32_t h = 0;
  for (unsigned char ch : text_) h = 31 * h + ch;
  return static_cast<int32_t>(h);
}

std::shared_ptr<Uri> make_uri(std::string text) { return bridge::make<Uri>(std::move(text)); }

// ---------------------------------------------------------------- Bundle, ComponentName

Value Bundle::get(const std::string& key) const {
  // A linear search, in the order the keys were added. A missing key and a key stored with null
  // both come back as null; contains() tells them apart.
  for (const auto& [k, v] : entries_)
    if (k == key) return v;
  return Value();
}

bool Bundle::contains(const std::string& key) const {
  for (const auto& e : entries_)
    if (e.first == key) return true;
  return false;
}

// Keeps keys unique: a known key gets the new value in its old place, a new one goes to the end.
// The other methods rely on this, since get() stops at the first match and keySet lists the
// entries as they are.
void Bundle::put(const std::string& key, Value v) {
  for (auto& [k, old] : entries_)
    if (k == key) {
      old = std::move(v);
      return;
    }
  entries_.emplace_back(key, std::move(v));
}

// Removing a key that is not there changes nothing.
void Bundle::remove(const std::string& key) {
  std::erase_if(entries_, [&](const auto& e) { return e.first == key; });
}

std::string Bundle::to_string() const {
  std::string out = "Bundle[{";
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (i) out += ", ";
    const Value& v = entries_[i].second;
    // Null is written out here and not passed to the string conversion. An empty bundle prints as
    // "Bundle[{}]".
    out += entries_[i].first + "=" + (v.is_null() ? "null" : bridge::Conv<std::string>::from(v));
  }
  return out + "}]";
}

bool ComponentName::equals(const bridge::Object& o) const {
  auto* c = dynamic_cast<const ComponentName*>(&o);
  return c != nullptr && c->package_ == package_ && c->class_ == class_;
}

// ---------------------------------------------------------------- Intent

Bundle& Intent::extras() {
  // Made on the first call, so this accessor is for writers. Readers test extras_ themselves;
  // going through here would give an intent an empty bundle just because someone looked.
  if (!extras_) extras_ = bridge::make<Bundle>();
  return *extras_;
}

// Lists the parts that are set, in a fixed order, each led by a space. An intent with just an
// action and one flag prints as "Intent { act=android.intent.action.VIEW flg=0x10000000 }".
std::string Intent::to_string() const {
  std::string out = "Intent {";
  if (!action_.is_null()) out += " act=" + action_.as_string();
  if (!categories_.empty()) {
    out += " cat=[";
    bool first = true;
    for (const std::string& c : categories_) {
      out += (first ? "" : ",") + c;
      first = false;
    }
    out += "]";
  }
  if (!data_.is_null()) out += " dat=" + data_.as_object()->to_string();
  if (!type_.is_null()) out += " typ=" + type_.as_string();
  if (flags_ != 0) {
    char buf[16];
    // The cast prints a negative value as its 32-bit pattern. The longest text, "0x" with 8 digits
    // and the terminator, takes 11 of the 16 bytes.
    std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(flags_));
    out += std::string(" flg=") + buf;
  }
  if (!package_.is_null()) out += " pkg=" + package_.as_string();
  if (component_) out += " cmp=" + component_->flatten();
  // The extras are mentioned but not listed, and a bundle that has been emptied counts as none.
  if (extras_ && extras_->size() > 0) out += " (has extras)";
  return out + " }";
}

std::shared_ptr<Intent> make_intent(const std::string& action) { return bridge::make<Intent>(action); }

// Wraps target as an extra of a new CHOOSER intent; the target itself is not changed. Without a
// title the key is left out altogether, so hasExtra is false for it instead of finding a null.
std::shared_ptr<Intent> create_chooser(const std::shared_ptr<Intent>& target, const Value& title) {
  auto chooser = make_intent("android.intent.action.CHOOSER");
  chooser->extras().put("android.intent.extra.INTENT", Value(target));
  if (!title.is_null()) chooser->extras().put("android.intent.extra.TITLE", title);
  return chooser;
}

namespace {

using bridge::Declare;
using IntentRef = std::shared_ptr<Intent>;
using UriRef = std::shared_ptr<Uri>;
using BundleRef = std::shared_ptr<Bundle>;
using StringArray = bridge::Java<"java.lang.String[]", Value>;

// Gives setters the owning reference to return to Java. shared_from_this requires that the intent
// is already held by a shared_ptr, as one from bridge::make or make_intent is.
IntentRef self_ref(Intent& i) { return std::static_pointer_cast<Intent>(i.shared_from_this()); }

// Takes a class object's own name, and otherwise converts the value to a string. A value without
// an object gives a null pointer to the cast and so reaches the conversion too.
std::string class_name_of(const Value& cls) {
  if (auto* c = dynamic_cast<bridge::ClassObject*>(cls.object_or_null().get())) return c->value()->name();
  return bridge::Conv<std::string>::from(cls);
}

// A constant of the platform and the level it came with: below that level it is missing.
struct Constant {
  const char* name;
  const char* value;
  // Compared as sdk >= since: at level 18 a row with 18 is declared and one with 19 is not.
  int since;
};

// The chooser and share code below and above write some of these extra keys as literals, so a
// changed text here has to be changed there as well, or readers using the constant miss the value.
constexpr Constant kIntentTexts[] = {
    {"ACTION_MAIN", "android.intent.action.MAIN", 1},
    {"ACTION_VIEW", "android.intent.action.VIEW", 1},
    {"ACTION_EDIT", "android.intent.action.EDIT", 1},
    {"ACTION_PICK", "android.intent.action.PICK", 1},
    {"ACTION_CHOOSER", "android.intent.action.CHOOSER", 1},
    {"ACTION_GET_CONTENT", "android.intent.action.GET_CONTENT", 1},
    {"ACTION_DIAL", "android.intent.action.DIAL", 1},
    {"ACTION_CALL", "android.intent.action.CALL", 1},
    {"ACTION_SEND", "android.intent.action.SEND", 1},
    {"ACTION_SENDTO", "android.intent.action.SENDTO", 1},
    {"ACTION_SEND_MULTIPLE", "android.intent.action.SEND_MULTIPLE", 1},
    {"ACTION_DELETE", "android.intent.action.DELETE", 1},
    {"ACTION_INSTALL_PACKAGE", "android.intent.action.INSTALL_PACKAGE", 14},
    {"ACTION_UNINSTALL_PACKAGE", "android.intent.action.UNINSTALL_PACKAGE", 14},
    {"ACTION_WEB_SEARCH", "android.intent.action.WEB_SEARCH", 1},
    {"ACTION_OPEN_DOCUMENT", "android.intent.action.OPEN_DOCUMENT", 19},
    {"ACTION_CREATE_DOCUMENT", "android.intent.action.CREATE_DOCUMENT", 19},
    {"ACTION_OPEN_DOCUMENT_TREE", "android.intent.action.OPEN_DOCUMENT_TREE", 21},
    {"ACTION_MEDIA_SCANNER_SCAN_FILE", "android.intent.action.MEDIA_SCANNER_SCAN_FILE", 1},
    {"ACTION_BOOT_COMPLETED", "android.intent.action.BOOT_COMPLETED", 1},
    {"ACTION_BATTERY_CHANGED", "android.intent.action.BATTERY_CHANGED", 1},
    {"ACTION_SCREEN_ON", "android.intent.action.SCREEN_ON", 1},
    {"ACTION_SCREEN_OFF", "android.intent.action.SCREEN_OFF", 1},
    {"ACTION_PACKAGE_ADDED", "android.intent.action.PACKAGE_ADDED", 1},
    {"ACTION_PACKAGE_REMOVED", "android.intent.action.PACKAGE_REMOVED", 1},
    {"EXTRA_TEXT", "android.intent.extra.TEXT", 1},
    {"EXTRA_HTML_TEXT", "android.intent.extra.HTML_TEXT", 16},
    {"EXTRA_SUBJECT", "android.intent.extra.SUBJECT", 1},
    {"EXTRA_EMAIL", "android.intent.extra.EMAIL", 1},
    {"EXTRA_CC", "android.intent.extra.CC", 1},
    {"EXTRA_BCC", "android.intent.extra.BCC", 1},
    {"EXTRA_STREAM", "android.intent.extra.STREAM", 1},
    {"EXTRA_TITLE", "android.intent.extra.TITLE", 1},
    {"EXTRA_INTENT", "android.intent.extra.INTENT", 1},
    {"EXTRA_MIME_TYPES", "android.intent.extra.MIME_TYPES", 19},
    {"EXTRA_ALLOW_MULTIPLE", "android.intent.extra.ALLOW_MULTIPLE", 18},
    {"EXTRA_LOCAL_ONLY", "android.intent.extra.LOCAL_ONLY", 11},
    {"EXTRA_PHONE_NUMBER", "android.intent.extra.PHONE_NUMBER", 1},
    {"CATEGORY_DEFAULT", "android.intent.category.DEFAULT", 1},
    {"CATEGORY_LAUNCHER", "android.intent.category.LAUNCHER", 1},
    {"CATEGORY_BROWSABLE", "android.intent.category.BROWSABLE", 1},
    {"CATEGORY_HOME", "android.intent.category.HOME", 1},
    {"CATEGORY_OPENABLE", "android.intent.category.OPENABLE", 1},
};

struct Flag {
  const char* name;
  int32_t value;
  int since;
};

// FLAG_ACTIVITY_NEW_DOCUMENT and FLAG_ACTIVITY_CLEAR_WHEN_TASK_RESET share the bit 0x00080000.
// Below level 21 just the second name exists; from 21 on both do, and setting either sets the same
// bit.
constexpr Flag kIntentFlags[] = {
    {"FLAG_GRANT_READ_URI_PERMISSION", 0x00000001, 1},
    {"FLAG_GRANT_WRITE_URI_PERMISSION", 0x00000002, 1},
    {"FLAG_INCLUDE_STOPPED_PACKAGES", 0x00000020, 12},
    {"FLAG_ACTIVITY_CLEAR_TASK", 0x00008000, 11},
    {"FLAG_ACTIVITY_NO_ANIMATION", 0x00010000, 1},
    {"FLAG_ACTIVITY_REORDER_TO_FRONT", 0x00020000, 1},
    {"FLAG_ACTIVITY_NEW_DOCUMENT", 0x00080000, 21},
    {"FLAG_ACTIVITY_CLEAR_WHEN_TASK_RESET", 0x00080000, 1},
    {"FLAG_ACTIVITY_EXCLUDE_FROM_RECENTS", 0x00800000, 1},
    {"FLAG_ACTIVITY_CLEAR_TOP", 0x04000000, 1},
    {"FLAG_ACTIVITY_MULTIPLE_TASK", 0x08000000, 1},
    {"FLAG_ACTIVITY_NEW_TASK", 0x10000000, 1},
    {"FLAG_ACTIVITY_SINGLE_TOP", 0x20000000, 1},
    {"FLAG_ACTIVITY_NO_HISTORY", 0x40000000, 1},
};

// getStringExtra and the other extras that are null when absent.
void object_extra(bridge::ClassDecl<Intent>& c, const char* name) {
  // Reads extras_ directly, so asking an intent without extras gives null and creates no bundle.
  // The value is handed over as stored.
  c.method(name, [](Intent& i, std::string key) { return i.extras_ ? i.extras_->get(key) : Value(); });
}

// getIntExtra and the other extras with a default.
template <typename D>
void default_extra(bridge::ClassDecl<Intent>& c, const char* name) {
  // D fixes the type of the default argument and with it the Java signature. The default is
  // returned for a missing name and for a stored null alike; it is turned into a Value so that
  // both branches have one type.
  c.method(name, [](Intent& i, std::string key, D def) -> Value {
    Value v = i.extras_ ? i.extras_->get(key) : Value();
    return v.is_null() ? bridge::Conv<D>::to(def) : v;
  });
}

const Declare<Intent> kIntent("android.content.Intent", [](auto& c) {
  c.implements("android.os.Parcelable");
  for (const Constant& k : kIntentTexts)
    if (device().sdk >= k.since) c.constant(k.name, Value(k.value));
  for (const Flag& f : kIntentFlags)
    if (device().sdk >= f.since) c.constant(f.name, Value(static_cast<int64_t>(f.value)));
  c.template constructor<>();
  c.template constructor<std::string>();
  c.constructor([](std::string action, UriRef uri) {
    auto i = make_intent(action);
    i->data_ = Value(uri);
    return i;
  });
  c.constructor([](bridge::Java<"android.content.Context"> ctx, bridge::Java<"java.lang.Class", Value> cls) {
    auto i = bridge::make<Intent>();
    // A null or foreign context leaves the cast null, and the component then gets an empty package
    // name instead of failing.
    auto* context = dynamic_cast<Context*>(ctx.value.get());
    i->component_ = bridge::make<ComponentName>(context ? context->package_name() : "", class_name_of(cls.value));
    return i;
  });
  // Copies the fields one by one; a null source gives an empty intent. The extras are put into a
  // bundle of the copy's own, so adding or removing a name on one intent does not show on the
  // other. A new field of Intent has to be added here too.
  c.constructor([](IntentRef o) {
    auto i = bridge::make<Intent>();
    if (!o) return i;
    i->action_ = o->action_;
    i->data_ = o->data_;
    i->type_ = o->type_;
    i->package_ = o->package_;
    i->flags_ = o->flags_;
    i->categories_ = o->categories_;
    i->component_ = o->component_;
    if (o->extras_) for (const auto& [k, v] : o->extras_->entries()) i->extras().put(k, v);
    return i;
  });
  c.static_method("createChooser", [](IntentRef target, bridge::Java<"java.lang.CharSequence", Value> title) {
    return create_chooser(target, title.value);
  });
  c.method("setAction", [](Intent& i, bridge::Java<"java.lang.String", Value> a) { i.action_ = a.value; return self_ref(i); });
  c.method("getAction", [](Intent& i) { return i.action_; });
  c.method("setData", [](Intent& i, UriRef u) { i.data_ = Value(u); i.type_ = Value(); return self_ref(i); });
  c.method("getData", [](Intent& i) { return i.data_; });
  c.method("getDataString", [](Intent& i) { return i.data_.is_null() ? Value() : Value(i.data_.as_object()->to_string()); });
  // The cast covers missing data, and a URI without a scheme, such as "/a", gives null and not an
  // empty string.
  c.method("getScheme", [](Intent& i) -> Value {
    auto* u = dynamic_cast<Uri*>(i.data_.object_or_null().get());
    return u && !u->scheme().empty() ? Value(u->scheme()) : Value();
  });
  c.method("setType", [](Intent& i, bridge::Java<"java.lang.String", Value> t) { i.type_ = t.value; i.data_ = Value(); return self_ref(i); });
  c.method("getType", [](Intent& i) { return i.type_; });
  // Data and type exclude each other when set singly: setData clears the type and setType clears
  // the data. A caller that needs both has to use this method, since calling the two in turn keeps
  // just the later one.
  c.method("setDataAndType", [](Intent& i, UriRef u, bridge::Java<"java.lang.String", Value> t) {
    i.data_ = Value(u);
    i.type_ = t.value;
    return self_ref(i);
  });
  c.method("setFlags", [](Intent& i, int32_t f) { i.flags_ = f; return self_ref(i); });
  // Adds bits to those already set, where setFlags replaces them: 0x1 followed by
  // addFlags(0x10000000) gives 0x10000001.
  c.method("addFlags", [](Intent& i, int32_t f) { i.flags_ |= f; return self_ref(i); });
  c.method("getFlags", [](Intent& i) { return i.flags_; });
  c.method("addCategory", [](Intent& i, std::string cat) { i.categories_.insert(cat); return self_ref(i); });
  c.method("removeCategory", [](Intent& i, std::string cat) { i.categories_.erase(cat); });
  c.method("hasCategory", [](Intent& i, std::string cat) { return i.categories_.count(cat) != 0; });
  c.method("setPackage", [](Intent& i, bridge::Java<"java.lang.String", Value> p) { i.package_ = p.value; return self_ref(i); });
  c.method("getPackage", [](Intent& i) { return i.package_; });
  c.method("setComponent", [](Intent& i, std::shared_ptr<ComponentName> cn) { i.component_ = cn; return self_ref(i); });
  c.method("getComponent", [](Intent& i) { return i.component_; });
  c.method("setClassName", [](Intent& i, std::string pkg, std::string cls) {
    i.component_ = bridge::make<ComponentName>(pkg, cls);
    return self_ref(i);
  });
  c.method("setClassName", [](Intent& i, bridge::Java<"android.content.Context"> ctx, std::string cls) {
    auto* context = dynamic_cast<Context*>(ctx.value.get());
    i.component_ = bridge::make<ComponentName>(context ? context->package_name() : "", cls);
    return self_ref(i);
  });
  c.method("setClass", [](Intent& i, bridge::Java<"android.content.Context"> ctx, bridge::Java<"java.lang.Class", Value> cls) {
    auto* context = dynamic_cast<Context*>(ctx.value.get());
    i.component_ = bridge::make<ComponentName>(context ? context->package_name() : "", class_name_of(cls.value));
    return self_ref(i);
  });
  // putExtra: one value per name; an array argument stays a Java array.
  c.method("putExtra", [](Intent& i, std::string key, StringArray v) { i.extras().put(key, v.value); return self_ref(i); });
  c.method("putExtra", [](Intent& i, std::string key, Value v) { i.extras().put(key, v); return self_ref(i); });
  // Merges into the extras already there: a name in both takes the value from b, and the others
  // stay. A null bundle leaves the intent as it is.
  c.method("putExtras", [](Intent& i, BundleRef b) {
    if (b) for (const auto& [k, v] : b->entries()) i.extras().put(k, v);
    return self_ref(i);
  });
  // Goes through extras_ and not extras(), so removing from an intent without extras does not
  // create a bundle.
  c.method("removeExtra", [](Intent& i, std::string key) { if (i.extras_) i.extras_->remove(key); });
  c.method("hasExtra", [](Intent& i, std::string key) { return i.extras_ && i.extras_->contains(key); });
  // Returns a new bundle, so putting or removing names in it does not reach the intent; putExtras
  // brings changes back. The result is null when no extras were ever made, but an empty bundle
  // when they were all removed.
  c.method("getExtras", [](Intent& i) -> BundleRef {
    if (!i.extras_) return nullptr;
    auto copy = bridge::make<Bundle>();
    for (const auto& [k, v] : i.extras_->entries()) copy->put(k, v);
    return copy;
  });
  for (const char* name : {"getStringExtra", "getCharSequenceExtra", "getStringArrayExtra", "getBundleExtra",
                           "getParcelableExtra", "getSerializableExtra", "getParcelableArrayListExtra",
                           "getStringArrayListExtra", "getCharSequenceArrayExtra", "getIntArrayExtra"})
    object_extra(c, name);
  default_extra<int32_t>(c, "getIntExtra");
  default_extra<int64_t>(c, "getLongExtra");
  default_extra<bool>(c, "getBooleanExtra");
  default_extra<double>(c, "getDoubleExtra");
  default_extra<float>(c, "getFloatExtra");
  c.method("toString", [](Intent& i) { return i.to_string(); });
});

// The texts cannot be derived from the names: ACTION_MANAGE_OVERLAY_PERMISSION has an extra
// "action." in its text, and EXTRA_APP_PACKAGE belongs to android.provider.
constexpr Constant kSettingsTexts[] = {
    {"ACTION_SETTINGS", "android.settings.SETTINGS", 1},
    {"ACTION_WIFI_SETTINGS", "android.settings.WIFI_SETTINGS", 1},
    {"ACTION_WIRELESS_SETTINGS", "android.settings.WIRELESS_SETTINGS", 1},
    {"ACTION_LOCATION_SOURCE_SETTINGS", "android.settings.LOCATION_SOURCE_SETTINGS", 1},
    {"ACTION_DISPLAY_SETTINGS", "android.settings.DISPLAY_SETTINGS", 1},
    {"ACTION_DATE_SETTINGS", "android.settings.DATE_SETTINGS", 1},
    {"ACTION_SOUND_SETTINGS", "android.settings.SOUND_SETTINGS", 1},
    {"ACTION_MANAGE_APPLICATIONS_SETTINGS", "android.settings.MANAGE_APPLICATIONS_SETTINGS", 3},
    {"ACTION_ACCESSIBILITY_SETTINGS", "android.settings.ACCESSIBILITY_SETTINGS", 4},
    {"ACTION_APPLICATION_DETAILS_SETTINGS", "android.settings.APPLICATION_DETAILS_SETTINGS", 9},
    {"ACTION_MANAGE_OVERLAY_PERMISSION", "android.settings.action.MANAGE_OVERLAY_PERMISSION", 23},
    {"ACTION_REQUEST_IGNORE_BATTERY_OPTIMIZATIONS", "android.settings.REQUEST_IGNORE_BATTERY_OPTIMIZATIONS", 23},
    {"ACTION_IGNORE_BATTERY_OPTIMIZATION_SETTINGS", "android.settings.IGNORE_BATTERY_OPTIMIZATION_SETTINGS", 23},
    {"ACTION_APP_NOTIFICATION_SETTINGS", "android.settings.APP_NOTIFICATION_SETTINGS", 26},
    {"EXTRA_APP_PACKAGE", "android.provider.extra.APP_PACKAGE", 26},
    {"ACTION_MANAGE_ALL_FILES_ACCESS_PERMISSION", "android.settings.MANAGE_ALL_FILES_ACCESS_PERMISSION", 30},
    {"ACTION_MANAGE_APP_ALL_FILES_ACCESS_PERMISSION", "android.settings.MANAGE_APP_ALL_FILES_ACCESS_PERMISSION", 30},
};

// android.provider.Settings: the actions that open the system's settings screens (started
// intents are only recorded). The app holds no special permissions.
const Declare<> kSettings("android.provider.Settings", [](auto& c) {
  for (const Constant& k : kSettingsTexts)
    if (device().sdk >= k.since) c.constant(k.name, Value(k.value));
  // Below level 23 the method does not exist at all; from 23 on the answer is false for whatever
  // context is passed.
  if (device().sdk >= 23) c.static_method("canDrawOverlays", [](bridge::Java<"android.content.Context">) { return false; });
});

// The device's id as this app sees it: 16 hex digits, stable for the package (from level 26
// each app has its own).
std::string android_id() {
  // The id is computed from the package name on each call, so it needs no storage and the same
  // name gives the same id. The multiplication is meant to wrap at 64 bits, which unsigned
  // arithmetic guarantees.
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (unsigned char ch : device().package_name) h = (h ^ ch) * 1099511628211ull;
  // Room for 16 digits and the terminator. The zero padding keeps the length at 16 when the hash
  // begins with zeros.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

using ResolverArg = bridge::Java<"android.content.ContentResolver">;

// Marked noreturn so that getInt without a default can call it as its whole body although it is
// declared to return an int.
[[noreturn]] void setting_not_found(const std::string& name) {
  bridge::throw_java("android.provider.Settings$SettingNotFoundException", name);
}

// Secure settings: the device id; no other setting is set, so reads give null or the default.
const Declare<> kSettingsSecure("android.provider.Settings$Secure", [](auto& c) {
  // These are the names to pass to the getters below. getString compares with the literal
  // "android_id", so this text and that one have to stay equal.
  c.constant("ANDROID_ID", Value("android_id"));
  c.constant("DEFAULT_INPUT_METHOD", Value("default_input_method"));
  c.constant("ENABLED_ACCESSIBILITY_SERVICES", Value("enabled_accessibility_services"));
  c.constant("ACCESSIBILITY_ENABLED", Value("accessibility_enabled"));
  c.constant("LOCATION_MODE", Value("location_mode"));
  c.static_method("getString", [](ResolverArg, std::string name) {
    return name == "android_id" ? Value(android_id()) : Value();
  });
  // With a default the read cannot fail; the overload below has no default to fall back on and
  // raises SettingNotFoundException with the name.
  c.static_method("getInt", [](ResolverArg, std::string, int32_t def) { return def; });
  c.static_method("getInt", [](ResolverArg, std::string name) -> int32_t { setting_not_found(name); });
  c.static_method("getLong", [](ResolverArg, std::string, int64_t def) { return def; });
  c.static_method("getFloat", [](ResolverArg, std::string, float def) { return def; });
});

// MediaStore: the column names of media rows and the store's actions. The tables' content URIs
// are plain content URIs; only rows added to the resolver answer queries.
const Declare<> kMediaStore("android.provider.MediaStore", [](auto& c) {
  c.constant("ACTION_IMAGE_CAPTURE", Value("android.media.action.IMAGE_CAPTURE"));
  c.constant("ACTION_VIDEO_CAPTURE", Value("android.media.action.VIDEO_CAPTURE"));
  c.constant("EXTRA_OUTPUT", Value("output"));
  c.constant("AUTHORITY", Value("media"));
});

// Makes c an interface and puts the column names on it directly. Each class that calls this holds
// its own set of the constants, besides naming its parent through implements, so a column added
// here appears in all of them.
template <typename C>
void media_columns(C& c) {
  c.interface_class();
  const std::pair<const char*, const char*> columns[] = {
      {"DATA", "_data"}, {"DISPLAY_NAME", "_display_name"}, {"SIZE", "_size"}, {"MIME_TYPE", "mime_type"},
      {"TITLE", "title"}, {"DATE_ADDED", "date_added"}, {"DATE_MODIFIED", "date_modified"},
      {"WIDTH", "width"}, {"HEIGHT", "height"}};
  for (const auto& [name, column] : columns) c.constant(name, Value(column));
}

const Declare<> kMediaColumns("android.provider.MediaStore$MediaColumns", [](auto& c) { media_columns(c); });
const Declare<> kImageColumns("android.provider.MediaStore$Images$ImageColumns", [](auto& c) {
  media_columns(c);
  c.implements("android.provider.MediaStore$MediaColumns");
});
const Declare<> kVideoColumns("android.provider.MediaStore$Video$VideoColumns", [](auto& c) {
  media_columns(c);
  c.implements("android.provider.MediaStore$MediaColumns");
});
// This class and the next have no members; they give the nested column and table classes their
// outer names.
const Declare<> kImages("android.provider.MediaStore$Images", [](auto&) {});
const Declare<> kVideo("android.provider.MediaStore$Video", [](auto&) {});
const Declare<> kImagesMedia("android.provider.MediaStore$Images$Media", [](auto& c) {
  media_columns(c);
  c.implements("android.provider.MediaStore$Images$ImageColumns");
  // Built once, when the declaration runs, so readers of the constant share one Uri object.
  c.constant("EXTERNAL_CONTENT_URI", Value(make_uri("content://media/external/images/media")));
  c.constant("INTERNAL_CONTENT_URI", Value(make_uri("content://media/internal/images/media")));
});
const Declare<> kVideoMedia("android.provider.MediaStore$Video$Media", [](auto& c) {
  media_columns(c);
  c.implements("android.provider.MediaStore$Video$VideoColumns");
  c.constant("EXTERNAL_CONTENT_URI", Value(make_uri("content://media/external/video/media")));
  c.constant("INTERNAL_CONTENT_URI", Value(make_uri("content://media/internal/video/media")));
});

const Declare<> kParcelable("android.os.Parcelable", [](auto& c) { c.interface_class(); });

const Declare<Uri> kUri("android.net.Uri", [](auto& c) {
  c.implements("android.os.Parcelable");
  c.static_method("parse", [](std::string text) { return make_uri(text); });
  c.static_method("fromFile", [](std::shared_ptr<File> f) {
    if (!f) bridge::throw_java("java.lang.NullPointerException", "file");
    return make_uri("file://" + f->absolute_path());
  });
  c.constant("EMPTY", Value(make_uri("")));
  // The C++ accessors return an empty string for a missing part, and Java expects null there. The
  // methods capture this helper by value because they are called after this block has ended.
  auto text_or_null = [](std::string s) { return s.empty() ? Value() : Value(std::move(s)); };
  c.method("isOpaque", &Uri::opaque);
  c.method("isRelative", [](Uri& u) { return u.scheme().empty(); });
  // What lies between the scheme's colon and the fragment: "mailto:x#f" gives "x". Without a
  // scheme it starts at the first character, so no colon is skipped.
  c.method("getSchemeSpecificPart", [](Uri& u) {
    std::string s = u.scheme();
    std::string rest = s.empty() ? u.text() : u.text().substr(s.size() + 1);
    size_t hash = rest.find('#');
    return hash == std::string::npos ? rest : rest.substr(0, hash);
  });
  c.method("getScheme", [text_or_null](Uri& u) { return text_or_null(u.scheme()); });
  c.method("getAuthority", [text_or_null](Uri& u) { return u.opaque() ? Value() : text_or_null(u.authority()); });
  // Drops the user part and the port from the authority: "me@host:80" gives "host". The last '@'
  // is taken, so one inside the user part does not cut the host short.
  c.method("getHost", [text_or_null](Uri& u) {
    if (u.opaque()) return Value();
    std::string a = u.authority();
    size_t at = a.rfind('@');
    if (at != std::string::npos) a = a.substr(at + 1);
    size_t colon = a.rfind(':');
    // A bracket means an IPv6 literal, whose own colons are no port mark: without this test
    // "[::1]" would be cut to "[:".
    if (colon != std::string::npos && a.find(']') == std::string::npos) a = a.substr(0, colon);
    return text_or_null(a);
  });
  // An opaque URI has no path or query for Java, though split() finds both: "mailto:x?y" answers
  // null here and in getQuery. The fragment is still given.
  c.method("getPath", [text_or_null](Uri& u) { return u.opaque() ? Value() : text_or_null(u.path()); });
  c.method("getQuery", [text_or_null](Uri& u) { return u.opaque() ? Value() : text_or_null(u.query()); });
  c.method("getFragment", [text_or_null](Uri& u) { return text_or_null(u.fragment()); });
  c.method("getLastPathSegment", [text_or_null](Uri& u) {
    if (u.opaque()) return Value();
    // Trailing slashes are dropped first, so "/a/b/" gives "b" and not an empty segment. "/" is
    // used up entirely and gives null.
    std::string p = u.path();
    while (!p.empty() && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    return text_or_null(slash == std::string::npos ? p : p.substr(slash + 1));
  });
  c.method("toString", [](Uri& u) { return u.text(); });
});

const Declare<Bundle> kBundle("android.os.Bundle", [](auto& c) {
  c.implements("android.os.Parcelable");
  c.template constructor<>();
  c.method("size", &Bundle::size);
  c.method("isEmpty", [](Bundle& b) { return b.size() == 0; });
  c.method("containsKey", &Bundle::contains);
  c.method("get", &Bundle::get);
  c.method("remove", &Bundle::remove);
  // Walks over a copy of the entries, since each remove changes the bundle's own list and would
  // invalidate an iterator into it.
  c.method("clear", [](Bundle& b) {
    for (auto entries = b.entries(); const auto& e : entries) b.remove(e.first);
  });
  for (const char* name : {"getString", "getCharSequence", "getStringArray", "getBundle", "getParcelable"})
    c.method(name, [](Bundle& b, std::string key) { return b.get(key); });
  // The default also replaces a null that was stored under the key, not just a missing one.
  c.method("getString", [](Bundle& b, std::string key, bridge::Java<"java.lang.String", Value> def) {
    Value v = b.get(key);
    return v.is_null() ? def.value : v;
  });
  // A missing key or a value that is no number gives 0, or the default in the overload below; text
  // such as "5" is not parsed.
  c.method("getInt", [](Bundle& b, std::string key) { Value v = b.get(key); return v.is_number() ? v : Value(int64_t{0}); });
  c.method("getInt", [](Bundle& b, std::string key, int32_t def) { Value v = b.get(key); return v.is_number() ? v : Value(def); });
  c.method("getLong", [](Bundle& b, std::string key) { Value v = b.get(key); return v.is_number() ? v : Value(int64_t{0}); });
  // The kind is checked before as_bool, so a missing key or a stored number 1 gives false here,
  // and the caller's default in the overload below.
  c.method("getBoolean", [](Bundle& b, std::string key) {
    Value v = b.get(key);
    return v.kind() == Value::Kind::kBoolean && v.as_bool();
  });
  c.method("getBoolean", [](Bundle& b, std::string key, bool def) {
    Value v = b.get(key);
    return v.kind() == Value::Kind::kBoolean ? v.as_bool() : def;
  });
  // The putters share one body, so what is stored depends on the argument that arrives and not on
  // the method's name. The typed getters check the kind when they read.
  for (const char* name : {"putString", "putCharSequence", "putStringArray", "putBundle", "putParcelable",
                           "putInt", "putLong", "putBoolean", "putDouble", "putFloat"})
    c.method(name, [](Bundle& b, std::string key, Value v) { b.put(key, v); });
  c.method("putAll", [](Bundle& b, std::shared_ptr<Bundle> o) {
    if (o) for (const auto& [k, v] : o->entries()) b.put(k, v);
  });
  // A new list in the order the keys were first added. It is a snapshot: removing from it leaves
  // the bundle alone, and keys put later do not appear.
  c.method("keySet", [](Bundle& b) {
    std::vector<Value> keys;
    for (const auto& e : b.entries()) keys.emplace_back(e.first);
    return bridge::make<ArrayList>(std::move(keys));
  });
  c.method("toString", [](Bundle& b) { return b.to_string(); });
});

const Declare<ComponentName> kComponentName("android.content.ComponentName", [](auto& c) {
  c.implements("android.os.Parcelable");
  c.template constructor<std::string, std::string>();
  // The package comes from the context, or is empty when the reference holds no Context; the class
  // is given as an object here and by name in the next constructor.
  c.constructor([](bridge::Java<"android.content.Context"> ctx, bridge::Java<"java.lang.Class", Value> cls) {
    auto* context = dynamic_cast<Context*>(ctx.value.get());
    return bridge::make<ComponentName>(context ? context->package_name() : "", class_name_of(cls.value));
  });
  c.constructor([](bridge::Java<"android.content.Context"> ctx, std::string cls) {
    auto* context = dynamic_cast<Context*>(ctx.value.get());
    return bridge::make<ComponentName>(context ? context->package_name() : "", cls);
  });
  c.method("getPackageName", &ComponentName::package_name);
  c.method("getClassName", &ComponentName::class_name);
  c.method("getShortClassName", [](ComponentName& n) {
    const std::string& p = n.package_name();
    const std::string& k = n.class_name();
    // Cuts the package off but keeps the dot: package "a.b" with class "a.b.C" gives ".C". The
    // test for '.' keeps "a.bc.D" whole, as it merely begins with the same letters, and the length
    // test makes that index valid.
    return k.size() > p.size() && k.starts_with(p) && k[p.size()] == '.' ? k.substr(p.size()) : k;
  });
  c.method("flattenToString", &ComponentName::flatten);
  c.method("toString", [](ComponentName& n) { return n.to_string(); });
});

// androidx.core.app.ShareCompat.IntentBuilder: an ACTION_SEND intent built from the activity;
// startChooser starts Intent.createChooser of it.
class ShareIntentBuilder : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "androidx.core.app.ShareCompat$IntentBuilder";
  // The intent is made here once and the setters all edit it, so a reference obtained early from
  // getIntent sees later changes.
  explicit ShareIntentBuilder(Ref context) : context_(std::move(context)), intent_(make_intent("android.intent.action.SEND")) {}
  const IntentRef& intent() const { return intent_; }
  // Null until setChooserTitle is called, in which case create_chooser leaves the title extra out.
  Value title;
  // Lets the Java setters return the builder for chaining; like self_ref, it needs the object to
  // be held by a shared_ptr.
  std::shared_ptr<ShareIntentBuilder> self() { return std::static_pointer_cast<ShareIntentBuilder>(shared_from_this()); }

 private:
  Ref context_;
  IntentRef intent_;
};

const Declare<ShareIntentBuilder> kShareIntentBuilder("androidx.core.app.ShareCompat$IntentBuilder", [](auto& c) {
  c.constructor([](bridge::Java<"android.content.Context"> ctx) { return bridge::make<ShareIntentBuilder>(ctx.value); });
  c.static_method("from", [](bridge::Java<"android.app.Activity"> a) { return bridge::make<ShareIntentBuilder>(a.value); });
  c.method("setText", [](ShareIntentBuilder& b, bridge::Java<"java.lang.CharSequence", Value> t) {
    b.intent()->extras().put("android.intent.extra.TEXT", t.value);
    return b.self();
  });
  c.method("setSubject", [](ShareIntentBuilder& b, std::string t) {
    b.intent()->extras().put("android.intent.extra.SUBJECT", Value(t));
    return b.self();
  });
  c.method("setStream", [](ShareIntentBuilder& b, UriRef u) {
    b.intent()->extras().put("android.intent.extra.STREAM", Value(u));
    return b.self();
  });
  c.method("setEmailTo", [](ShareIntentBuilder& b, StringArray to) {
    b.intent()->extras().put("android.intent.extra.EMAIL", to.value);
    return b.self();
  });
  c.method("setType", [](ShareIntentBuilder& b, bridge::Java<"java.lang.String", Value> t) {
    // Writes the field directly, where the Java setType of Intent would also clear the data.
    b.intent()->type_ = t.value;
    return b.self();
  });
  c.method("setChooserTitle", [](ShareIntentBuilder& b, bridge::Java<"java.lang.CharSequence", Value> t) {
    b.title = t.value;
    return b.self();
  });
  c.method("getIntent", [](ShareIntentBuilder& b) { return b.intent(); });
  // Each call wraps the builder's one intent in a new chooser, with the title as it stands at that
  // moment.
  c.method("createChooserIntent", [](ShareIntentBuilder& b) { return create_chooser(b.intent(), b.title); });
  c.method("startChooser", [](ShareIntentBuilder& b) {
    // Nothing is launched: starting means that the new chooser is appended to the recorded
    // intents.
    records().intents.push_back({create_chooser(b.intent(), b.title), -1});
  });
});

// Has no members; it provides the outer class name of the IntentBuilder above.
const Declare<> kShareCompat("androidx.core.app.ShareCompat", [](auto&) {});

}  // namespace
}  // namespace korvane::platform
