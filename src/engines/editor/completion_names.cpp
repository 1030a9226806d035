/*
 * Puts the fixed callback names ahead of the classes' short names, each of which is cut from the
 * end of the class name by a backward scan.
 */
#include "engines/editor/completion_names.hpp"

namespace korvane::editor {

std::optional<std::string> short_class_name(std::string_view name) {
  size_t begin = name.size();
  while (begin > 0) {
    char c = name[begin - 1];
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) break;
    --begin;
  }
  if (begin == name.size()) return std::nullopt;
  return std::string(name.substr(begin));
}

std::vector<std::optional<std::string>> completion_names(const std::vector<std::string>& classes) {
  std::vector<std::optional<std::string>> out;
  out.reserve(kCallbackNames.size() + classes.size());
  for (std::string_view n : kCallbackNames) out.emplace_back(std::string(n));
  // A class without a short name still gets an entry, so result 17 + i belongs to classes[i];
  // "a.b$" leaves an empty one there.
  for (const std::string& c : classes) out.push_back(short_class_name(c));
  return out;
}

}  // namespace korvane::editor
