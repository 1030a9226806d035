// Multipart body (B is kMultipartBoundary, CRLF a carriage return and line feed):
//   body       := field_part* file_part* "--" B "--" CRLF
//   field_part := "--" B CRLF "Content-Disposition:form-data;name=\"" name "\"" CRLF CRLF
//                 value CRLF
//   file_part  := "--" B CRLF "Content-Disposition:form-data;name=\"" name "\";filename=\""
//                 path "\"" CRLF "Content-Type:application/octet-stream" CRLF CRLF bytes CRLF
#include "engines/http/form_codec.hpp"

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

void open_part(std::string* body, const std::string& name) {
  *body += "--";
  *body += kMultipartBoundary;
  *body += kCrlf;
  *body += "Content-Disposition:form-data;name=\"" + name + "\"";
}

bool is_cookie_char(char c) { return c != '=' && c != ',' && c != ';' && c != ' '; }

}  // namespace

std::string join_form(const std::vector<std::string>& pieces) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += '&';
    out += pieces[i];
  }
  return out;
}

Status build_multipart(const NamedTexts& fields, const NamedTexts& files, std::string* body) {
  body->clear();
  std::vector<std::string> contents(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    Status st = read_file(files[i].second, &contents[i]);
    if (!st.ok()) return st;
  }
  for (const auto& [name, value] : fields) {
    open_part(body, name);
    *body += kCrlf;
    *body += kCrlf;
    *body += value;
    *body += kCrlf;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    open_part(body, files[i].first);
    *body += ";filename=\"" + files[i].second + "\"";
    *body += kCrlf;
    *body += "Content-Type:application/octet-stream";
    *body += kCrlf;
    *body += kCrlf;
    *body += contents[i];
    *body += kCrlf;
  }
  *body += "--";
  *body += kMultipartBoundary;
  *body += "--";
  *body += kCrlf;
  return Status::Ok();
}

std::string extract_cookies(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    // A stretch starts at a cookie character; its name runs to the first non-cookie char.
    if (!is_cookie_char(s[i])) {
      ++i;
      continue;
    }
    size_t name_end = i;
    while (name_end < s.size() && is_cookie_char(s[name_end])) ++name_end;
    if (name_end < s.size() && s[name_end] == '=' && name_end + 1 < s.size() &&
        is_cookie_char(s[name_end + 1])) {
      size_t value_end = name_end + 1;
      while (value_end < s.size() && is_cookie_char(s[value_end])) ++value_end;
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
