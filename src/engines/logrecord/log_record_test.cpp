#include "engines/logrecord/log_record.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvane::logrecord {
namespace {

constexpr size_t npos = std::string_view::npos;

TEST(LogRecord, HeaderMatchesAndEndsAtItsBracket) {
  struct Case {
    std::string text;
    size_t end;  // npos: no header at 0
  } cases[] = {
      {"[ 01-23 12:34:56.789  812:  830 I/MyTag ]\nmsg", 41},
      {"[01-23 12:34:56.789 812:830 I/lua]", 34},
      {"[1-2 3:4:5.6 7:8 E/t]", 21},
      {"[    1-2    3:4:5.6    7:    8    W/t    ]x", 42},
      {"[01-2312:34:56.789812:830 I/x]", 30},      // day and hour, fraction and pid run together
      {"[01-23 12:34:56.789 812:830I/x]", 31},     // no blank before the level
      {"[01-2 12:34:56.789 812:830 I/a]b] ]", 35},  // the longest tag that lets " *]" follow
      {"[01-2 12:34:56.789 812:830 I/a]b]c", 33},   // no blank: the last ']' of the run
      {"[01-2 12:34:56.789 812:830 I/a\nb ]", 34},  // a tag may hold a line break
      {"[01-2 12:34:56.789 812:830 I/ ]", npos},    // empty tag
      {"[01-2 12:34:56.789 812:830 I/]", npos},     // the only ']' cannot be the tag
      {"[01-2 12:34:56.789 812:830 I/tag", npos},   // no closing bracket
      {"[01-2 12:34:56.789 812:830 1/tag ]", npos}, // level must be a letter
      {"[01-23 12:34:56 812:830 I/tag ]", npos},    // time without fraction
      {"[01-2312:34:56.789 :830 I/tag ]", npos},    // pid missing
      {"[0-1:2:3.4 5:6 I/t ]", npos},               // day and hour together need two digits
      {"[01-2 12:34:56.7:830 I/t ]", npos},         // fraction and pid together need two digits
      {" [01-2 12:34:56.789 812:830 I/t ]", npos},  // not at the bracket
      {"", npos},
  };
  for (const Case& c : cases) EXPECT_EQ(match_header(c.text, 0), c.end) << c.text;
}

TEST(LogRecord, SplitsDumpIntoRecordsKeepingLineBreaks) {
  std::string text =
      "preamble\n"
      "[ 01-23 12:34:56.789  812:  830 I/lua ]\nhello\n\n"
      "[ 01-23 12:34:56.790  812:  830 E/app ]\nbad [x] thing\n\n"
      "[ 01-23 12:34:56.791  812:  831 W/Tag:x ]\nlast\n\n";
  auto recs = split_records(text);
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0], "[ 01-23 12:34:56.789  812:  830 I/lua ]\nhello\n\n");
  EXPECT_EQ(recs[1], "[ 01-23 12:34:56.790  812:  830 E/app ]\nbad [x] thing\n\n");
  EXPECT_EQ(recs[2], "[ 01-23 12:34:56.791  812:  831 W/Tag:x ]\nlast\n\n");
}

TEST(LogRecord, TextWithoutHeaderIsOneRecord) {
  for (std::string text : {std::string(), std::string("<run the app to see its log output>"),
                           std::string("[not a header]\n")}) {
    auto recs = split_records(text);
    ASSERT_EQ(recs.size(), 1u) << text;
    EXPECT_EQ(recs[0], text);
  }
}

TEST(LogRecord, ManyCandidateHeadersSharingOneRunStayLinear) {
  // Valid prefixes repeated with neither blank nor ']' anywhere: every candidate shares the
  // same tag run, which is scanned once.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "[1-11:1:1.11:1A/";
  EXPECT_TRUE(find_headers(text).empty());
  text += " ]";
  auto heads = find_headers(text);
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0].begin, 0u);
  EXPECT_EQ(heads[0].end, text.size());
}

TEST(LogRecord, StripsBufferBanners) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"--------- beginning of main\n[a]\n", "[a]\n"},
      {"x\n- beginning of system\n--------- beginning of crash\ny", "x\ny"},
      {"a-b -- beginning\n", "a-b -- beginning\n"},              // " beginning of" needed
      {"--------- beginning of main", "--------- beginning of main"},  // no line feed
      {"msg --- beginning of it all\nnext\n", "msg next\n"},     // the stretch may sit mid-line
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_banners(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace korvane::logrecord
