// File trees as whole units: copy a file or folder tree, pack one into a zip archive, unpack
// an archive into a folder. Every call works on real paths, keeps no state and may run on any
// thread; failures come back as a Status naming the path concerned.
#pragma once

#include <string>

#include "engines/status.hpp"

namespace korvane::archive {

// Copies a file or a folder tree so that target becomes the copy: copying folder "a" holding
// "inner/x.txt" to "b" gives "b/inner/x.txt". Existing files in the target are replaced.
Status copy_tree(const std::string& source, const std::string& target);

// Writes a zip archive at exactly archive_path (replaced when it exists). Entry names start
// with the source's own name: a file "dir/f.txt" packs as "f.txt", a folder "dir/a" as "a/"
// followed by "a/inner/x.txt" and so on, so unpacking recreates the folder by its name.
Status zip_tree(const std::string& source, const std::string& archive_path);

// Unpacks every entry of the archive under folder (made when missing). An entry whose name is
// absolute or climbs out of the folder ("../x") fails the call before anything is written.
Status unzip_tree(const std::string& archive_path, const std::string& folder);

// Writes text as the whole content of the file, making the missing parent folders first.
Status write_file(const std::string& path, const std::string& text);

// Reads the whole file: NotFound when path is not a regular file, IoError when it cannot be read.
Status read_file(const std::string& path, std::string* content);

}  // namespace korvane::archive
