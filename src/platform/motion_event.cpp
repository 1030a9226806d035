// android.view.MotionEvent as obtain() makes it (one pointer, its raw position the same as
// its view position) and the View.OnTouchListener that dispatchTouchEvent calls; KeyEvent
// with its key codes. Plain values; used on the UI thread.
#include "bridge/declare.hpp"

namespace korvane::platform {
namespace {

using bridge::Value;

// Keeps touch and key events as plain records and exposes them under their Java names, beside a
// listener interface and a set of input type constants. A MotionEvent is filled by one of the two
// obtain functions, may be changed by its setters, and is read by getters that answer for a single
// pointer. Its action packs the kind of event in the low byte and a pointer index in the next, so
// readers must mask it. A KeyEvent gets its values on construction, and one table supplies both
// its Java constants and the key names in its text.
class MotionEvent : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.view.MotionEvent";
  int64_t down_time = 0, event_time = 0;
  // The action is stored whole, pointer index bits included; masking is left to the readers.
  int32_t action = 0, meta_state = 0;
  float x = 0, y = 0;
  std::string to_string() const override {
    // Indexed by the action value, so the order must follow the constants 0 to 4 declared below.
    static const char* const names[] = {"ACTION_DOWN", "ACTION_UP", "ACTION_MOVE", "ACTION_CANCEL", "ACTION_OUTSIDE"};
    int32_t a = action & 0xff;
    // An action outside the name table is printed as its whole number, not the masked one: 0x0105
    // masks to 5, has no name here and prints as 261.
    std::string name = a >= 0 && a < 5 ? names[a] : std::to_string(action);
    return "MotionEvent { action=" + name + ", x[0]=" + bridge::java_double_text(x) +
           ", y[0]=" + bridge::java_double_text(y) + ", eventTime=" + std::to_string(event_time) +
           ", downTime=" + std::to_string(down_time) + " }";
  }
};

const bridge::Declare<> kOnTouchListener("android.view.View$OnTouchListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onTouch", {"android.view.View", "android.view.MotionEvent"}, "boolean");
});

const bridge::Declare<MotionEvent> kMotionEvent("android.view.MotionEvent", [](auto& c) {
  // The index mask and the shift belong together: they select bits 8 to 15 and move them down, as
  // getActionIndex does.
  const std::pair<const char*, int32_t> actions[] = {
      {"ACTION_DOWN", 0},         {"ACTION_UP", 1},          {"ACTION_MOVE", 2},   {"ACTION_CANCEL", 3},
      {"ACTION_OUTSIDE", 4},      {"ACTION_POINTER_DOWN", 5}, {"ACTION_POINTER_UP", 6}, {"ACTION_MASK", 0xff},
      {"ACTION_POINTER_INDEX_MASK", 0xff00}, {"ACTION_POINTER_INDEX_SHIFT", 8}};
  for (const auto& [name, v] : actions) c.constant(name, Value(v));
  // The press time comes before the event's own time. Both are 64-bit integers, so swapping them
  // would compile without complaint.
  c.static_method("obtain", [](int64_t down, int64_t time, int32_t action, float x, float y, int32_t meta) {
    auto e = bridge::make<MotionEvent>();
    e->down_time = down, e->event_time = time, e->action = action, e->x = x, e->y = y, e->meta_state = meta;
    return e;
  });
  c.static_method("obtain", [](std::shared_ptr<MotionEvent> src) {
    // Has to come before the copying below, which dereferences src.
    if (!src) bridge::throw_java("java.lang.NullPointerException", "other is null");
    // The copy is a separate object, so a later setLocation or setAction on it leaves the source
    // as it was. A field added to the class must be copied here too.
    auto e = bridge::make<MotionEvent>();
    e->down_time = src->down_time, e->event_time = src->event_time, e->action = src->action;
    e->x = src->x, e->y = src->y, e->meta_state = src->meta_state;
    return e;
  });
  c.method("getX", [](MotionEvent& e) { return e.x; });
  c.method("getY", [](MotionEvent& e) { return e.y; });
  // The pointer index is ignored: with one pointer, whatever index is passed gets the same
  // position.
  c.method("getX", [](MotionEvent& e, int32_t) { return e.x; });
  c.method("getY", [](MotionEvent& e, int32_t) { return e.y; });
  // Raw and view positions share the same fields, so setLocation and offsetLocation move both.
  c.method("getRawX", [](MotionEvent& e) { return e.x; });
  c.method("getRawY", [](MotionEvent& e) { return e.y; });
  c.method("getAction", [](MotionEvent& e) { return e.action; });
  c.method("getActionMasked", [](MotionEvent& e) { return e.action & 0xff; });
  // For action 0x0106 the mask leaves 0x0100 and the shift gives index 1, while getActionMasked
  // gives 6.
  c.method("getActionIndex", [](MotionEvent& e) { return (e.action & 0xff00) >> 8; });
  c.method("getDownTime", [](MotionEvent& e) { return e.down_time; });
  c.method("getEventTime", [](MotionEvent& e) { return e.event_time; });
  c.method("getMetaState", [](MotionEvent& e) { return e.meta_state; });
  c.method("getPointerCount", [](MotionEvent&) { return int32_t{1}; });
  c.method("getPointerId", [](MotionEvent&, int32_t) { return int32_t{0}; });
  c.method("setAction", [](MotionEvent& e, int32_t a) { e.action = a; });
  c.method("setLocation", [](MotionEvent& e, float x, float y) { e.x = x, e.y = y; });
  // Adds to the current position, so repeated calls accumulate: x of 10 offset by -3 twice ends at
  // 4.
  c.method("offsetLocation", [](MotionEvent& e, float dx, float dy) { e.x += dx, e.y += dy; });
  // Does nothing: there is no pool of events here, and the object's fields stay readable after the
  // call.
  c.method("recycle", [](MotionEvent&) {});
  c.method("toString", [](MotionEvent& e) { return e.to_string(); });
});

