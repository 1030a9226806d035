// dump     := header upvalues:u8 function
// header   := "\x1bLua" 0x53 0x00 "\x19\x93\r\n\x1a\n" sizes:u8[5] 0x5678:int64 370.5:f64
// function := source:string line:int last:int params:u8 vararg:u8 stack:u8
//             n:int code:u32[n]  n:int constant[n]  n:int upvalue:u8[2][n]
//             n:int function[n]  n:int line:int[n]  n:int (string int int)[n]  n:int string[n]
// constant := 0 | 1 u8 | 3 f64 | 19 int64 | 4 string | 20 string
// string   := size:u8 (0xff size:size_t)? bytes[size - 1]        (size 0: no string)
#include "engines/orvex/bytecode_check.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

namespace korvane::orvex {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}
  bool ok() const { return ok_; }

  bool skip(uint64_t n) {
    if (!ok_ || n > s_.size() - p_) return ok_ = false;
    p_ += size_t(n);
    return true;
  }
  uint8_t byte() {
    if (!skip(1)) return 0;
    return uint8_t(s_[p_ - 1]);
  }
  template <typename T>
  T value() {
    T v{};
    if (skip(sizeof(T))) std::memcpy(&v, s_.data() + p_ - sizeof(T), sizeof(T));
    return v;
  }
  // A non-negative int count of items of item_size bytes that must fit in what is left.
  int count(uint64_t item_size) {
    int n = value<int>();
    if (n < 0 || (item_size && uint64_t(n) > (s_.size() - p_) / item_size)) ok_ = false;
    return ok_ ? n : 0;
  }
  void string() {
    uint64_t size = byte();
    if (size == 0xFF) size = value<size_t>();
    if (size > 0) skip(size - 1);
  }
  bool match(std::string_view bytes) {
    if (!ok_ || bytes.size() > s_.size() - p_ || s_.substr(p_, bytes.size()) != bytes) {
      return ok_ = false;
    }
    p_ += bytes.size();
    return true;
  }

 private:
  std::string_view s_;
  size_t p_ = 0;
  bool ok_ = true;
};

void header(Reader& r) {
  r.match(std::string_view("\x1bLua\x53\x00\x19\x93\r\n\x1a\n", 12));
  const uint8_t sizes[5] = {sizeof(int), sizeof(size_t), 4, sizeof(int64_t), sizeof(double)};
  for (uint8_t s : sizes) {
    if (r.byte() != s) r.skip(UINT64_MAX);  // another machine's dump
  }
  if (r.value<int64_t>() != 0x5678 || r.value<double>() != 370.5) r.skip(UINT64_MAX);
  r.byte();  // upvalues of the main function
}

// Everything of a function before its nested functions; returns their count.
int function_head(Reader& r) {
  r.string();
  r.value<int>();
  r.value<int>();
  r.skip(3);
  r.skip(uint64_t(r.count(4)) * 4);
  for (int i = r.count(1); i > 0 && r.ok(); --i) {
    switch (r.byte()) {
      case 0: break;
      case 1: r.skip(1); break;
      case 3: case 19: r.skip(8); break;
      case 4: case 20: r.string(); break;
      default: r.skip(UINT64_MAX); break;
    }
  }
  r.skip(uint64_t(r.count(2)) * 2);
  return r.count(1);
}

void function_debug(Reader& r) {
  r.skip(uint64_t(r.count(4)) * 4);
  for (int i = r.count(1); i > 0 && r.ok(); --i) {
    r.string();
    r.skip(2 * sizeof(int));
  }
  for (int i = r.count(1); i > 0 && r.ok(); --i) r.string();
}

}  // namespace

Status check_bytecode(std::string_view code, size_t max_depth) {
  Reader r(code);
  header(r);
  std::vector<int> pending;  // nested functions still to read, per open function
  pending.push_back(function_head(r));
  while (r.ok() && !pending.empty()) {
    if (pending.back() > 0) {
      --pending.back();
      if (pending.size() >= max_depth) return Status::Corruption("函数嵌套过深");
      pending.push_back(function_head(r));
      continue;
    }
    function_debug(r);
    pending.pop_back();
  }
  return r.ok() ? Status::Ok() : Status::Corruption("函数字节码无效");
}

}  // namespace korvane::orvex
