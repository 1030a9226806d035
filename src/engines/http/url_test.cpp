/*
 * Checks URL parsing, port choice, reference resolution and percent decoding through the public
 * functions. Most tests run a table of cases and print the input on a mismatch, so a new case is
 * usually one more row. The expected strings include the exact error messages, so rewording one in
 * the parser breaks a test here.
 */
#include "engines/http/url.hpp"

#include <gtest/gtest.h>

namespace korvane::http {
namespace {

TEST(Url, splits_absolute_urls_into_parts) {
  struct Case {
    const char* url;
    const char* host;
    // The comparison uses value_or(""), so the "h:" row shows only that no port text is stored.
    const char* port;  // "" when absent
    const char* target;
    const char* authority;
  } cases[] = {
      {"http://example.org", "example.org", "", "/", "example.org"},
      {"http://example.org:8080/a/b?x=1&y=2#frag", "example.org", "8080", "/a/b?x=1&y=2",
       "example.org:8080"},
      {"http://u:p@h/p", "h", "", "/p", "h"},
      {"http://[::1]:81/x", "::1", "81", "/x", "[::1]:81"},
      {"https://h?q", "h", "", "/?q", "h"},
      {"ftp://h:/p", "h", "", "/p", "h"},
  };
  for (const Case& c : cases) {
    Url u;
    ASSERT_TRUE(parse_url(c.url, &u).ok()) << c.url;
    EXPECT_EQ(u.host, c.host) << c.url;
    EXPECT_EQ(u.port.value_or(""), c.port) << c.url;
    EXPECT_EQ(u.target(), c.target) << c.url;
    EXPECT_EQ(u.authority(), c.authority) << c.url;
  }
}

// The rows reach the host error by different ways: an empty authority, nothing left between '@'
// and ':', and no "//" at all. "8o" fails on its letter, "99999" on the range.
TEST(Url, refuses_empty_hosts_and_bad_ports_with_messages) {
  struct Case {
    const char* url;
    const char* message;
  } cases[] = {
      {"http:///path", "invalid host ''"},     {"http://user@:80/", "invalid host ''"},
      {"example.org/path", "invalid host ''"}, {"http://h:99999/", "invalid port '99999'"},
      {"http://h:8o/", "invalid port '8o'"},
  };
  for (const Case& c : cases) {
    Url u;
    Status st = parse_url(c.url, &u);
    EXPECT_FALSE(st.ok()) << c.url;
    EXPECT_EQ(st.message(), c.message) << c.url;
  }
}

TEST(Url, default_port_is_443_for_https_else_the_given_one) {
  Url u;
  ASSERT_TRUE(parse_url("https://h/", &u).ok());
  EXPECT_EQ(effective_port(u, 80), 443);
  ASSERT_TRUE(parse_url("HTTPS://h/", &u).ok());
  EXPECT_EQ(effective_port(u, 80), 443);
  ASSERT_TRUE(parse_url("http://h/", &u).ok());
  EXPECT_EQ(effective_port(u, 8000), 8000);
  ASSERT_TRUE(parse_url("anything://h:81/", &u).ok());
  EXPECT_FALSE(u.is_tls());
  EXPECT_EQ(effective_port(u, 80), 81);
}

// The base has both a query and a ';' in its last segment, so the rows show when each survives:
// "?y" keeps "d;p" and replaces "q", while "g" drops both.
TEST(Url, resolves_references_against_a_base) {
  const char* base = "http://a/b/c/d;p?q";
  struct Case {
    const char* ref;
    const char* expected;
  } cases[] = {
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y#s", "http://a/b/c/g?y"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"https://other:444/x", "https://other:444/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_reference(base, c.ref), c.expected) << c.ref;
  // A base without a path needs the slash that merging adds.
  EXPECT_EQ(resolve_reference("http://h:81", "x"), "http://h:81/x");
}

// "%zz" has no hex digits and "%4" ends one digit short.
TEST(Url, percent_decode_keeps_malformed_escapes) {
  EXPECT_EQ(percent_decode("a%20b%3A"), "a b:");
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
}

}  // namespace
}  // namespace korvane::http
