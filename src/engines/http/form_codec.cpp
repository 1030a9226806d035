// Multipart body (B is the boundary, CRLF a carriage return and line feed):
//   body       := field_part* file_part* "--" B "--" CRLF
//   field_part := "--" B CRLF "Content-Disposition:form-data;name=\"" name "\"" CRLF CRLF
//                 value CRLF
//   file_part  := "--" B CRLF "Content-Disposition:form-data;name=\"" name "\";filename=\""
//                 path "\"" CRLF "Content-Type:application/octet-stream" CRLF CRLF bytes CRLF
// B is kMultipartBoundary unless some name, value, path or file holds "--" B; then it is
// kMultipartBoundary followed by the smallest decimal number that makes "--" B occur in none.
#include "engines/http/form_codec.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace korvane::http {
namespace {

constexpr std::string_view kCrlf = "\r\n";

Status read_file(const std::string& path, std::string* out) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return Status::IoError("cannot open file '" + path + "': " + std::strerror(errno));
  char buf[64 * 1024];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) out->append(buf, n);
  if (std::ferror(f.get()))
    return Status::IoError("cannot read file '" + path + "': " + std::strerror(errno));
  return Status::Ok();
}

void open_part(std::string* body, std::string_view boundary, const std::string& name) {
  *body += "--";
  *body += boundary;
  *body += kCrlf;
  *body += "Content-Disposition:form-data;name=\"" + name + "\"";
}

bool is_value_char(char c) { return c != ',' && c != ';' && c != ' '; }
bool is_name_char(char c) { return c != '=' && is_value_char(c); }

// What follows each "--" kMultipartBoundary in text, up to kMaxSuffix characters.
constexpr size_t kMaxSuffix = 20;
void boundary_followers(std::string_view text, std::vector<std::string_view>* out) {
  std::string delimiter = "--" + std::string(kMultipartBoundary);
  for (size_t at = text.find(delimiter); at != std::string_view::npos;
       at = text.find(delimiter, at + 1))
    out->push_back(text.substr(at + delimiter.size(), kMaxSuffix));
}

// kMultipartBoundary, or it with the first number suffix that no part's text continues with.
std::string choose_boundary(const NamedTexts& fields, const NamedTexts& files,
                            const std::vector<std::string>& contents) {
  std::vector<std::string_view> followers;
  for (const auto& [name, value] : fields) {
    boundary_followers(name, &followers);
    boundary_followers(value, &followers);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    boundary_followers(files[i].first, &followers);
    boundary_followers(files[i].second, &followers);
    boundary_followers(contents[i], &followers);
  }
  if (followers.empty()) return std::string(kMultipartBoundary);
  // Each follower rules out at most kMaxSuffix numbers (those that are its prefixes), so the
  // search ends within followers.size() * kMaxSuffix + 1 numbers.
  for (size_t n = 1;; ++n) {
    std::string suffix = std::to_string(n);
    bool taken = std::any_of(followers.begin(), followers.end(), [&](std::string_view f) {
      return f.substr(0, suffix.size()) == suffix;
    });
    if (!taken) return std::string(kMultipartBoundary) + suffix;
  }
}

}  // namespace

std::string join_form(const std::vector<std::string>& pieces) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += '&';
    out += pieces[i];
  }
  return out;
}

Status build_multipart(const NamedTexts& fields, const NamedTexts& files, std::string* body,
                       std::string* boundary) {
  body->clear();
  std::vector<std::string> contents(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    Status st = read_file(files[i].second, &contents[i]);
    if (!st.ok()) return st;
  }
  *boundary = choose_boundary(fields, files, contents);
  size_t size = 0;
  for (const auto& [name, value] : fields) size += 80 + boundary->size() + name.size() + value.size();
  for (size_t i = 0; i < files.size(); ++i)
    size += 160 + boundary->size() + files[i].first.size() + files[i].second.size() +
            contents[i].size();
  body->reserve(size + boundary->size() + 8);
  for (const auto& [name, value] : fields) {
    open_part(body, *boundary, name);
    *body += kCrlf;
    *body += kCrlf;
    *body += value;
    *body += kCrlf;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    open_part(body, *boundary, files[i].first);
    *body += ";filename=\"" + files[i].second + "\"";
    *body += kCrlf;
    *body += "Content-Type:application/octet-stream";
    *body += kCrlf;
    *body += kCrlf;
    *body += contents[i];
    *body += kCrlf;
    std::string().swap(contents[i]);  // the file's bytes are held once, in the body
  }
  *body += "--";
  *body += *boundary;
  *body += "--";
  *body += kCrlf;
  return Status::Ok();
}

std::string extract_cookies(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    // A stretch starts at a name character; its name runs to the first other character, its
    // value from the '=' after it to the first ',', ';' or space ('=' included).
    if (!is_name_char(s[i])) {
      ++i;
      continue;
    }
    size_t name_end = i;
    while (name_end < s.size() && is_name_char(s[name_end])) ++name_end;
    if (name_end < s.size() && s[name_end] == '=' && name_end + 1 < s.size() &&
        is_value_char(s[name_end + 1])) {
      size_t value_end = name_end + 1;
      while (value_end < s.size() && is_value_char(s[value_end])) ++value_end;
      out.append(s.substr(i, value_end - i));
      out += "; ";
      i = value_end;
    } else {
      i = name_end;
    }
  }
  return out;
}

std::optional<std::string> default_referer(std::string_view url) {
  size_t at = url.find("http://");
  if (at == std::string_view::npos) return std::nullopt;
  size_t end = url.find('/', at + 7);
  if (end == std::string_view::npos) end = url.size();
  return std::string(url.substr(at, end - at));
}

}  // namespace korvane::http
