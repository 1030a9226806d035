// Builds function dumps in the interpreter's 5.3 format byte by byte, for tests of the
// bytecode check and of the loader: every section is a count and its raw items, so a test
// can write counts and items that disagree. Header-only; plain values.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::orvex::testing {

template <typename T>
std::string raw(T v) {
  std::string s(sizeof(T), '\0');
  std::memcpy(s.data(), &v, sizeof(T));
  return s;
}

inline std::string i32(int v) { return raw(v); }

// A dumped string: size byte (or 0xff and a size_t) holding length + 1, then the bytes.
inline std::string str(std::string_view s) {
  std::string out = s.size() + 1 < 0xFF ? std::string(1, char(s.size() + 1))
                                        : "\xff" + raw(size_t(s.size() + 1));
  return out.append(s);
}
inline const std::string kNullString(1, '\0');

// Constants, tag byte first.
inline std::string k_nil() { return std::string(1, '\0'); }
inline std::string k_bool(bool b) { return std::string{'\1', char(b)}; }
inline std::string k_float(double d) { return "\3" + raw(d); }
inline std::string k_int(int64_t i) { return "\x13" + raw(i); }
inline std::string k_str(std::string_view s) { return (s.size() < 40 ? "\4" : "\x14") + str(s); }

inline constexpr uint32_t kReturnNothing = 0x00800026;  // RETURN 0 1

struct Section {
  int count = 0;
  std::string items;
  Section() = default;
  Section(int n, std::string bytes) : count(n), items(std::move(bytes)) {}
  // n items, each the same bytes.
  static Section of(int n, const std::string& item) {
    std::string all;
    for (int i = 0; i < n; ++i) all += item;
    return {n, all};
  }
};

struct Function {
  std::string source = kNullString;
  int line = 0, last_line = 0;
  uint8_t params = 0, vararg = 1, max_stack = 2;
  Section code = Section(1, raw(kReturnNothing));
  Section constants;
  Section upvalues;  // two bytes each: in_stack, index
  std::vector<Function> nested;
  int nested_count = -1;  // -1: nested.size()
  Section lines;
  Section locals;  // name string, start pc, end pc
  Section upvalue_names;

  std::string encode() const {
    std::string out = source + i32(line) + i32(last_line);
    out += char(params);
    out += char(vararg);
    out += char(max_stack);
    for (const Section* s : {&code, &constants, &upvalues}) out += i32(s->count) + s->items;
    out += i32(nested_count >= 0 ? nested_count : int(nested.size()));
    for (const Function& f : nested) out += f.encode();
    for (const Section* s : {&lines, &locals, &upvalue_names}) out += i32(s->count) + s->items;
    return out;
  }
};

inline std::string header() {
  return std::string("\x1bLua\x53\x00\x19\x93\r\n\x1a\n", 12) + char(sizeof(int)) +
         char(sizeof(size_t)) + char(4) + char(8) + char(8) + raw(int64_t(0x5678)) +
         raw(370.5);
}

// A whole dump; the closure gets as many upvalues as the function has unless told.
inline std::string dump(const Function& main, int closure_upvalues = -1) {
  return header() + char(closure_upvalues >= 0 ? closure_upvalues : main.upvalues.count) +
         main.encode();
}

// A main function as the compiler makes it: one upvalue (_ENV, in the caller's stack).
inline Function main_function() {
  Function f;
  f.upvalues = Section(1, std::string{'\1', '\0'});
  return f;
}

}  // namespace korvane::orvex::testing
