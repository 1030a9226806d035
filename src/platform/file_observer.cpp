// android.os.FileObserver: the event types a file observer reports (the host's observer,
// com.vintra.LuaFileObserver, is a runtime facility).
#include "bridge/declare.hpp"

namespace korvane::platform {
namespace {

struct EventType {
  const char* name;
  int32_t bit;
};

constexpr EventType kEventTypes[] = {
    {"ACCESS", 0x001},      {"MODIFY", 0x002},      {"ATTRIB", 0x004},      {"CLOSE_WRITE", 0x008},
    {"CLOSE_NOWRITE", 0x010}, {"OPEN", 0x020},      {"MOVED_FROM", 0x040},  {"MOVED_TO", 0x080},
    {"CREATE", 0x100},      {"DELETE", 0x200},      {"DELETE_SELF", 0x400}, {"MOVE_SELF", 0x800},
    {"ALL_EVENTS", 0xfff},
};

const bridge::Declare<> kFileObserver("android.os.FileObserver", [](auto& c) {
  c.abstract_class();
  for (const EventType& e : kEventTypes) c.constant(e.name, bridge::Value(e.bit));
});

}  // namespace
}  // namespace korvane::platform
