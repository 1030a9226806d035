// java.io.FileOutputStream and java.io.ByteArrayOutputStream: the streams scripts hand to
// Bitmap.compress and write bytes to. A file stream opens (creates or truncates, or appends)
// its file at construction, as Java does, and raises FileNotFoundException when it cannot.
// Not synchronised: one thread writes a stream.
#include <cstdio>
#include <memory>

#include "bridge/array.hpp"
#include "bridge/declare.hpp"
#include "platform/bitmap.hpp"

namespace korvane::platform {
namespace {

using bridge::Value;
using ByteArray = bridge::Java<"byte[]">;

// Copies a range of a Java byte array into a string, the form in which a ByteSink takes its bytes.
std::string bytes_of(const bridge::Ref& arr, int32_t off, int32_t len) {
  auto* a = dynamic_cast<bridge::JavaArray*>(arr.get());
  if (a == nullptr) bridge::throw_java("java.lang.NullPointerException", "b is null");
  // The sum is widened to 64 bits because off = 2147483647 with len = 1 would overflow 32 bits and
  // could slip past the check. An off equal to the length with len = 0 passes and yields no bytes.
  if (off < 0 || len < 0 || int64_t{off} + len > a->length())
    bridge::throw_java("java.lang.IndexOutOfBoundsException", "off or len out of range");
  std::string s;
  // Java bytes are signed; the cast keeps the low eight bits, so -1 becomes 0xFF.
  for (int32_t i = 0; i < len; ++i) s += static_cast<char>(a->get(off + i).as_integer());
  return s;
}

// Needs its own null check: write(byte[]) evaluates the length before bytes_of runs, so this is
// where a null array is caught.
int32_t length_of(const bridge::Ref& arr) {
  auto* a = dynamic_cast<bridge::JavaArray*>(arr.get());
  if (a == nullptr) bridge::throw_java("java.lang.NullPointerException", "b is null");
  return static_cast<int32_t>(a->length());
}

// As a ByteSink it can be written by native code through write_bytes, the same path the Java write
// methods take.
class FileOutputStream : public bridge::Object, public ByteSink {
 public:
  static constexpr const char* kJavaName = "java.io.FileOutputStream";
  FileOutputStream(const std::string& path, bool append) : path_(path) {
    // fopen stops at the first NUL, so a path of "a", NUL, "b" would open the file "a" instead of
    // failing.
    if (path.find('\0') != std::string::npos) bridge::throw_java("java.io.FileNotFoundException", "Invalid file path");
    // Mode "wb" empties an existing file at once, even if nothing is written later; "ab" puts each
    // write at the end. Both are binary, so bytes are not translated.
    file_ = std::fopen(path.c_str(), append ? "ab" : "wb");
    if (file_ == nullptr) bridge::throw_java("java.io.FileNotFoundException", path + " (No such file or directory)");
  }
  // A stream dropped without close() still has its buffered bytes written out and its handle
  // released.
  ~FileOutputStream() override { close(); }
  void write_bytes(const std::string& bytes) override {
    // A null file_ means the stream was closed; passing it to fwrite would be undefined behaviour.
    if (file_ == nullptr) bridge::throw_java("java.io.IOException", "Stream Closed");
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
      bridge::throw_java("java.io.IOException", path_ + ": write failed");
  }
  void flush() {
    // Flushing a closed stream does nothing, unlike writing to one.
    if (file_ != nullptr) std::fflush(file_);
  }
  void close() {
    if (file_ != nullptr) std::fclose(file_);
    // Clearing the handle makes a second close() and the destructor harmless, where a repeated
    // fclose on one handle would be undefined. It is also what write_bytes tests.
    file_ = nullptr;
  }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};

class ByteArrayOutputStream : public bridge::Object, public ByteSink {
 public:
  static constexpr const char* kJavaName = "java.io.ByteArrayOutputStream";
  void write_bytes(const std::string& bytes) override { data_ += bytes; }
  const std::string& data() const { return data_; }
  // Drops the bytes but leaves the stream usable, so the next write starts from size 0.
  void reset() { data_.clear(); }

