#include "platform/view_tree.hpp"

#include <algorithm>

#include "platform/view_group.hpp"
#include "platform/view_pager.hpp"

namespace korvane::platform {
namespace {

void print(const bridge::Ref& obj, int depth, const char* prefix, std::string& out) {
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += prefix;
  auto* view = dynamic_cast<View*>(obj.get());
  if (view == nullptr) {
    out += (obj ? obj->to_string() : "null") + "\n";
    return;
  }
  out += view->java_class()->simple_name();
  if (!view->id_name().empty()) out += " #" + view->id_name();
  if (view->id() != View::kNoId) out += " (" + int_text(view->id(), true) + ")";
  if (auto* lp = dynamic_cast<LayoutParams*>(view->layout_params().get())) out += " [" + lp->describe() + "]";
  // Properties by name, so that the text does not depend on the order a table was walked in.
  auto noted = view->noted();
  // An adapter shows what it holds now, not what it held when it was set.
  for (auto& [name, text] : noted)
    if (std::string now = view->current_note(name); !now.empty()) text = std::move(now);
  std::sort(noted.begin(), noted.end());
  for (const auto& [name, text] : noted) out += " " + name + "=" + text;
  out += "\n";
  if (auto* group = dynamic_cast<ViewGroup*>(view))
    for (const bridge::Ref& child : group->children()) print(child, depth + 1, "", out);
  if (auto* pager = dynamic_cast<ViewPager*>(view))
    if (auto* adapter = dynamic_cast<BasePagerAdapter*>(pager->adapter().get()))
      for (const Value& page : adapter->views()) print(page.object_or_null(), depth + 1, "page: ", out);
}

}  // namespace

std::string view_tree(const bridge::Ref& view) {
  std::string out;
  print(view, 0, "", out);
  return out;
}

}  // namespace korvane::platform
