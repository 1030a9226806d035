#include "host/error_hint.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include "bridge/class.hpp"

namespace korvane::host {
namespace {

// Packages whose classes resolve by short name as soon as the import module has loaded.
constexpr std::string_view kInitialPackages[] = {"java.lang.", "java.util.", "com.vintra."};

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Edits from a to b (insert, delete, substitute, swap neighbours), letter case ignored.
size_t edit_distance(std::string_view a, std::string_view b) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
  for (size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

// How many edits still count as a slip of the keyboard for a name of this length.
size_t allowed_edits(size_t length) { return length <= 3 ? 0 : length <= 5 ? 1 : 2; }

// The global named in "attempt to call|index a nil value (global 'NAME')" on the first line.
std::string nil_global(std::string_view message) {
  std::string_view line = message.substr(0, message.find('\n'));
  for (std::string_view what : {"attempt to call a nil value (global '", "attempt to index a nil value (global '"}) {
    size_t at = line.find(what);
    if (at == std::string_view::npos) continue;
    size_t start = at + what.size();
    size_t end = line.find('\'', start);
    if (end != std::string_view::npos) return std::string(line.substr(start, end - start));
  }
  return "";
}

std::string package_of(std::string_view full) {
  size_t dot = full.rfind('.');
  return dot == std::string_view::npos ? "" : std::string(full.substr(0, dot + 1));
}

}  // namespace

std::string closest_name(std::string_view name, const std::vector<std::string>& candidates) {
  const size_t allowed = allowed_edits(name.size());
  std::string best;
  size_t best_d = allowed + 1;
  for (const std::string& c : candidates) {
    if (c.size() > name.size() + allowed || c.size() + allowed < name.size()) continue;
    size_t d = edit_distance(name, c);
    if (d < best_d) {
      best_d = d;
      best = c;
    }
  }
  return best;
}

std::string class_name_hint(std::string_view message) {
  std::string name = nil_global(message);
  if (name.empty()) return "";
  std::vector<std::string> full, shorts;
  for (std::string& n : bridge::ClassRegistry::declared_names()) {
    if (n.find('$') != std::string::npos) continue;  // nested classes have no short name
    size_t dot = n.rfind('.');
    shorts.push_back(n.substr(dot == std::string::npos ? 0 : dot + 1));
    full.push_back(std::move(n));
  }
  std::string best = closest_name(name, shorts);
  if (best.empty()) return "";
  // Of several classes with that short name, the first by full name (android.* before java.*).
  size_t at = std::find(shorts.begin(), shorts.end(), best) - shorts.begin();
  std::string pkg = package_of(full[at]);
  bool initial = std::find(std::begin(kInitialPackages), std::end(kInitialPackages), pkg) != std::end(kInitialPackages);
  std::string how = initial || pkg.empty() ? "require \"import\"" : "import " + pkg + "*";
  return "hint: did you mean " + best + "? (" + how + ")";
}

std::string with_hint(const std::string& message) {
  std::string hint = class_name_hint(message);
  if (hint.empty()) return message;
  size_t nl = message.find('\n');
  if (nl == std::string::npos) return message + "\n" + hint;
  return message.substr(0, nl + 1) + hint + message.substr(nl);
}

bool package_has_classes(std::string_view pkg) {
  for (const std::string& n : bridge::ClassRegistry::declared_names())
    if (n.starts_with(pkg) && n.find('.', pkg.size()) == std::string::npos) return true;
  return false;
}

std::string closest_package(std::string_view pkg) {
  std::set<std::string> packages;
  for (const std::string& n : bridge::ClassRegistry::declared_names()) packages.insert(package_of(n));
  return closest_name(pkg, std::vector<std::string>(packages.begin(), packages.end()));
}

}  // namespace korvane::host
