/*
 * Opens a zip archive read-only for the length of one call, walks its entries by index, and either
 * writes them to disk or returns the bytes of one. Both public functions share the same opening
 * and whole-entry reading steps, so an entry is held in memory in full before it is used. Errors
 * from libzip come back as a Status with its message.
 */
#include "engines/zip/zip_archive.hpp"

#include "engines/zip/libzip.hpp"

#include <filesystem>
#include <fstream>
#include <memory>

namespace korvane::zip {
namespace {

namespace fs = std::filesystem;

struct Closer {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using Archive = std::unique_ptr<zip_t, Closer>;

Status open(const std::string& path, Archive* out) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) {
    zip_error_t e;
    zip_error_init_with_code(&e, err);
    std::string msg = path + ": " + zip_error_strerror(&e);
    zip_error_fini(&e);
    // A file that is missing or cannot be opened is NotFound; other codes, such as not being a
    // zip, are Corruption.
    return err == ZIP_ER_NOENT || err == ZIP_ER_OPEN ? Status::NotFound(msg) : Status::Corruption(msg);
  }
  out->reset(z);
  return Status::Ok();
}

Status read_index(zip_t* z, zip_uint64_t i, std::string* out) {
  zip_stat_t st;
  if (zip_stat_index(z, i, 0, &st) != 0) return Status::Corruption(zip_strerror(z));
  zip_file_t* f = zip_fopen_index(z, i, 0);
  if (!f) return Status::Corruption(zip_strerror(z));
  // Sized from the archive's own index; a read that gives fewer bytes is an error, not a short
  // result.
  out->assign(static_cast<size_t>(st.size), '\0');
  zip_int64_t n = st.size ? zip_fread(f, out->data(), st.size) : 0;
  zip_fclose(f);
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) return Status::Corruption(std::string("cannot read entry ") + st.name);
  return Status::Ok();
}

// Judges the name alone: "a/../b" is refused though it would stay inside, while "a..b" passes, as
// only a whole component counts.
bool inside(const std::string& name) {
  fs::path p(name);
  if (p.is_absolute() || name.empty()) return false;
  for (const auto& part : p)
    if (part == "..") return false;
  return true;
}

}  // namespace

Status extract(const std::string& zip_path, const std::string& target) {
  Archive z;
  Status st = open(zip_path, &z);
  if (!st.ok()) return st;
  std::error_code ec;
  fs::create_directories(target, ec);
  zip_int64_t n = zip_get_num_entries(z.get(), 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), 0);
    if (!name) return Status::Corruption(zip_strerror(z.get()));
    if (!inside(name)) return Status::InvalidArgument(std::string("entry outside the target folder: ") + name);
    fs::path dest = fs::path(target) / name;
    // A trailing slash marks a folder entry. back() needs a non-empty name, which inside() has
    // ensured.
    if (std::string(name).back() == '/') {
      fs::create_directories(dest, ec);
      continue;
    }
    // An archive need not list a folder before its files. If this fails, the write below fails and
    // reports it.
    fs::create_directories(dest.parent_path(), ec);
    std::string data;
    st = read_index(z.get(), static_cast<zip_uint64_t>(i), &data);
    if (!st.ok()) return st;
    std::ofstream out(dest, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out.flush()) return Status::IoError("cannot write " + dest.string());
  }
  return Status::Ok();
}

Status read_entry(const std::string& zip_path, const std::string& name, std::string* out, bool* found) {
  *found = false;
  out->clear();
  Archive z;
  Status st = open(zip_path, &z);
  if (!st.ok()) return st;
  zip_int64_t n = zip_get_num_entries(z.get(), 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* entry = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), 0);
    if (entry && name == entry) {
      *found = true;
      return read_index(z.get(), static_cast<zip_uint64_t>(i), out);
    }
  }
  // A name that is not there is no error: the result is Ok with *found still false.
  return Status::Ok();
}

}  // namespace korvane::zip
