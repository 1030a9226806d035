// The pager (androidx ViewPager) with its PagerAdapter, and the page host's BasePagerAdapter
// that shows a list of views as pages in list order. Used on the UI thread.
#pragma once

#include <vector>

#include "platform/view_group.hpp"

namespace korvane::platform {

class BasePagerAdapter : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "com.android.korvane.core.ui.adapter.BasePagerAdapter";
  explicit BasePagerAdapter(std::vector<Value> views) : views_(std::move(views)) {}
  int32_t count() const { return static_cast<int32_t>(views_.size()); }
  const std::vector<Value>& views() const { return views_; }

 private:
  std::vector<Value> views_;
};

class ViewPager : public ViewGroup {
 public:
  static constexpr const char* kJavaName = "androidx.viewpager.widget.ViewPager";
  using ViewGroup::ViewGroup;
  void set_adapter(Ref a);
  const Ref& adapter() const { return adapter_; }
  int32_t current_item = 0;

 private:
  Ref adapter_;
};

}  // namespace korvane::platform
