// Status: the outcome of an engine operation, a kind and a message; engines never throw
// across their interfaces. Cheap to copy; safe to share between threads.
#pragma once

#include <string>
#include <utility>

namespace korvane {

class Status {
 public:
  enum class Kind { kOk, kNotFound, kCorruption, kIoError, kInvalidArgument, kUnsupported };

  Status() = default;
  static Status Ok() { return Status(); }
  static Status NotFound(std::string msg) { return Status(Kind::kNotFound, std::move(msg)); }
  static Status Corruption(std::string msg) { return Status(Kind::kCorruption, std::move(msg)); }
  static Status IoError(std::string msg) { return Status(Kind::kIoError, std::move(msg)); }
  static Status InvalidArgument(std::string msg) {
    return Status(Kind::kInvalidArgument, std::move(msg));
  }
  static Status Unsupported(std::string msg) { return Status(Kind::kUnsupported, std::move(msg)); }

  bool ok() const { return kind_ == Kind::kOk; }
  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

 private:
  Status(Kind kind, std::string msg) : kind_(kind), message_(std::move(msg)) {}
  Kind kind_ = Kind::kOk;
  std::string message_;
};

}  // namespace korvane
