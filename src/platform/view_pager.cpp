#include "platform/view_pager.hpp"

#include "platform/java_util.hpp"

namespace korvane::platform {

void ViewPager::set_adapter(Ref a) {
  adapter_ = std::move(a);
  current_item = 0;
  auto* b = dynamic_cast<BasePagerAdapter*>(adapter_.get());
  note("adapter", b ? "BasePagerAdapter(" + std::to_string(b->count()) + " pages)"
                    : adapter_ ? adapter_->java_class()->simple_name() : "null");
}

namespace {

using bridge::Declare;

std::shared_ptr<BasePagerAdapter> from_list(const Ref& list) {
  auto* l = dynamic_cast<bridge::ListLike*>(list.get());
  if (l == nullptr) bridge::throw_java("java.lang.NullPointerException", "the list of views is null");
  return std::make_shared<BasePagerAdapter>(l->elements());
}

const Declare<> kPagerAdapter("androidx.viewpager.widget.PagerAdapter", [](auto& c) {
  c.abstract_class();
  c.add_abstract("getCount", {}, "int");
});

template <typename D>
void base_pager_adapter(D& c) {
  c.extends("androidx.viewpager.widget.PagerAdapter");
  c.constructor([](bridge::Java<"java.util.List", Ref> list) { return from_list(list.value); });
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
  c.method("setCurrentItem", [](ViewPager& self, int32_t i) {
    self.current_item = i;
    self.note("currentItem", std::to_string(i));
  });
  c.method("getCurrentItem", [](ViewPager& self) { return self.current_item; });
});

const Declare<LayoutParams> kViewPagerParams("androidx.viewpager.widget.ViewPager$LayoutParams", [](auto& c) {
  c.extends("android.view.ViewGroup$LayoutParams");
  c.constructor([]() { return std::make_shared<LayoutParams>(LayoutParams::kMatchParent, LayoutParams::kMatchParent); });
});

}  // namespace
}  // namespace korvane::platform
