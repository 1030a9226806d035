/*
 * Walks a script and its quoted imports recursively and hands each file's short names to a
 * callback. A file's text is first searched for imports, each name is turned into an existing path
 * beside the script, and that path is scanned before the file's own names are lexed and reported.
 * The caller's set of seen paths is shared by the whole walk and keeps it finite.
 */
#include "engines/editor/import_scan.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engines/editor/lexer.hpp"

namespace korvane::editor {
namespace {

constexpr std::string_view kImport = "import \"";

bool is_module_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
}

bool read_whole(const std::string& path, std::string* out, int* err) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *err = errno;
    return false;
  }
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  bool ok = std::ferror(f) == 0;
  *err = ok ? 0 : errno;
  std::fclose(f);
  return ok;
}

// Returns the first candidate that can be opened, so template order is priority: "a.b" tries
// a/b.lua before a/b.aly. Each template must contain a '?', since replace throws when find returns
// npos. An empty result means that none opened.
std::string resolve(const std::vector<std::string>& templates, const std::string& name) {
  std::string rel = name;
  for (char& c : rel)
    if (c == '.') c = '/';
  for (const std::string& t : templates) {
    std::string path = t;
    path.replace(path.find('?'), 1, rel);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f != nullptr) {
      std::fclose(f);
      return path;
    }
  }
  return "";
}

class Scanner {
 public:
  Scanner(std::vector<std::string> templates, std::unordered_set<std::string>& seen,
          const std::function<void(const std::vector<std::string>&)>& on_file)
      : templates_(std::move(templates)), seen_(seen), on_file_(on_file) {}

  // False only when the file could not be read; *err then holds the reason.
  bool scan(const std::string& path, int* err, const std::string* given = nullptr) {
    // The path is marked before its imports are followed, so two files that import each other end
    // the recursion here instead of looping.
    if (!seen_.insert(path).second) return true;
    std::string read;
    if (given == nullptr && !read_whole(path, &read, err)) return false;
    const std::string& text = given ? *given : read;
    for (const std::string& name : quoted_imports(text)) {
      std::string module = resolve(templates_, name);
      int ignored = 0;
      // Modules are read from disk, as given is not passed on, and a failed read drops only that
      // module.
      if (!module.empty()) scan(module, &ignored);
    }
    // Reported after the recursion, which puts imported modules ahead of their importer.
    on_file_(short_names(text));
    return true;
  }

 private:
  std::vector<std::string> templates_;
  std::unordered_set<std::string>& seen_;
  const std::function<void(const std::vector<std::string>&)>& on_file_;
};

}  // namespace

std::vector<std::string> module_templates(const std::string& script) {
  size_t slash = script.rfind('/');
  std::string dir = slash == std::string::npos ? "" : script.substr(0, slash + 1);
  return {dir + "?.lua", dir + "?.aly"};
}

std::vector<std::string> quoted_imports(std::string_view text) {
  std::vector<std::string> out;
  for (size_t at = text.find(kImport); at != std::string_view::npos; at = text.find(kImport, at + 1)) {
    size_t begin = at + kImport.size();
    size_t end = begin;
    while (end < text.size() && is_module_char(text[end])) ++end;
    // Rejects an empty name, a name stopped by another character, and text that ends before the
    // closing quote.
    if (end > begin && end < text.size() && text[end] == '"')
      out.emplace_back(text.substr(begin, end - begin));
  }
  return out;
}

std::vector<std::string> short_names(std::string_view text) {
  std::vector<std::string> out;
  // The views point into text, not into out, so they stay valid when out reallocates.
  std::unordered_set<std::string_view> have;
  have.reserve(1024);
  Lexer lexer(text);
  bool after_dot = false;
  while (std::optional<TokenKind> kind = lexer.advance()) {
    if (*kind == TokenKind::kName && !after_dot && have.insert(lexer.text()).second)
      out.emplace_back(lexer.text());
    // Comments and spaces yield no token, so in "a. b" the b still follows a dot and is left out.
    after_dot = *kind == TokenKind::kDot;
  }
  return out;
}

// Unlike short_class_name this cuts only at '.' or '$': "a.b_c" gives "b_c", not "c".
std::string class_key(std::string_view text_form) {
  size_t sep = text_form.find_last_of(".$");
  return sep == std::string_view::npos ? "" : std::string(text_form.substr(sep + 1));
}

Status scan_project(const std::string& script, std::unordered_set<std::string>& seen,
                    const std::function<void(const std::vector<std::string>& names)>& on_file,
                    const std::string* script_text) {
  Scanner scanner(module_templates(script), seen, on_file);
  int err = 0;
  // A script already in seen counts as success and makes no callback.
  if (!scanner.scan(script, &err, script_text)) return Status::IoError(script + ": " + std::strerror(err));
  return Status::Ok();
}

}  // namespace korvane::editor
