/*
 * Checks hex dumping and packing with tables of exact results, then with generated input that
 * reaches every byte value and every position of a long text. Position matters because hex_pack
 * tries a quick pass over the whole input and rescans for the error to report only when that pass
 * fails. The round trips feed dump output back into the matching pack function, so a change to
 * either side's format shows up there.
 */
#include "engines/codec/hex.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvane::codec {
namespace {

using namespace std::string_literals;

// hex_dump appends, so starting from a fresh string gives the dump alone.
std::string dump(std::string_view in, std::string_view delim = {}) {
  std::string out;
  hex_dump(in, delim, &out);
  return out;
}

TEST(Hex, DumpsWithAndWithoutDelimiter) {
  // The s suffix on a literal keeps its zero bytes, which would otherwise end the string early.
  struct Case {
    std::string in, delim, out;
  } cases[] = {
      {"", "", ""},
      {"", ":", ""},
      {"A", ":", "41"},
      {"ABC", "", "414243"},
      {"ABC", ":", "41:42:43"},
      {"ABC", ", ", "41, 42, 43"},
      {"\x00\x0f\xf0\xff"s, " ", "00 0F F0 FF"},
  };
  for (const Case& c : cases) EXPECT_EQ(dump(c.in, c.delim), c.out) << c.out;
  std::string out = "[";
  hex_dump("ABC", ":", &out);
  EXPECT_EQ(out, "[41:42:43") << "appends to what the output holds";
}

TEST(Hex, SmartDumpFramesRunsOfControlCharacters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"A\r\nB", "A<0D0A>B"},
      {"\x01", "<01>"},
      {"\x1f \x7f", "<1F> <7F>"},
      {"\x00\x00x"s, "<0000>x"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},  // bytes above 127 are copied
      {"<41>", "<41>"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex_smart_dump(c.in), c.out) << c.out;
}

TEST(Hex, PacksDigitsOfEitherCaseIgnoringWhiteSpace) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"41 42", "AB"},
      {"414243", "ABC"},
      {"00ff7Fa0", "\x00\xff\x7f\xa0"s},
      {" 4\t1\n4\v2\f\r", "AB"},  // white space may split a pair
      {"  ", ""},
  };
  for (const Case& c : cases) {
    // Old content shows that the output is replaced even when the result is empty.
    std::string out = "stale";
    Status st = hex_pack(c.in, &out);
    ASSERT_TRUE(st.ok()) << c.in << ": " << st.message();
    EXPECT_EQ(out, c.out) << "input " << c.in;
  }
}

TEST(Hex, PackReportsOddLengthBeforeBadCharacters) {
  // Positions count in the text left after white space is dropped: "41 4G" becomes "414G", so the
  // G is at 4, not 5.
  struct Case {
    std::string in, message;
  } cases[] = {
      {"ABC", "Length 'ABC' (3) length is odd"},
      {"4 1 4", "Length '414' (3) length is odd"},  // the text after white space is removed
      {"AZ1", "Length 'AZ1' (3) length is odd"},     // odd wins over the bad character
      {"AZ", "hex.pack(), non-hex char 'Z' at position 2"},
      {"41 4G", "hex.pack(), non-hex char 'G' at position 4"},
      {"0x41", "hex.pack(), non-hex char 'x' at position 2"},
      {"41\xC3\xA9", "hex.pack(), non-hex char '\xC3' at position 3"},
  };
  for (const Case& c : cases) {
    std::string out;
    Status st = hex_pack(c.in, &out);
    EXPECT_EQ(st.kind(), Status::Kind::kInvalidArgument) << c.in;
    EXPECT_EQ(st.message(), c.message) << "input " << c.in;
  }
}

TEST(Hex, PackFindsBadCharacterAtEveryPositionOfLongText) {
  std::string good;
  // With vector kernels, 200 digits make three blocks of 64 and leave 8 for the table loop, so
  // both paths meet the bad character.
  hex_dump(std::string(100, '\x5a'), {}, &good);  // 200 digits: wide blocks and a tail
  for (size_t i = 0; i < good.size(); ++i) {
    std::string in = good;
    // The length stays even, so the quick pass runs and has to notice the bad digit itself.
    in[i] = 'g';
    std::string out;
    EXPECT_EQ(hex_pack(in, &out).message(),
              "hex.pack(), non-hex char 'g' at position " + std::to_string(i + 1));
    // Dropping the space leaves 199 digits, so the length error comes up, quoting the text without
    // the space.
    in[i] = ' ';
    EXPECT_EQ(hex_pack(in, &out).message(), "Length '" + good.substr(0, i) +
                                                good.substr(i + 1) + "' (199) length is odd");
  }
  std::string out;
  ASSERT_TRUE(hex_pack(good, &out).ok());
  EXPECT_EQ(out, std::string(100, '\x5a'));
}

TEST(Hex, EveryByteValueRoundTrips) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  // An empty delimiter gives 512 digits for the quick pass; a one-character delimiter gives 512 +
  // 255 = 767 characters, an odd length that goes straight to the path that drops white space.
  for (std::string_view delim : {"", " ", "\n"}) {
    std::string out;
    ASSERT_TRUE(hex_pack(dump(bytes, delim), &out).ok());
    EXPECT_EQ(out, bytes) << "delimiter '" << delim << "'";
  }
  std::string back;
  // The '<' among these bytes is followed by '=', not a digit, so it is copied back and not read
  // as the start of a frame.
  ASSERT_TRUE(hex_smart_pack(hex_smart_dump(bytes), &back).ok());
  EXPECT_EQ(back, bytes) << "smart forms";
}

// A '<' that opens no valid frame is copied alone and the scan resumes right after it: in "<<41>>"
// the first one is kept, "<41>" becomes "A" and the last '>' is plain text.
TEST(Hex, SmartPackReplacesOnlyWellFormedFrames) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"A<0D0A>B", "A\r\nB"},
      {"x<41>y<4a4B>", "xAyJK"},
      {"<>", "<>"},
      {"<4 1>", "<4 1>"},
      {"<41", "<41"},
      {"<<41>>", "<A>"},
      {"a < b > c", "a < b > c"},
      {"<0G>", "<0G>"},
  };
  for (const Case& c : cases) {
    std::string out;
    Status st = hex_smart_pack(c.in, &out);
    ASSERT_TRUE(st.ok()) << c.in << ": " << st.message();
    EXPECT_EQ(out, c.out) << "input " << c.in;
  }
  std::string out;
  // The error quotes the digits of the frame only, not the text around it.
  Status st = hex_smart_pack("ok<414>", &out);
  EXPECT_EQ(st.message(), "Length '414' (3) length is odd");
}

}  // namespace
}  // namespace korvane::codec