// A key event whose action and key code must be given on construction, as those two fields have no
// defaults. The times, the repeat count and the meta state start at zero.
class KeyEvent : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.view.KeyEvent";
  KeyEvent(int32_t a, int32_t code) : action(a), key_code(code) {}
  int64_t down_time = 0, event_time = 0;
  int32_t action, key_code, repeat = 0, meta_state = 0;
  std::string to_string() const override;
};

// Actions and key codes share this table although their values overlap: 0 is both ACTION_DOWN and
// KEYCODE_UNKNOWN. Code that looks up a name by value must therefore check the prefix as well.
constexpr std::pair<const char*, int32_t> kKeyConstants[] = {
    {"ACTION_DOWN", 0}, {"ACTION_UP", 1}, {"ACTION_MULTIPLE", 2},
    {"KEYCODE_UNKNOWN", 0}, {"KEYCODE_HOME", 3}, {"KEYCODE_BACK", 4}, {"KEYCODE_CALL", 5},
    {"KEYCODE_0", 7}, {"KEYCODE_1", 8}, {"KEYCODE_2", 9}, {"KEYCODE_3", 10}, {"KEYCODE_4", 11},
    {"KEYCODE_5", 12}, {"KEYCODE_6", 13}, {"KEYCODE_7", 14}, {"KEYCODE_8", 15}, {"KEYCODE_9", 16},
    {"KEYCODE_DPAD_UP", 19}, {"KEYCODE_DPAD_DOWN", 20}, {"KEYCODE_DPAD_LEFT", 21}, {"KEYCODE_DPAD_RIGHT", 22},
    {"KEYCODE_DPAD_CENTER", 23}, {"KEYCODE_VOLUME_UP", 24}, {"KEYCODE_VOLUME_DOWN", 25}, {"KEYCODE_POWER", 26},
    {"KEYCODE_CAMERA", 27}, {"KEYCODE_A", 29}, {"KEYCODE_Z", 54}, {"KEYCODE_COMMA", 55}, {"KEYCODE_PERIOD", 56},
    {"KEYCODE_TAB", 61}, {"KEYCODE_SPACE", 62}, {"KEYCODE_ENTER", 66}, {"KEYCODE_DEL", 67},
    {"KEYCODE_MENU", 82}, {"KEYCODE_SEARCH", 84}, {"KEYCODE_ESCAPE", 111}, {"KEYCODE_FORWARD_DEL", 112},
    {"KEYCODE_VOLUME_MUTE", 164}};

// As the platform prints it, the key code by its constant's name when it has one.
std::string KeyEvent::to_string() const {
  // The number is the fallback for a code without a row, so 30 prints as "30" while 29 prints as
  // "KEYCODE_A".
  std::string code = std::to_string(key_code);
  // The loop doesn't stop at a match, so if two KEYCODE_ rows had the same value, the later name
  // would be printed.
  for (const auto& [name, v] : kKeyConstants)
    if (v == key_code && std::string_view(name).starts_with("KEYCODE_")) code = name;
  // Whatever is neither 0 nor 1 is printed as ACTION_MULTIPLE.
  const char* a = action == 0 ? "ACTION_DOWN" : action == 1 ? "ACTION_UP" : "ACTION_MULTIPLE";
  // The scan code, flags, device, source and display are not stored in the class, so their text is
  // fixed.
  return std::string("KeyEvent { action=") + a + ", keyCode=" + code + ", scanCode=0, metaState=" +
         std::to_string(meta_state) + ", flags=0x0, repeatCount=" + std::to_string(repeat) +
         ", eventTime=" + std::to_string(event_time) + ", downTime=" + std::to_string(down_time) +
         ", deviceId=-1, source=0x0, displayId=-1 }";
}

