// android.widget.AdapterView and its lists (ListView, GridView) with the adapter they show;
// android.widget.Adapter/BaseAdapter; and the runtime's two list adapters: the layout adapter
// (rows built from an item layout table) and the text list adapter (one text per row).
// Adapters own their rows; used on the UI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/view_group.hpp"

namespace korvane::platform {

class BaseAdapter : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.widget.BaseAdapter";
  int32_t count() const { return static_cast<int32_t>(items_.size()); }
  Value item(int32_t position) const;
  void add(Value v) { items_.push_back(std::move(v)); }
  void add_all(const Ref& array_or_list);
  void clear() { items_.clear(); }
  const std::vector<Value>& items() const { return items_; }
  // How the tree printer shows the adapter.
  virtual std::string describe() const;

 private:
  std::vector<Value> items_;
};

// The runtime's layout adapter: every row is built from the item layout (a layout table).
class LayoutAdapter : public BaseAdapter {
 public:
  static constexpr const char* kJavaName = "com.vintra.LayoutAdapter";
  LayoutAdapter(Ref context, Value layout) : context_(std::move(context)), layout_(std::move(layout)) {}
  const Value& item_layout() const { return layout_; }

 private:
  Ref context_;
  Value layout_;
};

// The runtime's text list adapter: rows of the platform row layout resource showing texts.
class TextListAdapter : public BaseAdapter {
 public:
  static constexpr const char* kJavaName = "com.vintra.TextListAdapter";
  TextListAdapter(Ref context, int32_t resource, const Ref& texts);
  int32_t resource() const { return resource_; }
  std::string describe() const override;

 private:
  Ref context_;
  int32_t resource_;
};

class AdapterView : public ViewGroup {
 public:
  static constexpr const char* kJavaName = "android.widget.AdapterView";
  using ViewGroup::ViewGroup;
  void set_adapter(Ref a);
  const Ref& adapter() const { return adapter_; }
  // Adapter views get their rows from the adapter: addView is refused, as on Android.
  void add_view(const Ref& child, int32_t index, Ref params) override;
  // Calls the item-click listener with (this, view, position, id); false without one.
  bool perform_item_click(const Ref& view, int32_t position, int64_t id);
  Ref item_click_listener;
  Ref item_long_click_listener;

 protected:
  // Rows are not simulated: the list measures as a plain view.
  void on_measure(int32_t width_spec, int32_t height_spec) override;

 private:
  Ref adapter_;
};

class ListView : public AdapterView {
 public:
  static constexpr const char* kJavaName = "android.widget.ListView";
  using AdapterView::AdapterView;
  const char* params_class() const override { return "android.widget.AbsListView$LayoutParams"; }
  Ref generate_layout_params(const LayoutParams& p) const override;
};

class GridView : public ListView {
 public:
  static constexpr const char* kJavaName = "android.widget.GridView";
  using ListView::ListView;
  int32_t num_columns = 1;
};

}  // namespace korvane::platform
