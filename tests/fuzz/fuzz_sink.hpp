// A sink for the fuzz harnesses of the nested reader: it keeps the shape of the tree it is
// given (one counter per open container) and aborts when the reader's events contradict it.
// One thread.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engines/orvex/nested.hpp"

namespace korvane::fuzz {

class CheckingSink : public orvex::nested::Sink {
 public:
  Status open(bool) override {
    open_.push_back(0);
    return Status::Ok();
  }
  Status close() override {
    expect(!open_.empty(), "close without an open container");
    open_.pop_back();
    pending_ = true;
    return Status::Ok();
  }
  Status leaf(const orvex::nested::Leaf&) override {
    pending_ = true;
    return Status::Ok();
  }
  Status place(Place) override {
    expect(pending_ && !open_.empty(), "place without a complete node and a container");
    pending_ = false;
    ++open_.back();
    return Status::Ok();
  }
  // After a successful read: every container closed and the root complete.
  void finish() const { expect(open_.empty() && pending_, "unfinished tree"); }

 private:
  static void expect(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "nested reader: %s\n", what);
    std::abort();
  }
  std::vector<size_t> open_;
  bool pending_ = false;
};

// Reads data in the dialect with and without a sink; both runs must agree.
inline void check_reader(const uint8_t* data, size_t size, orvex::nested::Dialect dialect) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t end_check = 0, end_sink = 0;
  bool nothing = false;
  orvex::nested::Shape shape;
  Status check = orvex::nested::read(bytes, 0, dialect, nullptr, &end_check, &nothing, &shape);
  CheckingSink sink;
  Status built = orvex::nested::read(bytes, 0, dialect, &sink, &end_sink, &nothing);
  if (check.ok() != built.ok() || (check.ok() && end_check != end_sink) ||
      (check.ok() && !nothing && (end_check > size || shape.depth > size))) {
    std::fprintf(stderr, "nested reader: runs disagree\n");
    std::abort();
  }
  if (built.ok() && !nothing) sink.finish();
}

}  // namespace korvane::fuzz
