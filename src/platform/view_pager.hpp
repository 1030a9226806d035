// The pager (androidx ViewPager) with its PagerAdapter, and the page host's BasePagerAdapter
// that shows a list of views as pages in list order. Used on the UI thread.
#pragma once

#include <vector>

#include "platform/view_group.hpp"

namespace korvane::platform {

class BasePagerAdapter : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "com.android.korvane.core.ui.adapter.BasePagerAdapter";
  explicit BasePagerAdapter(std::vector<Value> views, std::vector<Value> titles = {})
      : views_(std::move(views)), titles_(std::move(titles)) {}
  int32_t count() const { return static_cast<int32_t>(views_.size()); }
  const std::vector<Value>& views() const { return views_; }
  // The title of the page at position; null when it has none.
  Value title(int32_t position) const;

 private:
  std::vector<Value> views_;
  std::vector<Value> titles_;
};

class ViewPager : public ViewGroup {
 public:
  static constexpr const char* kJavaName = "androidx.viewpager.widget.ViewPager";
  using ViewGroup::ViewGroup;
  void set_adapter(Ref a);
  const Ref& adapter() const { return adapter_; }
  // ViewPager.setCurrentItem: clamped to the pages; a new page notifies onPageSelected.
  void set_current_item(int32_t item);
  int32_t current_item = 0;
  // The page on screen: the current item's view of a BasePagerAdapter, set by the layout pass
  // (null when there is none).
  Ref shown_page;
  std::vector<Ref> page_listeners;  // addOnPageChangeListener, in order
  Ref page_listener;                // setOnPageChangeListener

 protected:
  void on_measure(int32_t width_spec, int32_t height_spec) override;
  void on_layout(int32_t l, int32_t t, int32_t r, int32_t b) override;

 private:
  int32_t page_count() const;
  Ref adapter_;
};

}  // namespace korvane::platform
