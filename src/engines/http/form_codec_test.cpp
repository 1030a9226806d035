/*
 * Checks the form codec by exact text: cookie extraction, the default referer, and multipart
 * bodies built from literal fields and temporary files. The multipart tests write a file, pass its
 * path to build_multipart and compare the body byte for byte, or split it with parts_of when the
 * boundary itself varies. Each temporary file's name carries the process id, so test processes
 * running at once do not overwrite each other's input.
 */
#include "engines/http/form_codec.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace korvane::http {
namespace {

TEST(FormCodec, cookie_string_lists_every_name_value_stretch) {
  struct Case {
    const char* set_cookie;
    const char* expected;
  } cases[] = {
      {"sid=abc; Path=/; HttpOnly", "sid=abc; Path=/; "},
      {"a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT, b=2; Secure", "a=1; Expires=Wed; b=2; "},
      {"HttpOnly; Secure", ""},
      {"", ""},
      {"k=v=w", "k=v=w; "},
      {"tok=YWJjZA==; Path=/", "tok=YWJjZA==; Path=/; "},
      {"x==y; =z; t=", "x==y; "},
      {"tok=a%3Db; Max-Age=60; Domain=.example.org",
       "tok=a%3Db; Max-Age=60; Domain=.example.org; "},
  };
  // For "x==y; =z; t=" the value of x is "=y", since only the first '=' ends a name; "=z" has no
  // name and "t=" no value, so both drop out. An Expires date is cut at its comma, and its
  // remaining words hold no '='.
  for (const Case& c : cases) EXPECT_EQ(extract_cookies(c.set_cookie), c.expected) << c.set_cookie;
}

TEST(FormCodec, default_referer_is_the_http_prefix_up_to_the_path) {
  EXPECT_EQ(default_referer("http://host/dir/file"), "http://host");
  EXPECT_EQ(default_referer("http://host:81"), "http://host:81");
  EXPECT_EQ(default_referer("https://host/dir"), std::nullopt);
  EXPECT_EQ(default_referer("https://h/?u=http://inner/x"), "http://inner");
}

TEST(FormCodec, multipart_puts_fields_before_files_and_names_the_path) {
  std::string path = ::testing::TempDir() + "/form_codec_upload." + std::to_string(::getpid()) + ".bin";
  {
    std::ofstream out(path, std::ios::binary);
    // The explicit length keeps the zero byte and the B after it; the block's end closes the
    // stream, so the bytes are on file before the build reads them.
    out << std::string("A\0B", 3);
  }
  std::string body, boundary;
  ASSERT_TRUE(
      build_multipart({{"f1", "one"}, {"f2", "two"}}, {{"file", path}}, &body, &boundary).ok());
  EXPECT_EQ(boundary, kMultipartBoundary);
  // Six hyphens: two of the delimiter, then the four that begin kMultipartBoundary.
  const std::string b = "------qwertyuiopasdfghjklzxcvbnm";
  std::string expected = b + "\r\nContent-Disposition:form-data;name=\"f1\"\r\n\r\none\r\n" + b +
                         "\r\nContent-Disposition:form-data;name=\"f2\"\r\n\r\ntwo\r\n" + b +
                         "\r\nContent-Disposition:form-data;name=\"file\";filename=\"" + path +
                         "\"\r\nContent-Type:application/octet-stream\r\n\r\n" +
                         std::string("A\0B", 3) + "\r\n" + b + "--\r\n";
  EXPECT_EQ(body, expected);
  std::remove(path.c_str());
}

TEST(FormCodec, multipart_fails_on_a_missing_file) {
  // The old text proves that a failed build empties body.
  std::string body = "stale", boundary;
  Status st = build_multipart({{"a", "b"}}, {{"f", "/nonexistent/x.bin"}}, &body, &boundary);
  EXPECT_EQ(st.kind(), Status::Kind::kIoError);
  EXPECT_EQ(st.message(), "cannot open file '/nonexistent/x.bin': No such file or directory");
  EXPECT_EQ(body, "");
}

TEST(FormCodec, empty_multipart_is_the_closing_boundary) {
  std::string body, boundary;
  ASSERT_TRUE(build_multipart({}, {}, &body, &boundary).ok());
  EXPECT_EQ(body, "------qwertyuiopasdfghjklzxcvbnm--\r\n");
}

// Splits body at "\r\n--" boundary lines into the parts' texts (headers and content).
std::vector<std::string> parts_of(const std::string& body, const std::string& boundary) {
  std::string delimiter = "--" + boundary;
  std::vector<std::string> parts;
  EXPECT_EQ(body.compare(0, delimiter.size(), delimiter), 0);
  size_t at = delimiter.size();
  for (;;) {
    // Searching with the leading CRLF leaves a part's own final line break out of the delimiter;
    // at + 2 below skips the CRLF that ends the boundary line.
    size_t next = body.find("\r\n" + delimiter, at);
    if (next == std::string::npos) break;
    parts.push_back(body.substr(at + 2, next - at - 2));
    at = next + 2 + delimiter.size();
  }
  EXPECT_EQ(body.substr(at), "--\r\n");
  return parts;
}

TEST(FormCodec, multipart_holding_the_boundary_line_gets_another_boundary) {
  const std::string line = "--" + std::string(kMultipartBoundary);
  std::string path = ::testing::TempDir() + "/form_codec_boundary." + std::to_string(::getpid()) + ".bin";
  struct Case {
    const char* name;
    std::string field;
    std::string file;
    std::string boundary;
  } cases[] = {
      {"in a field", "a\r\n" + line + "\r\nb", "plain", std::string(kMultipartBoundary) + "1"},
      {"in a file", "plain", line + "--\r\n", std::string(kMultipartBoundary) + "1"},
      {"suffixes taken", line + "1x " + line + "2", line + "3" + line,
       std::string(kMultipartBoundary) + "4"},
      {"prefix of a longer suffix", line + "12", "x", std::string(kMultipartBoundary) + "2"},
  };
  // A number is taken when any text continues the boundary with it: "12" rules out 1 as its
  // prefix, so 2 is chosen. In "suffixes taken" 1, 2 and 3 are used up, and the bare boundary
  // ending the file rules out none.
  for (const Case& c : cases) {
    {
      std::ofstream out(path, std::ios::binary);
      out << c.file;
    }
    std::string body, boundary;
    ASSERT_TRUE(build_multipart({{"f", c.field}}, {{"file", path}}, &body, &boundary).ok());
    EXPECT_EQ(boundary, c.boundary) << c.name;
    std::vector<std::string> parts = parts_of(body, boundary);
    // Stops here on a wrong count, as the checks below index both parts.
    ASSERT_EQ(parts.size(), 2u) << c.name;
    EXPECT_EQ(parts[0], "Content-Disposition:form-data;name=\"f\"\r\n\r\n" + c.field) << c.name;
    EXPECT_EQ(parts[1].substr(parts[1].size() - c.file.size()), c.file) << c.name;
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace korvane::http
