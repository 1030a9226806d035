// The editor's outline of a script: the function headers in the text with the character
// offset just after each, found by a fixed textual form (not by parsing, so headers inside
// strings and comments count too). Pure functions; thread-safe.
//
// header := word spaces ['='] spaces "function" spaces word balanced
// word   := [A-Za-z0-9._]*        spaces := ' '*
// balanced := '(' (balanced | any character but parentheses)* ')'
//
// Matches are taken left to right, each at the leftmost position where one starts and none
// overlapping; a method header "function a:b()" does not have the form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::editor {

struct Header {
  std::string text;  // the matched text without its leading spaces
  int64_t end;       // characters (UTF-8 code points) from the start through the ')'
};

// Bytes that are not UTF-8 continuation bytes count as one character each, so text that is
// not valid UTF-8 still gets increasing offsets.
std::vector<Header> structure_list(std::string_view text);

}  // namespace korvane::editor
