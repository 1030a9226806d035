// Request and response texts of the convenience calls: the multipart body of an upload, the
// form body of a post, the cookie string taken from a reply's Set-Cookie value and the default
// referer of a download. Pure functions over strings (the multipart builder also reads the
// listed files); safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engines/status.hpp"

namespace korvane::http {

// Boundary of every multipart body: four hyphens and the keyboard's letter rows.
inline constexpr std::string_view kMultipartBoundary = "----qwertyuiopasdfghjklzxcvbnm";

using NamedTexts = std::vector<std::pair<std::string, std::string>>;

// Joins form pieces ("name=value" or ready-made texts) with "&". Nothing is encoded.
std::string join_form(const std::vector<std::string>& pieces);

// Builds the multipart body: every field part, then every file part (files maps a field name
// to a local path, read whole), then the closing boundary. Fails with an I/O error naming the
// path when a file cannot be read; body is then left empty.
Status build_multipart(const NamedTexts& fields, const NamedTexts& files, std::string* body);

// The cookie string of a Set-Cookie value: every name=value stretch (name and value free of
// '=', ',', ';' and ' '), each followed by "; ".
std::string extract_cookies(std::string_view set_cookie);

// "http://" and what follows it up to the next '/', from its first occurrence in url;
// absent when url holds no "http://".
std::optional<std::string> default_referer(std::string_view url);

}  // namespace korvane::http
