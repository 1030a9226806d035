/*
 * Copies folder trees, packs a file or folder into a zip archive, unpacks one, and reads or writes
 * whole files, reporting failures as a Status. When packing, zip_tree opens the archive and
 * add_tree or add_file only register entries; libzip reads the contents in zip_close, so the
 * sources must stay in place until then. When unpacking, unzip_tree checks every entry name before
 * it writes the first file. The function that opens an archive also closes or discards it; the
 * helpers just borrow the handle.
 */
#include "engines/archive/file_tree.hpp"

#include "engines/zip/libzip.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace korvane::archive {
namespace {

namespace fs = std::filesystem;

Status io_error(const std::string& what, const std::string& path, const std::string& why) {
  return Status::IoError(what + " " + path + ": " + why);
}

// The error lives in the archive handle, so the text must be fetched before zip_discard frees it.
std::string zip_message(zip_t* z) { return zip_error_strerror(zip_get_error(z)); }

// Adds the file at path under the entry name; libzip reads it when the archive is closed.
Status add_file(zip_t* z, const fs::path& path, const std::string& name) {
  zip_source_t* src = zip_source_file(z, path.c_str(), 0, -1);
  if (src == nullptr) return io_error("cannot read", path.string(), zip_message(z));
  if (zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
    // libzip takes over the source only when the add succeeds; after a failure it must be freed
    // here.
    zip_source_free(src);
    return io_error("cannot add", path.string(), zip_message(z));
  }
  return Status::Ok();
}

Status add_tree(zip_t* z, const fs::path& root, const std::string& name) {
  // The folder gets an entry of its own, so an empty one survives packing. With root /a/docs and
  // name docs, the file /a/docs/x/y.txt becomes docs/x/y.txt.
  if (zip_dir_add(z, (name + "/").c_str(), ZIP_FL_ENC_UTF_8) < 0)
    return io_error("cannot add", root.string(), zip_message(z));
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = name + "/" + fs::relative(it->path(), root).generic_string();
    Status s = it->is_directory() ? (zip_dir_add(z, (entry + "/").c_str(), ZIP_FL_ENC_UTF_8) < 0
                                         ? io_error("cannot add", it->path().string(), zip_message(z))
                                         : Status::Ok())
                                  : add_file(z, it->path(), entry);
    if (!s.ok()) return s;
  }
  // The loop ends both after the last item and on a listing error; ec tells the two apart.
  if (ec) return io_error("cannot list", root.string(), ec.message());
  return Status::Ok();
}

// The path an entry unpacks to, or empty when the name would leave the folder.
fs::path entry_target(const fs::path& folder, const std::string& name) {
  // Normalizing first leaves ".." only where a name really climbs out: "a/../b" becomes "b" and
  // passes, "a/../../b" becomes "../b" and is refused. Absolute names are refused because joining
  // one to folder would drop folder.
  fs::path rel = fs::path(name).lexically_normal();
  if (name.empty() || rel.is_absolute() || rel.has_root_name()) return {};
  for (const auto& part : rel)
    if (part == "..") return {};
  return folder / rel;
}

Status extract_entry(zip_t* z, zip_uint64_t i, const fs::path& target) {
  zip_file_t* f = zip_fopen_index(z, i, 0);
  if (f == nullptr) return io_error("cannot read entry of", target.string(), zip_message(z));
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  char buf[64 * 1024];
  zip_int64_t n = 0;
  while (out && (n = zip_fread(f, buf, sizeof buf)) > 0) out.write(buf, n);
  // n keeps the last zip_fread result: 0 at the end of the entry, negative on a read error.
  bool read_ok = n >= 0;
  zip_fclose(f);
  if (!out || !read_ok) return io_error("cannot write", target.string(), "write or read failed");
  return Status::Ok();
}

}  // namespace

// Merges into an existing target: files of the same name are replaced, others there stay.
Status copy_tree(const std::string& source, const std::string& target) {
  std::error_code ec;
  fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) return io_error("cannot copy", source, ec.message());
  return Status::Ok();
}

Status zip_tree(const std::string& source, const std::string& archive_path) {
  fs::path src = fs::path(source).lexically_normal();
  // "docs/" has an empty file name, which would leave the top entry unnamed; its parent path is
  // "docs".
  if (src.has_relative_path() && !src.has_filename()) src = src.parent_path();
  std::error_code ec;
  auto type = fs::status(src, ec).type();
  if (type != fs::file_type::regular && type != fs::file_type::directory)
    return Status::NotFound("no file or folder " + source);
  int err = 0;
  zip_t* z = zip_open(archive_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (z == nullptr) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    // A failed zip_open gives no handle to ask, only a code. The message belongs to ze, so it is
    // copied into the Status before zip_error_fini.
    Status s = io_error("cannot create", archive_path, zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return s;
  }
  std::string name = src.filename().string();
  Status s = type == fs::file_type::directory ? add_tree(z, src, name) : add_file(z, src, name);
  if (!s.ok()) {
    zip_discard(z);
    return s;
  }
  if (zip_close(z) < 0) {
    s = io_error("cannot write", archive_path, zip_message(z));
    // A failed zip_close leaves the handle open, so it still has to be released.
    zip_discard(z);
  }
  return s;
}

Status unzip_tree(const std::string& archive_path, const std::string& folder) {
  int err = 0;
  zip_t* z = zip_open(archive_path.c_str(), ZIP_RDONLY, &err);
  if (z == nullptr) return io_error("cannot open archive", archive_path, "not a readable zip");
  zip_int64_t count = zip_get_num_entries(z, 0);
  std::vector<fs::path> targets;
  // First pass: names only, so a refused entry leaves the disk untouched. targets[i] belongs to
  // entry i, which the second pass relies on.
  for (zip_int64_t i = 0; i < count; ++i) {
    std::string name = zip_get_name(z, i, 0);
    fs::path t = entry_target(folder, name);
    if (t.empty()) {
      zip_discard(z);
      return Status::InvalidArgument("entry leaves the target folder: " + name);
    }
    targets.push_back(t);
  }
  Status s;
  std::error_code ec;
  for (zip_int64_t i = 0; s.ok() && i < count; ++i) {
    std::string name = zip_get_name(z, i, 0);
    bool dir = !name.empty() && name.back() == '/';
    // Parents are made for files too, since an archive may hold a/b.txt without an entry for a/.
    // The loop stops at the first failure, and what was already unpacked stays.
    fs::create_directories(dir ? targets[i] : targets[i].parent_path(), ec);
    if (ec) s = io_error("cannot make", targets[i].string(), ec.message());
    else if (!dir) s = extract_entry(z, i, targets[i]);
  }
  zip_discard(z);
  return s;
}

Status write_file(const std::string& path, const std::string& text) {
  std::error_code ec;
  fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return io_error("cannot open", path, "for writing");
  out << text;
  // Closing flushes the buffer, so a write error that shows up only then is caught by the test
  // below.
  out.close();
  if (!out) return io_error("cannot write", path, "write failed");
  return Status::Ok();
}

Status read_file(const std::string& path, std::string* content) {
  std::error_code ec;
  // Tested first because opening a folder as a stream can succeed on Linux. On failure *content is
  // left as it was.
  if (!fs::is_regular_file(path, ec)) return Status::NotFound("cannot open " + path + ": not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) return io_error("cannot open", path, "for reading");
  std::ostringstream all;
  all << in.rdbuf();
  *content = std::move(all).str();
  return Status::Ok();
}

}  // namespace korvane::archive
