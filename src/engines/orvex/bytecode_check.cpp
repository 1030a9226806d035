// The interpreter's 5.3 dump, field by field in the order its loader reads them:
//
// dump      := header closure_upvalues:u8 function            (nothing may follow)
// header    := "\x1bLua" 0x53 0x00 "\x19\x93\r\n\x1a\n"
//              sizeof(int) sizeof(size_t) sizeof(Instruction)=4 sizeof(integer)=8
//              sizeof(number)=8 0x5678:int64 370.5:f64
// function  := source:string line:int last_line:int params:u8 vararg:u8 max_stack:u8
//              n:int code:u32[n]
//              n:int constant[n]
//              n:int (in_stack:u8 index:u8)[n]                 upvalues
//              n:int function[n]                               nested functions
//              n:int line:int[n]                               debug: line of each instruction
//              n:int (name:string start_pc:int end_pc:int)[n]  debug: local variables
//              n:int name:string[n]                            debug: upvalue names
// constant  := 0 | 1 bool:u8 | 3 f64 | 19 int64 | (4 | 20) string
// string    := size:u8 (0xff size:size_t)? bytes[size - 1]      size 0: no string (null)
//
// The loader trusts all of it. What it does with bytes that break the rules checked here:
// - a count is an int it allocates for before reading the items (negative: a huge
//   allocation; large: memory for data that is not there);
// - a string constant of size 0 is a null string it dereferences at once (a crash);
// - it writes every upvalue name into the function's upvalue array, whatever their counts
//   (more names than upvalues: writes past the array, or through a null pointer);
// - a constant tag it does not know leaves a nil;
// - the closure gets closure_upvalues slots and the code indexes the function's upvalues,
//   so fewer slots are read past the closure when the function runs;
// - it recurses once per nested function.
// The dumper never writes any of these, nor a line count other than 0 (stripped) or the
// code count (read by the debug interface at any instruction), nor a null local name (read
// as text by the debug interface), nor trailing bytes, so those are refused too.
#include "engines/orvex/bytecode_check.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

namespace korvane::orvex {
namespace {

// The least bytes a nested function takes: a null source, two ints, three bytes and the
// seven counts, all zero.
constexpr uint64_t kMinFunctionSize = 1 + 2 * 4 + 3 + 7 * 4;
constexpr uint64_t kMinLocalSize = 1 + 2 * 4;  // an empty name, two ints
constexpr uint64_t kMinConstantSize = 1;       // a nil
constexpr uint64_t kMinStringSize = 1;         // a null upvalue name

constexpr int kNil = 0, kBoolean = 1, kFloat = 3, kInteger = 19, kShortString = 4,
              kLongString = 20;

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}
  bool ok() const { return why_ == nullptr; }
  const char* why() const { return why_; }
  bool at_end() const { return p_ == s_.size(); }

  // Records the first fault only; every read after it gives zeros.
  void fail(const char* why) {
    if (why_ == nullptr) why_ = why;
  }
  void skip(uint64_t n) {
    if (!ok()) return;
    if (n > s_.size() - p_) return fail("truncated");
    p_ += size_t(n);
  }
  uint8_t byte() { return value<uint8_t>(); }
  template <typename T>
  T value() {
    T v{};
    if (!ok()) return v;
    if (sizeof(T) > s_.size() - p_) {
      fail("truncated");
      return v;
    }
    std::memcpy(&v, s_.data() + p_, sizeof(T));
    p_ += sizeof(T);
    return v;
  }
  // An int count of items of at least min_item_size bytes each, all of which must fit in
  // what is left; 0 after a fault.
  int count(uint64_t min_item_size) {
    int n = value<int>();
    if (n < 0) fail("negative count");
    else if (uint64_t(n) > (s_.size() - p_) / min_item_size) fail("count beyond the end");
    return ok() ? n : 0;
  }
  // A string; false when it is the null string.
  bool string() {
    uint64_t size = byte();
    if (size == 0xFF) size = value<size_t>();
    if (size == 0) return false;
    skip(size - 1);
    return true;
  }
  void match(std::string_view bytes, const char* why) {
    if (!ok()) return;
    if (bytes.size() > s_.size() - p_ || s_.substr(p_, bytes.size()) != bytes) return fail(why);
    p_ += bytes.size();
  }