const bridge::Declare<KeyEvent> kKeyEvent("android.view.KeyEvent", [](auto& c) {
  for (const auto& [name, v] : kKeyConstants) c.constant(name, Value(v));
  // Takes the action, then the key code. The word template is required because c has a deduced
  // type, and without it the angle bracket would be parsed as a less-than sign.
  c.template constructor<int32_t, int32_t>();
  // The longer form puts both times ahead of the action and the code. It takes no meta state,
  // which stays 0.
  c.constructor([](int64_t down, int64_t time, int32_t action, int32_t code, int32_t repeat) {
    auto e = std::make_shared<KeyEvent>(action, code);
    e->down_time = down;
    e->event_time = time;
    e->repeat = repeat;
    return e;
  });
  c.method("getAction", [](KeyEvent& e) { return e.action; });
  c.method("getKeyCode", [](KeyEvent& e) { return e.key_code; });
  c.method("getRepeatCount", [](KeyEvent& e) { return e.repeat; });
  c.method("getMetaState", [](KeyEvent& e) { return e.meta_state; });
  c.method("getDownTime", [](KeyEvent& e) { return e.down_time; });
  c.method("getEventTime", [](KeyEvent& e) { return e.event_time; });
  c.method("isLongPress", [](KeyEvent&) { return false; });
  c.method("isCanceled", [](KeyEvent&) { return false; });
  c.static_method("isModifierKey", [](int32_t code) {
    return (code >= 57 && code <= 60) || code == 63 || code == 78 || (code >= 113 && code <= 120);
  });
  c.method("toString", [](KeyEvent& e) { return e.to_string(); });
});

// The constants of an EditText's input type.
const bridge::Declare<> kInputType("android.text.InputType", [](auto& c) {
  c.interface_class();
  // An input type combines a class in the low 4 bits, a variation in the next 8 and flags above.
  // Text with the web password variation is 1 | 0xe0 = 0xe1, and the masks split it again into 1
  // and 0xe0. Variations and flags reuse numbers between classes: 0x10 means a URI for text, a
  // password for numbers and a date for date-time. Check the class before reading the other bits.
  constexpr std::pair<const char*, int32_t> values[] = {
      {"TYPE_NULL", 0}, {"TYPE_MASK_CLASS", 0x0f}, {"TYPE_MASK_VARIATION", 0xff0}, {"TYPE_MASK_FLAGS", 0xfff000},
      {"TYPE_CLASS_TEXT", 1}, {"TYPE_CLASS_NUMBER", 2}, {"TYPE_CLASS_PHONE", 3}, {"TYPE_CLASS_DATETIME", 4},
      {"TYPE_TEXT_FLAG_CAP_CHARACTERS", 0x1000}, {"TYPE_TEXT_FLAG_CAP_WORDS", 0x2000},
      {"TYPE_TEXT_FLAG_CAP_SENTENCES", 0x4000}, {"TYPE_TEXT_FLAG_AUTO_CORRECT", 0x8000},
      {"TYPE_TEXT_FLAG_AUTO_COMPLETE", 0x10000}, {"TYPE_TEXT_FLAG_MULTI_LINE", 0x20000},
      {"TYPE_TEXT_FLAG_IME_MULTI_LINE", 0x40000}, {"TYPE_TEXT_FLAG_NO_SUGGESTIONS", 0x80000},
      {"TYPE_TEXT_VARIATION_NORMAL", 0}, {"TYPE_TEXT_VARIATION_URI", 0x10},
      {"TYPE_TEXT_VARIATION_EMAIL_ADDRESS", 0x20}, {"TYPE_TEXT_VARIATION_PERSON_NAME", 0x60},
      {"TYPE_TEXT_VARIATION_PASSWORD", 0x80}, {"TYPE_TEXT_VARIATION_VISIBLE_PASSWORD", 0x90},
      {"TYPE_TEXT_VARIATION_WEB_PASSWORD", 0xe0}, {"TYPE_NUMBER_FLAG_SIGNED", 0x1000},
      {"TYPE_NUMBER_FLAG_DECIMAL", 0x2000}, {"TYPE_NUMBER_VARIATION_NORMAL", 0},
      {"TYPE_NUMBER_VARIATION_PASSWORD", 0x10}, {"TYPE_DATETIME_VARIATION_DATE", 0x10},
      {"TYPE_DATETIME_VARIATION_TIME", 0x20}};
  for (const auto& [name, v] : values) c.constant(name, Value(v));
});

}  // namespace
}  // namespace korvane::platform
