// The view-tree printer: an indented text of a view and its descendants for people (class,
// id name and number, layout parameters, then the properties set, in the order first set).
//   line := indent class [" #" id-name] [" (" id ")"] " [" params "]" (" " name "=" text)*
// Pager pages are shown below their pager, each line starting with "page: ".
#pragma once

#include <string>

#include "bridge/value.hpp"

namespace korvane::platform {

std::string view_tree(const bridge::Ref& view);

}  // namespace korvane::platform