 private:
  std::string_view s_;
  size_t p_ = 0;
  const char* why_ = nullptr;
};

// The header; gives the closure's upvalue count.
int header(Reader& r) {
  r.match(std::string_view("\x1bLua\x53\x00\x19\x93\r\n\x1a\n", 12), "not a 5.3 dump");
  const uint8_t sizes[5] = {sizeof(int), sizeof(size_t), 4, sizeof(int64_t), sizeof(double)};
  for (uint8_t s : sizes) {
    if (r.byte() != s && r.ok()) r.fail("another machine's sizes");
  }
  int64_t i = r.value<int64_t>();
  double d = r.value<double>();
  if ((i != 0x5678 || d != 370.5) && r.ok()) r.fail("another machine's number formats");
  return r.byte();
}

void constants(Reader& r) {
  for (int i = r.count(kMinConstantSize); i > 0 && r.ok(); --i) {
    switch (r.byte()) {
      case kNil: break;
      case kBoolean: r.skip(1); break;
      case kFloat: case kInteger: r.skip(8); break;
      case kShortString: case kLongString:
        if (!r.string() && r.ok()) r.fail("null string constant");
        break;
      default: r.fail("unknown constant tag"); break;
    }
  }
}

// What the debug sections are checked against, kept while the nested functions are read.
struct OpenFunction {
  int nested_left;
  int code_count;
  int upvalue_count;
};

// Everything of a function before its nested functions.
OpenFunction function_head(Reader& r) {
  r.string();                   // source; null when stripped or the same as the parent's
  r.skip(2 * sizeof(int) + 3);  // lines, params, vararg, max_stack
  OpenFunction f{};
  f.code_count = r.count(4);
  r.skip(uint64_t(f.code_count) * 4);
  constants(r);
  f.upvalue_count = r.count(2);
  r.skip(uint64_t(f.upvalue_count) * 2);
  f.nested_left = r.count(kMinFunctionSize);
  return f;
}

void function_debug(Reader& r, const OpenFunction& f) {
  int lines = r.count(4);
  if (lines != 0 && lines != f.code_count && r.ok()) r.fail("line count is not the code count");
  r.skip(uint64_t(lines) * 4);
  for (int i = r.count(kMinLocalSize); i > 0 && r.ok(); --i) {
    if (!r.string() && r.ok()) r.fail("null local name");
    r.skip(2 * sizeof(int));
  }
  int names = r.count(kMinStringSize);
  if (names != 0 && names != f.upvalue_count && r.ok()) {
    r.fail("upvalue name count is not the upvalue count");
  }
  for (int i = names; i > 0 && r.ok(); --i) r.string();
}

}  // namespace

Status check_bytecode(std::string_view code, size_t max_depth) {
  Reader r(code);
  int closure_upvalues = header(r);
  std::vector<OpenFunction> open;  // the functions whose nested functions are being read
  open.push_back(function_head(r));
  if (open.back().upvalue_count != closure_upvalues && r.ok()) {
    r.fail("closure and function upvalue counts differ");
  }
  while (r.ok() && !open.empty()) {
    if (open.back().nested_left > 0) {
      --open.back().nested_left;
      if (open.size() >= max_depth) return Status::Corruption("函数嵌套过深");
      open.push_back(function_head(r));
      continue;
    }
    function_debug(r, open.back());
    open.pop_back();
  }
  if (r.ok() && !r.at_end()) r.fail("bytes after the dump");
  if (!r.ok()) return Status::Corruption(std::string("函数字节码无效::") + r.why());
  return Status::Ok();
}

}  // namespace korvane::orvex
