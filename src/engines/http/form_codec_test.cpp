#include "engines/http/form_codec.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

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
      {"k=v=w", "k=v; "},
      {"x==y; =z; t=", ""},
      {"tok=a%3Db; Max-Age=60; Domain=.example.org",
       "tok=a%3Db; Max-Age=60; Domain=.example.org; "},
  };
  for (const Case& c : cases) EXPECT_EQ(extract_cookies(c.set_cookie), c.expected) << c.set_cookie;
}

TEST(FormCodec, default_referer_is_the_http_prefix_up_to_the_path) {
  EXPECT_EQ(default_referer("http://host/dir/file"), "http://host");
  EXPECT_EQ(default_referer("http://host:81"), "http://host:81");
  EXPECT_EQ(default_referer("https://host/dir"), std::nullopt);
  EXPECT_EQ(default_referer("https://h/?u=http://inner/x"), "http://inner");
}

TEST(FormCodec, multipart_puts_fields_before_files_and_names_the_path) {
  std::string path = ::testing::TempDir() + "/form_codec_upload.bin";
  {
    std::ofstream out(path, std::ios::binary);
    out << std::string("A\0B", 3);
  }
  std::string body;
  ASSERT_TRUE(build_multipart({{"f1", "one"}, {"f2", "two"}}, {{"file", path}}, &body).ok());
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
  std::string body = "stale";
  Status st = build_multipart({{"a", "b"}}, {{"f", "/nonexistent/x.bin"}}, &body);
  EXPECT_EQ(st.kind(), Status::Kind::kIoError);
  EXPECT_EQ(st.message(), "cannot open file '/nonexistent/x.bin': No such file or directory");
  EXPECT_EQ(body, "");
}

TEST(FormCodec, empty_multipart_is_the_closing_boundary) {
  std::string body;
  ASSERT_TRUE(build_multipart({}, {}, &body).ok());
  EXPECT_EQ(body, "------qwertyuiopasdfghjklzxcvbnm--\r\n");
}

}  // namespace
}  // namespace korvane::http
