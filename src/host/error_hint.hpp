// Hints that follow script error messages on stderr: a call or index of a nil global whose
// name is close to the short name of a simulated class is told which class and which import
// ("hint: did you mean Button? (import android.widget.*)"). Also the package lookup behind
// the warning of a wildcard import that names no simulated package. Thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane::host {

// The hint line for an error message (no newline), or "" when none applies.
std::string class_name_hint(std::string_view message);

// message with its hint, if any, as the second line.
std::string with_hint(const std::string& message);

// The candidate closest to name within a few edits (letter case ignored, a swap of two
// neighbours being one edit), or "" when none is close. Ties go to the earlier candidate.
std::string closest_name(std::string_view name, const std::vector<std::string>& candidates);

// Whether some simulated class lies in package pkg (given with its final dot), and the
// simulated package closest to it when none does ("" when none is close).
bool package_has_classes(std::string_view pkg);
std::string closest_package(std::string_view pkg);

}  // namespace korvane::host
