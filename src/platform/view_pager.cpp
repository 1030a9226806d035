/*
 * Holds a pager's adapter, current page index and listeners, and turns a page change into
 * onPageSelected calls. The page count bounds each change; it is read directly from a
 * BasePagerAdapter and asked through the bridge from any other adapter. The list adapter keeps
 * views and titles as two lists matched by position. The declarations bind the pager, its listener
 * interface and the adapters to their Java names.
 */
#include "platform/view_pager.hpp"

#include <algorithm>

#include "bridge/invoke.hpp"
#include "platform/java_util.hpp"

namespace korvane::platform {

// Returns to page 0 by plain assignment, so no listener is told of it.
void ViewPager::set_adapter(Ref a) {
  adapter_ = std::move(a);
  current_item = 0;
  auto* b = dynamic_cast<BasePagerAdapter*>(adapter_.get());
  note("adapter", b ? "BasePagerAdapter(" + std::to_string(b->count()) + " pages)"
                    : adapter_ ? adapter_->java_class()->simple_name() : "null");
}

Value BasePagerAdapter::title(int32_t position) const {
  // Bounded by the titles and not by count(), since there may be fewer titles than pages: with 3
  // pages and 2 titles, position 2 has none.
  if (position < 0 || position >= static_cast<int32_t>(titles_.size())) return Value();
  return titles_[static_cast<size_t>(position)];
}

int32_t ViewPager::page_count() const {
  if (auto* b = dynamic_cast<BasePagerAdapter*>(adapter_.get())) return b->count();
  if (!adapter_) return 0;
  Value n = bridge::call(adapter_, "getCount", {});
  // An answer that is not a number counts as no pages, which makes set_current_item() do nothing.
  return n.is_number() ? static_cast<int32_t>(n.as_integer()) : 0;
}

void ViewPager::set_current_item(int32_t item) {
  int32_t n = page_count();
  // Must come before the clamp: with no pages the upper bound would be -1, below the lower bound
  // 0, which std::clamp does not allow.
  if (n <= 0) return;
  // With 4 pages, 9 becomes 3 and -2 becomes 0.
  item = std::clamp(item, 0, n - 1);
  note("currentItem", std::to_string(item));
  // Asking for the page already current is noted above but tells no listener.
  if (item == current_item) return;
  // Set before the listeners run, so one that reads the current item sees the new page, and one
  // that sets the same item again stops at the check above instead of recursing.
  current_item = item;
  std::vector<Ref> listeners = page_listeners;  // a listener may remove itself
  // The single listener is told ahead of the added ones.
  if (page_listener) listeners.insert(listeners.begin(), page_listener);
  for (const Ref& l : listeners) bridge::call(l, "onPageSelected", {Value(item)});
}

namespace {

using bridge::Declare;
using PageListener = bridge::Java<"androidx.viewpager.widget.ViewPager$OnPageChangeListener">;

const Declare<> kOnPageChangeListener("androidx.viewpager.widget.ViewPager$OnPageChangeListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onPageScrolled", {"int", "float", "int"});
  c.add_abstract("onPageSelected", {"int"});
  c.add_abstract("onPageScrollStateChanged", {"int"});
});

std::shared_ptr<BasePagerAdapter> from_list(const Ref& list) {
  auto* l = dynamic_cast<bridge::ListLike*>(list.get());
  // The cast fails for null and for an object that is not a list, so both end here.
  if (l == nullptr) bridge::throw_java("java.lang.NullPointerException", "the list of views is null");
  return std::make_shared<BasePagerAdapter>(l->elements());
}

const Declare<> kPagerAdapter("androidx.viewpager.widget.PagerAdapter", [](auto& c) {
  c.abstract_class();
  c.add_abstract("getCount", {}, "int");
});

// A template, so that both adapter names below get the same members from one body.
template <typename D>
void base_pager_adapter(D& c) {
  c.extends("androidx.viewpager.widget.PagerAdapter");
  c.constructor([](bridge::Java<"java.util.List", Ref> list) { return from_list(list.value); });
  c.constructor([](bridge::Java<"java.util.List", Ref> list, bridge::Java<"java.util.List", Ref> titles) {
    auto* t = dynamic_cast<bridge::ListLike*>(titles.value.get());
    // The views pass through from_list() for its check, so a missing list throws, while missing
    // titles just give pages without titles.
    return std::make_shared<BasePagerAdapter>(from_list(list.value)->views(), t ? t->elements() : std::vector<Value>{});
  });
  c.method("getPageTitle", [](BasePagerAdapter& self, int32_t pos) {
    return bridge::Java<"java.lang.CharSequence", Value>{self.title(pos)};
  });
  c.method("getCount", &BasePagerAdapter::count);
  c.method("getData", [](BasePagerAdapter& self) { return bridge::make<ArrayList>(self.views()); });
}

const Declare<BasePagerAdapter> kBasePagerAdapter("com.android.korvane.core.ui.adapter.BasePagerAdapter",
                                                  [](auto& c) { base_pager_adapter(c); });
const Declare<BasePagerAdapter> kHostBasePagerAdapter("dev.aruzivadu.core.ui.adapter.BasePagerAdapter",
                                                      [](auto& c) { base_pager_adapter(c); });

const Declare<ViewPager> kViewPager("androidx.viewpager.widget.ViewPager", [](auto& c) {
  c.extends("android.view.ViewGroup");
  view_constructors<ViewPager>(c);
  c.method("setAdapter", [](ViewPager& self, bridge::Java<"androidx.viewpager.widget.PagerAdapter"> a) {
    self.set_adapter(a.value);
  });
  c.method("getAdapter", &ViewPager::adapter);
  c.method("setCurrentItem", [](ViewPager& self, int32_t i) { self.set_current_item(i); });
  // The flag, smooth scrolling on Android, has no effect here: the page changes at once either
  // way.
  c.method("setCurrentItem", [](ViewPager& self, int32_t i, bool) { self.set_current_item(i); });
  c.method("addOnPageChangeListener", [](ViewPager& self, PageListener l) {
    // Null is dropped because set_current_item() calls every entry without a check.
    if (l.value) self.page_listeners.push_back(l.value);
  });
  c.method("removeOnPageChangeListener", [](ViewPager& self, PageListener l) {
    // Removes every equal entry, so a listener added twice is gone after one call.
    std::erase(self.page_listeners, l.value);
  });
  c.method("clearOnPageChangeListeners", [](ViewPager& self) { self.page_listeners.clear(); });
  // Replaces the previous single listener; null clears it, and the added listeners are not
  // touched.
  c.method("setOnPageChangeListener", [](ViewPager& self, PageListener l) { self.page_listener = l.value; });
  c.method("getCurrentItem", [](ViewPager& self) { return self.current_item; });
});

const Declare<LayoutParams> kViewPagerParams("androidx.viewpager.widget.ViewPager$LayoutParams", [](auto& c) {
  c.extends("android.view.ViewGroup$LayoutParams");
  c.constructor([]() { return std::make_shared<LayoutParams>(LayoutParams::kMatchParent, LayoutParams::kMatchParent); });
});

}  // namespace
}  // namespace korvane::platform
