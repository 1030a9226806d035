// android.view.MotionEvent as obtain() makes it (one pointer, its raw position the same as
// its view position) and the View.OnTouchListener that dispatchTouchEvent calls. Plain
// values; used on the UI thread.
#include "bridge/declare.hpp"

namespace korvane::platform {
namespace {

using bridge::Value;

class MotionEvent : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.view.MotionEvent";
  int64_t down_time = 0, event_time = 0;
  int32_t action = 0, meta_state = 0;
  float x = 0, y = 0;
  std::string to_string() const override {
    static const char* const names[] = {"ACTION_DOWN", "ACTION_UP", "ACTION_MOVE", "ACTION_CANCEL", "ACTION_OUTSIDE"};
    int32_t a = action & 0xff;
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
  const std::pair<const char*, int32_t> actions[] = {
      {"ACTION_DOWN", 0},         {"ACTION_UP", 1},          {"ACTION_MOVE", 2},   {"ACTION_CANCEL", 3},
      {"ACTION_OUTSIDE", 4},      {"ACTION_POINTER_DOWN", 5}, {"ACTION_POINTER_UP", 6}, {"ACTION_MASK", 0xff},
      {"ACTION_POINTER_INDEX_MASK", 0xff00}, {"ACTION_POINTER_INDEX_SHIFT", 8}};
  for (const auto& [name, v] : actions) c.constant(name, Value(v));
  c.static_method("obtain", [](int64_t down, int64_t time, int32_t action, float x, float y, int32_t meta) {
    auto e = bridge::make<MotionEvent>();
    e->down_time = down, e->event_time = time, e->action = action, e->x = x, e->y = y, e->meta_state = meta;
    return e;
  });
  c.static_method("obtain", [](std::shared_ptr<MotionEvent> src) {
    if (!src) bridge::throw_java("java.lang.NullPointerException", "other is null");
    auto e = bridge::make<MotionEvent>();
    e->down_time = src->down_time, e->event_time = src->event_time, e->action = src->action;
    e->x = src->x, e->y = src->y, e->meta_state = src->meta_state;
    return e;
  });
  c.method("getX", [](MotionEvent& e) { return e.x; });
  c.method("getY", [](MotionEvent& e) { return e.y; });
  c.method("getX", [](MotionEvent& e, int32_t) { return e.x; });
  c.method("getY", [](MotionEvent& e, int32_t) { return e.y; });
  c.method("getRawX", [](MotionEvent& e) { return e.x; });
  c.method("getRawY", [](MotionEvent& e) { return e.y; });
  c.method("getAction", [](MotionEvent& e) { return e.action; });
  c.method("getActionMasked", [](MotionEvent& e) { return e.action & 0xff; });
  c.method("getActionIndex", [](MotionEvent& e) { return (e.action & 0xff00) >> 8; });
  c.method("getDownTime", [](MotionEvent& e) { return e.down_time; });
  c.method("getEventTime", [](MotionEvent& e) { return e.event_time; });
  c.method("getMetaState", [](MotionEvent& e) { return e.meta_state; });
  c.method("getPointerCount", [](MotionEvent&) { return int32_t{1}; });
  c.method("getPointerId", [](MotionEvent&, int32_t) { return int32_t{0}; });
  c.method("setAction", [](MotionEvent& e, int32_t a) { e.action = a; });
  c.method("setLocation", [](MotionEvent& e, float x, float y) { e.x = x, e.y = y; });
  c.method("offsetLocation", [](MotionEvent& e, float dx, float dy) { e.x += dx, e.y += dy; });
  c.method("recycle", [](MotionEvent&) {});
  c.method("toString", [](MotionEvent& e) { return e.to_string(); });
});

}  // namespace
}  // namespace korvane::platform