 private:
  std::string data_;
};

// Turns a file argument into a path: a string is used as it is, any other object through its
// to_string(). Null is refused first, since it has no text to take.
std::string path_of(const Value& v) {
  if (v.is_null()) bridge::throw_java("java.lang.NullPointerException", "file is null");
  return v.kind() == Value::Kind::kString ? v.as_string() : v.as_object()->to_string();
}

template <typename T, typename C>
void write_members(C& c) {
  // Java's write(int) stores just the low eight bits: 321 is 256 + 65, so it writes the single
  // byte 65.
  c.method("write", [](T& s, int32_t b) { s.write_bytes(std::string(1, static_cast<char>(b))); });
  c.method("write", [](T& s, ByteArray b) { s.write_bytes(bytes_of(b.value, 0, length_of(b.value))); });
  c.method("write", [](T& s, ByteArray b, int32_t off, int32_t len) { s.write_bytes(bytes_of(b.value, off, len)); });
}

// java.io.OutputStream is declared with the print streams (java_io_file.cpp).

const bridge::Declare<FileOutputStream> kFileOutputStream("java.io.FileOutputStream", [](auto& c) {
  c.extends("java.io.OutputStream");
  // A path or a java.io.File (its text is its path).
  c.constructor([](std::string path) { return std::make_shared<FileOutputStream>(path, false); });
  // The argument is typed as java.io.File for overload choice but arrives as a plain Value, which
  // path_of then reduces to text.
  c.constructor([](bridge::Java<"java.io.File", Value> f) { return std::make_shared<FileOutputStream>(path_of(f.value), false); });
  c.constructor([](std::string path, bool append) { return std::make_shared<FileOutputStream>(path, append); });
  c.constructor([](bridge::Java<"java.io.File", Value> f, bool append) {
    return std::make_shared<FileOutputStream>(path_of(f.value), append);
  });
  write_members<FileOutputStream>(c);
  c.method("flush", &FileOutputStream::flush);
  c.method("close", &FileOutputStream::close);
});

const bridge::Declare<ByteArrayOutputStream> kByteArrayOutputStream("java.io.ByteArrayOutputStream", [](auto& c) {
  c.extends("java.io.OutputStream");
  c.template constructor<>();
  // The initial capacity is not used, because the string grows as needed.
  c.constructor([](int32_t) { return std::make_shared<ByteArrayOutputStream>(); });
  write_members<ByteArrayOutputStream>(c);
  c.method("size", [](ByteArrayOutputStream& s) { return static_cast<int32_t>(s.data().size()); });
  c.method("reset", &ByteArrayOutputStream::reset);
  c.method("flush", [](ByteArrayOutputStream&) {});
  // Closing releases nothing and sets no flag, so the bytes can still be read, and more written,
  // afterwards.
  c.method("close", [](ByteArrayOutputStream&) {});
  // Hands over the collected bytes as a string with no character set conversion at this point.
  c.method("toString", [](ByteArrayOutputStream& s) { return s.data(); });
  c.method("toByteArray", [](ByteArrayOutputStream& s) {
    std::vector<Value> items;
    items.reserve(s.data().size());
    // The cast through signed char gives Java's byte range of -128 to 127 on every platform: 0xFF
    // becomes -1, where an unsigned plain char would give 255.
    for (char ch : s.data()) items.emplace_back(static_cast<int64_t>(static_cast<signed char>(ch)));
    const bridge::Class* bytes = bridge::ClassRegistry::array_of(&bridge::ClassRegistry::get("byte"));
    return ByteArray{std::make_shared<bridge::JavaArray>(bytes, std::move(items))};
  });
});

}  // namespace
}  // namespace korvane::platform
