// android.util.Log: records go to the system log that the host keeps.
#include "bridge/declare.hpp"
#include "platform/log_writer.hpp"

namespace korvane::platform {

namespace {
// Function-local so that the writer is built on first use: a call to set_log_writer or a log
// record during the static initialization of another source file still finds it constructed.
LogWriter& writer() {
  static LogWriter w;
  return w;
}

// With no writer set the record is dropped, yet the byte count of msg is returned all the same, so
// callers see one result either way: "abc" gives 3, and the tag is not counted.
int32_t write(char level, const std::string& tag, const std::string& msg) {
  if (writer()) writer()(level, tag, msg);
  return static_cast<int32_t>(msg.size());
}

using bridge::Declare;
using bridge::Value;

const Declare<> kLog("android.util.Log", [](auto& c) {
  c.constant("VERBOSE", Value(int64_t{2}));
  c.constant("DEBUG", Value(int64_t{3}));
  c.constant("INFO", Value(int64_t{4}));
  c.constant("WARN", Value(int64_t{5}));
  c.constant("ERROR", Value(int64_t{6}));
  c.constant("ASSERT", Value(int64_t{7}));
  c.static_method("v", [](std::string tag, std::string msg) { return write('V', tag, msg); });
  c.static_method("d", [](std::string tag, std::string msg) { return write('D', tag, msg); });
  c.static_method("i", [](std::string tag, std::string msg) { return write('I', tag, msg); });
  c.static_method("w", [](std::string tag, std::string msg) { return write('W', tag, msg); });
  c.static_method("e", [](std::string tag, std::string msg) { return write('E', tag, msg); });
  // wtf hands the writer the letter F, while the priority constant for this level is named ASSERT.
  c.static_method("wtf", [](std::string tag, std::string msg) { return write('F', tag, msg); });
});

}  // namespace

void set_log_writer(LogWriter w) { writer() = std::move(w); }

void platform_log(char level, const std::string& tag, const std::string& message) { write(level, tag, message); }

}  // namespace korvane::platform
