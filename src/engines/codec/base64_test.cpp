#include "engines/codec/base64.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace korvane::codec {
namespace {

std::string all_bytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

TEST(Base64, EncodesKnownTexts) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"a", "YQ=="},
      {"ab", "YWI="},
      {"abc", "YWJj"},
      {"abcd", "YWJjZA=="},
      {"hello world!", "aGVsbG8gd29ybGQh"},
      {"\xFB\xFF", "-_8="},                // 62 and 63 use the URL-safe characters
      {"\xFB\xEF\xBE", "----"},
      {"\xFF\xFF\xFF", "____"},
      {std::string("\0\0\0\0", 4), "AAAAAA=="},
      {"0123456789abcdefghij", "MDEyMzQ1Njc4OWFiY2RlZmdoaWo="},  // crosses the 6-byte loop
  };
  for (const Case& c : cases) EXPECT_EQ(base64_encode(c.in), c.out) << "input " << c.in;
}

TEST(Base64, DecodesTolerantly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"YQ==", "a"},
      {"YQ", "a"},
      {"YQ=", "a"},
      {"YWI", "ab"},
      {"YWI=", "ab"},
      {"YWJj", "abc"},
      {"YWJjZA", "abcd"},
      {"-_8=", "\xFB\xFF"},
      {"AB=C", std::string("\x00\x02", 2)},  // missing third character: taken as 0 for the fourth
      {"YQ==YWI=", "aab"},                   // padding inside the text ends a group only
      {"YQ!!", "a"},                         // unknown characters in places 3 and 4 are missing
      {"aGVsbG8gd29ybGQhaGVsbG8gd29ybGQh", "hello world!hello world!"},
  };
  for (const Case& c : cases) {
    std::string out = "stale";
    Status st = base64_decode(c.in, &out);
    ASSERT_TRUE(st.ok()) << c.in << ": " << st.message();
    EXPECT_EQ(out, c.out) << "input " << c.in;
  }
}

TEST(Base64, RejectsMissingFirstOrSecondCharacter) {
  struct Case {
    std::string in, message;
  } cases[] = {
      {"Y", "base64.decode(), incomplete group at position 1"},
      {"YWJjZ", "base64.decode(), incomplete group at position 5"},
      {"=YQ=", "base64.decode(), non-base64 char '=' at position 1"},
      {"Y=Q=", "base64.decode(), non-base64 char '=' at position 2"},
      {"YWJj+w==", "base64.decode(), non-base64 char '+' at position 5"},  // standard alphabet
      {"Y/jj", "base64.decode(), non-base64 char '/' at position 2"},
      {"YW/j", "base64.decode(), non-base64 char '/' at position 3"},  // not taken as padding
      {"YWJ+", "base64.decode(), non-base64 char '+' at position 4"},
      {"YW=/", "base64.decode(), non-base64 char '/' at position 4"},  // after padding too
      {"YWJjYQ+", "base64.decode(), non-base64 char '+' at position 7"},  // short last group
      {"YWJj\nYQ==", "base64.decode(), non-base64 char '\n' at position 5"},  // nothing skipped
      {"YWJ\nj===", "base64.decode(), non-base64 char '=' at position 6"},  // a break shifts groups
      {"YQ== ", "base64.decode(), non-base64 char ' ' at position 5"},
      {"YWJjYWJjYWJjYWJjYWJj*WJj", "base64.decode(), non-base64 char '*' at position 21"},
  };
  for (const Case& c : cases) {
    std::string out;
    Status st = base64_decode(c.in, &out);
    EXPECT_EQ(st.kind(), Status::Kind::kInvalidArgument) << c.in;
    EXPECT_EQ(st.message(), c.message) << "input " << c.in;
  }
}

// Long inputs go through the wide blocks; a bad character anywhere must still be found
// and named at its own position, and a good text after a tolerated group must go on.
TEST(Base64, FindsBadCharacterAtEveryPositionOfLongText) {
  const std::string good = base64_encode(std::string(150, 'k'));  // 200 characters
  for (size_t i = 0; i < good.size(); ++i) {
    std::string in = good;
    in[i] = '.';
    std::string out;
    Status st = base64_decode(in, &out);
    if (i % 4 < 2) {
      EXPECT_EQ(st.message(),
                "base64.decode(), non-base64 char '.' at position " + std::to_string(i + 1));
    } else {
      ASSERT_TRUE(st.ok()) << "position " << i;
      EXPECT_EQ(out.size(), 149u) << "position " << i;  // that group lost one byte
      EXPECT_EQ(out.substr(0, i / 4 * 3), std::string(i / 4 * 3, 'k'));
      EXPECT_EQ(out.substr(i / 4 * 3 + 2), std::string(149 - i / 4 * 3 - 2, 'k'));
    }
  }
}

// '+' and '/' are refused in every place of a group, in the wide blocks as in the tail.
TEST(Base64, RefusesStandardAlphabetCharactersAtEveryPosition) {
  const std::string good = base64_encode(std::string(150, 'k'));  // 200 characters
  for (char c : {'+', '/'}) {
    for (size_t i = 0; i < good.size(); ++i) {
      std::string in = good;
      in[i] = c;
      std::string out = "stale";
      Status st = base64_decode(in, &out);
      EXPECT_EQ(st.message(), std::string("base64.decode(), non-base64 char '") + c +
                                  "' at position " + std::to_string(i + 1));
      EXPECT_EQ(out, "") << c << " at position " << i;
    }
  }
}

TEST(Base64, EveryByteValueRoundTripsAtEveryTailLength) {
  std::string bytes = all_bytes();
  for (size_t cut = 0; cut <= 3; ++cut) {
    std::string in = bytes.substr(cut);
    std::string enc = base64_encode(in);
    EXPECT_EQ(enc.find_first_of("+/"), std::string::npos);
    std::string out;
    ASSERT_TRUE(base64_decode(enc, &out).ok());
    EXPECT_EQ(out, in) << "cut " << cut;
  }
}

TEST(Base64, RandomDataRoundTripsPaddedAndUnpadded) {
  std::mt19937 rng(7);
  for (size_t n = 0; n < 300; ++n) {
    std::string in(n, '\0');
    for (char& c : in) c = static_cast<char>(rng());
    std::string enc = base64_encode(in);
    ASSERT_EQ(enc.size(), base64_encoded_size(n));
    std::string out;
    ASSERT_TRUE(base64_decode(enc, &out).ok());
    ASSERT_EQ(out, in) << "length " << n;
    std::string bare = enc.substr(0, enc.find('='));
    ASSERT_TRUE(base64_decode(bare, &out).ok());
    ASSERT_EQ(out, in) << "unpadded, length " << n;
  }
}

}  // namespace
}  // namespace korvane::codec
