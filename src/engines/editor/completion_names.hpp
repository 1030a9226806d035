// The editor's completion names: the page-project callback names every script may define,
// then the short name of each class. Pure functions; thread-safe.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::editor {

inline constexpr std::array<std::string_view, 17> kCallbackNames = {
    "onCreate",        "onStart",          "onResume",       "onPause",
    "onStop",          "onDestroy",        "onMenuItemClick", "onDrawerListItemClick",
    "onActivityResult", "onResult",        "onSearchEvent",   "onFloatingActionButtonClick",
    "onClick",         "onTouch",          "onLongClick",     "onItemClick",
    "onItemLongClick"};

// The trailing run of ASCII letters and digits of a class name (android.widget.Button:
// Button; a$B: B; a_b: b), or nothing when the name does not end in one.
std::optional<std::string> short_class_name(std::string_view name);

// The callback names, then short_class_name of each class (nothing where it has none).
std::vector<std::optional<std::string>> completion_names(const std::vector<std::string>& classes);

}  // namespace korvane::editor
