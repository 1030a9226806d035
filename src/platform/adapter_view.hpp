// android.widget.AdapterView and its lists (ListView, GridView) with the adapter they show;
// android.widget.Adapter/BaseAdapter; and the runtime's two list adapters: the layout adapter
// (rows built from an item layout table) and the text list adapter (one text per row).
// Adapters own their rows; used on the UI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/view_group.hpp"

namespace korvane::platform {

// A row of a platform text layout (simple_list_item_1 and its kind) showing text.
Ref platform_text_row(const Ref& context, int32_t resource, const std::string& text);

class BaseAdapter : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.widget.BaseAdapter";
  virtual int32_t count() const { return static_cast<int32_t>(items_.size()); }
  virtual Value item(int32_t position) const;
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
  // A new row: the item layout built by loadlayout in the interpreter that gave it, its
  // views filled from the item at position (a table of view id name -> text, or -> table of
  // properties; any other item is the row's own text). Throws IllegalStateException from
  // another thread or after the script ended.
  Ref row(int32_t position) const;

 private:
  Ref context_;
  Value layout_;
};

// The runtime's array adapter: texts shown in rows built from a layout table, narrowed by a
// filter text (rows containing it, ignoring ASCII case; an empty text shows all).
class ArrayLayoutAdapter : public LayoutAdapter {
 public:
  static constexpr const char* kJavaName = "com.vintra.LuaArrayAdapter";
  using LayoutAdapter::LayoutAdapter;
  int32_t count() const override;
  Value item(int32_t position) const override;
  void set_filter(std::string text) { filter_ = std::move(text); }
  std::string describe() const override;

 private:
  std::vector<Value> shown() const;
  std::string filter_;
};

// The runtime's text list adapter: rows of the platform row layout resource showing texts.
class TextListAdapter : public BaseAdapter {
 public:
  static constexpr const char* kJavaName = "com.vintra.TextListAdapter";
  TextListAdapter(Ref context, int32_t resource, const Ref& texts);
  int32_t resource() const { return resource_; }
  std::string describe() const override;
  Ref row(int32_t position) const { return platform_text_row(context_, resource_, bridge::Conv<std::string>::from(item(position))); }

 private:
  Ref context_;
  int32_t resource_;
};

class ArrayList;

// android.widget.ArrayAdapter: rows of a platform text layout showing the items' texts. Made
// from an array it is fixed in size (changes raise UnsupportedOperationException, as the
// array's list does on Android); made from a java.util.ArrayList it shows that list.
class ArrayAdapter : public BaseAdapter {
 public:
  static constexpr const char* kJavaName = "android.widget.ArrayAdapter";
  ArrayAdapter(Ref context, int32_t resource, int32_t text_view_id, std::shared_ptr<ArrayList> list, bool fixed);
  int32_t count() const override;
  Value item(int32_t position) const override;
  void add_item(Value v);
  void insert(Value v, int32_t index);
  void remove(const Value& v);
  void clear_items();
  int32_t position(const Value& v) const;
  // A new row showing the item at position (getView).
  Ref row(int32_t position) const;
  const Ref& context() const { return context_; }
  std::string describe() const override;

 private:
  void check_resizable() const;
  Ref context_;
  int32_t resource_;
  int32_t text_view_id_;
  std::shared_ptr<ArrayList> list_;
  bool fixed_;
};

// How the tree shows an adapter now: its class and current items (or their count).
std::string adapter_description(const Ref& adapter);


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
  std::string current_note(const std::string& name) const override {
    return name == "adapter" ? adapter_description(adapter_) : std::string();
  }
  Ref item_click_listener;
  Ref item_long_click_listener;
  Ref item_selected_listener;
  int32_t selection = -1;
  int32_t scroll_x = 0;
  Ref empty_view;
  // The rows a list shows, built from its adapter by the layout pass (getView), at their place
  // in the list; they are not children (getChildCount stays as it was).
  struct Row {
    Ref view;
    int32_t left, top;
  };
  std::vector<Row> rows;

 protected:
  // A ListView or GridView measures the rows that fit; other adapter views measure as a plain
  // view.
  void on_measure(int32_t width_spec, int32_t height_spec) override;
  void on_layout(int32_t l, int32_t t, int32_t r, int32_t b) override;

 private:
  Ref adapter_;
};

class ListView : public AdapterView {
 public:
  static constexpr const char* kJavaName = "android.widget.ListView";
  using AdapterView::AdapterView;
  const char* params_class() const override { return "android.widget.AbsListView$LayoutParams"; }
  Ref generate_layout_params(const LayoutParams& p) const override;
  bool fast_scroll = false;
  int32_t divider_height = 0;
  Ref divider;
  int32_t choice_mode = 0;
};

class GridView : public ListView {
 public:
  static constexpr const char* kJavaName = "android.widget.GridView";
  using ListView::ListView;
  int32_t num_columns = 1;
};

}  // namespace korvane::platform
