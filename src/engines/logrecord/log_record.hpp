// The log-record rule of the system log's long format: finding record headers, splitting a
// dump into records and removing the buffer banners. Pure functions over text; the views
// they return point into the caller's text. Safe to use from any thread.
//
// header := "[" sp* digits "-" digits sp* digits ":" digits ":" digits "." digits sp*
//           digits ":" sp* digits sp* letter "/" tag sp* "]"
//   sp := ' ', digits := [0-9]+, letter := [A-Za-z], tag := one or more bytes other than ' '
// Every run is greedy and gives back when the rest would fail: the tag takes the longest
// stretch that still lets " *]" follow (so it may hold ']' or even a line break).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::logrecord {

struct Span {
  size_t begin = 0;
  size_t end = 0;  // one past the header's "]"
};

// The end of the header that starts at pos (text[pos] == '['), or std::string_view::npos.
size_t match_header(std::string_view text, size_t pos);

// Every header in text, left to right, without overlaps. Linear in the text's size.
std::vector<Span> find_headers(std::string_view text);

// The records of text: each header starts a record that runs up to the next header or the end
// (line breaks kept); text before the first header is dropped; a text without any header is
// one record, the whole text (also when it is empty).
std::vector<std::string_view> split_records(std::string_view text);

// text without its buffer banners: every run of '-' followed by " beginning of", the rest of
// that line and its line feed.
std::string strip_banners(std::string_view text);
// The same, in place, for a large dump that should not be copied.
void strip_banners_in_place(std::string* text);

}  // namespace korvane::logrecord
