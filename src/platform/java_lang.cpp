// java.lang: String, System, Runtime, Runnable, the boxed number classes' static helpers, Math.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <malloc.h>
#include <thread>

#include "bridge/declare.hpp"
#include "platform/java_io_file.hpp"

namespace korvane::platform {
namespace {

using bridge::Declare;
using bridge::Value;

// Parses the whole of s with strtoll and throws NumberFormatException unless it is one number
// within [min, max]. Callers narrow the result with a plain cast, so the bounds are what keep that
// cast lossless: "2147483648" fits a long long but fails parseInt's maximum.
int64_t parse_long(const std::string& s, int radix, int64_t min, int64_t max) {
  // strtoll reports overflow through errno and does not clear it on success, so an ERANGE left by
  // an earlier call would reject a good number.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, radix);
  // strtoll gives 0 for an empty string and skips leading blanks, so "" and " 7" need tests of
  // their own. "12a" stops at the 'a', which *end shows.
  if (s.empty() || *end != '\0' || errno == ERANGE || v < min || v > max || std::isspace(static_cast<unsigned char>(s[0])))
    bridge::throw_java("java.lang.NumberFormatException", "For input string: \"" + s + "\"");
  return v;
}

const Declare<> kString("java.lang.String", [](auto& c) {
  c.implements("java.lang.CharSequence");
  c.constructor([]() { return Value(std::string()); });
  c.constructor([](std::string s) { return Value(std::move(s)); });
  c.static_method("valueOf", [](Value v) { return bridge::Conv<std::string>::from(v); });
  c.static_method("format", [](std::string f) { return f; });
});

const Declare<> kCharSequence("java.lang.CharSequence", [](auto& c) {
  c.interface_class();
  c.add_abstract("length", {}, "int");
  c.add_abstract("toString", {}, "java.lang.String");
});

const Declare<> kRunnable("java.lang.Runnable", [](auto& c) {
  c.interface_class();
  c.add_abstract("run", {});
});

const Declare<> kSystem("java.lang.System", [](auto& c) {
  c.constant("out", Value(print_stream(1)));
  c.constant("err", Value(print_stream(2)));
  // Ends the run at once with that status, as the process would end on a device; what the
  // run printed is flushed first.
  c.static_method("exit", [](int32_t status) {
    // _Exit runs no atexit handlers or static destructors and need not flush stdio, so buffered
    // output could be lost without this line.
    std::fflush(nullptr);
    std::_Exit(status);
  });
  c.static_method("currentTimeMillis", []() -> int64_t {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  });
  c.static_method("nanoTime", []() -> int64_t {
    using namespace std::chrono;
    // steady_clock does not go back when the host's time is set, so the difference of two readings
    // is elapsed time; one reading alone says nothing about the date.
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
  });
  // A key other than these three gives null, not an exception.
  c.static_method("getProperty", [](std::string key) -> Value {
    if (key == "line.separator") return Value("\n");
    if (key == "file.separator") return Value("/");
    if (key == "os.name") return Value("Linux");
    return Value();
  });
  c.static_method("getenv", [](std::string key) -> Value {
    // An unset variable comes back as a null pointer, which must not reach the std::string
    // constructor. A variable set to nothing still gives an empty string.
    const char* v = std::getenv(key.c_str());
    return v ? Value(std::string(v)) : Value();
  });
});

// The app's runtime: the host's processors, and the host heap as the app's (a device's usual
// bound of 256 MB as its maximum). Commands run through the import module's shell proxy.
class Runtime : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "java.lang.Runtime";
};

// 256 << 20 is 268435456, computed as an int before it widens; 2048 << 20 would already overflow
// there.
constexpr int64_t kMaxHeap = 256 << 20;

const Declare<Runtime> kRuntime("java.lang.Runtime", [](auto& c) {
  c.static_method("getRuntime", [] {
    // Made on the first call, with the language's own locking, and shared by later calls, so
    // scripts can compare runtimes by identity.
    static const auto runtime = bridge::make<Runtime>();
    return runtime;
  });
  c.method("availableProcessors", [](Runtime&) {
    // hardware_concurrency may return 0 when the count is unknown; a script sizing a thread pool
    // from that would fail, hence the floor of 1.
    return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  });
  c.method("maxMemory", [](Runtime&) { return kMaxHeap; });
  c.method("totalMemory", [](Runtime&) {
    struct mallinfo2 m = mallinfo2();
    // Capped like maxMemory, so a script that subtracts the total from the maximum does not get a
    // negative number.
    return std::min<int64_t>(static_cast<int64_t>(m.arena + m.hblkhd), kMaxHeap);
  });
  c.method("freeMemory", [](Runtime&) {
    struct mallinfo2 m = mallinfo2();
    // Free bytes are part of the arena counted in totalMemory, and both share one cap, so for the
    // same heap state free does not exceed total.
    return std::min<int64_t>(static_cast<int64_t>(m.fordblks), kMaxHeap);
  });
  // Hands free heap pages back to the system; it destroys no object.
  c.method("gc", [](Runtime&) { malloc_trim(0); });
  c.method("exit", [](Runtime&, int32_t status) {
    std::fflush(nullptr);
    std::_Exit(status);
  });
});

const Declare<> kInteger("java.lang.Integer", [](auto& c) {
  c.extends("java.lang.Number");
  c.constant("MAX_VALUE", Value(int64_t{2147483647}));
  c.constant("MIN_VALUE", Value(int64_t{-2147483648LL}));
  c.static_method("parseInt", [](std::string s) {
    return static_cast<int32_t>(parse_long(s, 10, -2147483648LL, 2147483647LL));
  });
  c.static_method("parseInt", [](std::string s, int32_t radix) {
    return static_cast<int32_t>(parse_long(s, radix, -2147483648LL, 2147483647LL));
  });
  c.static_method("valueOf", [](int32_t i) { return i; });
  c.static_method("toHexString", [](int32_t i) {
    char buf[16];
    // The cast prints the two's complement bits, so -1 gives "ffffffff". Eight digits and the
    // terminator are the longest result and fit the buffer.
    std::snprintf(buf, sizeof buf, "%x", static_cast<uint32_t>(i));
    return std::string(buf);
  });
});

const Declare<> kLong("java.lang.Long", [](auto& c) {
  c.extends("java.lang.Number");
  c.constant("MAX_VALUE", Value(INT64_MAX));
  c.constant("MIN_VALUE", Value(INT64_MIN));
  // With the full 64-bit range as bounds, overflow shows only as ERANGE.
  c.static_method("parseLong", [](std::string s) { return parse_long(s, 10, INT64_MIN, INT64_MAX); });
  c.static_method("valueOf", [](int64_t i) { return i; });
});

const Declare<> kNumber("java.lang.Number", [](auto& c) { c.abstract_class(); });

const Declare<> kMath("java.lang.Math", [](auto& c) {
  c.constant("PI", Value(M_PI));
  c.static_method("abs", [](double d) { return std::fabs(d); });
  // Halves go up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::round would
  // give -3.
  c.static_method("round", [](double d) { return static_cast<int64_t>(std::floor(d + 0.5)); });
  c.static_method("max", [](double a, double b) { return a > b ? a : b; });
  c.static_method("min", [](double a, double b) { return a < b ? a : b; });
});

}  // namespace
}  // namespace korvane::platform
