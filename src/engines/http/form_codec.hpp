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

// Boundary of multipart bodies: four hyphens and the keyboard's letter rows. A body whose parts
// hold "--" and this text gets it with a number appended instead, one that occurs in no part.
inline constexpr std::string_view kMultipartBoundary = "----qwertyuiopasdfghjklzxcvbnm";

using NamedTexts = std::vector<std::pair<std::string, std::string>>;

// Joins form pieces ("name=value" or ready-made texts) with "&". Nothing is encoded.
std::string join_form(const std::vector<std::string>& pieces);

// Builds the multipart body: every field part, then every file part (files maps a field name
// to a local path, read whole), then the closing boundary; *boundary receives the boundary
// used, for the Content-Type. Fails with an I/O error naming the path when a file cannot be
// read; body is then left empty.
Status build_multipart(const NamedTexts& fields, const NamedTexts& files, std::string* body,
                       std::string* boundary);

// The cookie string of a Set-Cookie value: every name=value stretch (name free of '=', ',',
// ';' and ' ', value free of ',', ';' and ' '), each followed by "; ".
std::string extract_cookies(std::string_view set_cookie);

// "http://" and what follows it up to the next '/', from its first occurrence in url;
// absent when url holds no "http://".
std::optional<std::string> default_referer(std::string_view url);

}  // namespace korvane::http
