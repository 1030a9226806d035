#include "platform/adapter_view.hpp"

#include "bridge/array.hpp"
#include "bridge/invoke.hpp"
#include "platform/java_util.hpp"

namespace korvane::platform {

Value BaseAdapter::item(int32_t position) const {
  if (position < 0 || position >= count())
    bridge::throw_java("java.lang.IndexOutOfBoundsException",
                       "Index: " + std::to_string(position) + ", Size: " + std::to_string(count()));
  return items_[static_cast<size_t>(position)];
}

void BaseAdapter::add_all(const Ref& array_or_list) {
  auto* list = dynamic_cast<bridge::ListLike*>(array_or_list.get());
  if (list == nullptr) bridge::throw_java("java.lang.NullPointerException", "addAll of null");
  for (Value& v : list->elements()) items_.push_back(std::move(v));
}

std::string BaseAdapter::describe() const {
  std::string name = java_class() ? java_class()->simple_name() : "BaseAdapter";
  return name + "(" + std::to_string(count()) + " items)";
}

TextListAdapter::TextListAdapter(Ref context, int32_t resource, const Ref& texts)
    : context_(std::move(context)), resource_(resource) {
  if (texts) add_all(texts);
}

std::string TextListAdapter::describe() const {
  std::string s = "TextListAdapter(";
  for (size_t i = 0; i < items().size(); ++i) {
    if (i > 0) s += ", ";
    s += bridge::Conv<std::string>::from(items()[i]);
  }
  return s + ")";
}

void AdapterView::set_adapter(Ref a) {
  adapter_ = std::move(a);
  auto* b = dynamic_cast<BaseAdapter*>(adapter_.get());
  note("adapter", b ? b->describe() : adapter_ ? adapter_->java_class()->simple_name() : "null");
}

bool AdapterView::perform_item_click(const Ref& view, int32_t position, int64_t id) {
  if (!item_click_listener) return false;
  bridge::call(item_click_listener, "onItemClick", {Value(shared_from_this()), Value(view), Value(position), Value(id)});
  return true;
}

void AdapterView::add_view(const Ref&, int32_t, Ref) {
  bridge::throw_java("java.lang.UnsupportedOperationException", "addView(View) is not supported in AdapterView");
}

Ref ListView::generate_layout_params(const LayoutParams& p) const {
  auto lp = std::make_shared<LayoutParams>(p.width, p.height);
  lp->set_java_class(&bridge::ClassRegistry::get("android.widget.AbsListView$LayoutParams"));
  return lp;
}

namespace {

using bridge::Declare;
using AdapterArg = bridge::Java<"android.widget.Adapter">;
using Array = bridge::Java<"java.lang.Object[]", Ref>;

const Declare<> kAdapter("android.widget.Adapter", [](auto& c) {
  c.interface_class();
  c.add_abstract("getCount", {}, "int");
  c.add_abstract("getItem", {"int"}, "java.lang.Object");
});

const Declare<> kListAdapter("android.widget.ListAdapter", [](auto& c) {
  c.interface_class().implements("android.widget.Adapter");
});

template <typename D>
void adapter_members(D& c) {
  c.method("getCount", &BaseAdapter::count);
  c.method("getItem", &BaseAdapter::item);
  c.method("getItemId", [](BaseAdapter&, int32_t position) { return static_cast<int64_t>(position); });
  c.method("isEmpty", [](BaseAdapter& self) { return self.count() == 0; });
  c.method("notifyDataSetChanged", [](BaseAdapter&) {});
  c.method("add", [](BaseAdapter& self, Value v) { self.add(v); });
  c.method("addAll", [](BaseAdapter& self, Array a) { self.add_all(a.value); });
  c.method("addAll", [](BaseAdapter& self, bridge::Java<"java.util.Collection", Ref> l) { self.add_all(l.value); });
  c.method("clear", &BaseAdapter::clear);
}

const Declare<BaseAdapter> kBaseAdapter("android.widget.BaseAdapter", [](auto& c) {
  c.abstract_class();
  c.implements("android.widget.ListAdapter");
  c.method("getCount", &BaseAdapter::count);
  c.method("getItem", &BaseAdapter::item);
  c.method("notifyDataSetChanged", [](BaseAdapter&) {});
});

const Declare<LayoutAdapter> kLayoutAdapter("com.vintra.LayoutAdapter", [](auto& c) {
  c.extends("android.widget.BaseAdapter");
  c.constructor([](ContextArg ctx, Value layout) {
    return std::make_shared<LayoutAdapter>(ctx.value, layout);
  });
  adapter_members(c);
  c.method("getItemLayout", [](LayoutAdapter& self) { return self.item_layout(); });
  c.method("getData", [](LayoutAdapter& self) { return bridge::make<ArrayList>(self.items()); });
});

const Declare<TextListAdapter> kTextListAdapter("com.vintra.TextListAdapter", [](auto& c) {
  c.extends("android.widget.BaseAdapter");
  c.constructor([](ContextArg ctx, int32_t resource, bridge::Java<"java.lang.String[]", Ref> texts) {
    return std::make_shared<TextListAdapter>(ctx.value, resource, texts.value);
  });
  adapter_members(c);
});

const Declare<> kOnItemClickListener("android.widget.AdapterView$OnItemClickListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onItemClick", {"android.widget.AdapterView", "android.view.View", "int", "long"});
});

const Declare<> kOnItemLongClickListener("android.widget.AdapterView$OnItemLongClickListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onItemLongClick", {"android.widget.AdapterView", "android.view.View", "int", "long"}, "boolean");
});

using ItemClick = bridge::Java<"android.widget.AdapterView$OnItemClickListener">;
using ItemLongClick = bridge::Java<"android.widget.AdapterView$OnItemLongClickListener">;

template <typename D>
void adapter_view_members(D& c) {
  c.method("setAdapter", [](AdapterView& self, AdapterArg a) { self.set_adapter(a.value); });
  c.method("getAdapter", &AdapterView::adapter);
  c.method("setOnItemClickListener", [](AdapterView& self, ItemClick l) { self.item_click_listener = l.value; });
  c.method("getOnItemClickListener", [](AdapterView& self) { return ItemClick{self.item_click_listener}; });
  c.method("setOnItemLongClickListener", [](AdapterView& self, ItemLongClick l) { self.item_long_click_listener = l.value; });
  c.method("getOnItemLongClickListener", [](AdapterView& self) { return ItemLongClick{self.item_long_click_listener}; });
  c.method("performItemClick", [](AdapterView& self, bridge::Java<"android.view.View"> v, int32_t pos, int64_t id) {
    return self.perform_item_click(v.value, pos, id);
  });
}

const Declare<AdapterView> kAdapterView("android.widget.AdapterView", [](auto& c) {
  c.extends("android.view.ViewGroup");
  c.abstract_class();
  adapter_view_members(c);
});

const Declare<> kAbsListView("android.widget.AbsListView", [](auto& c) {
  c.extends("android.widget.AdapterView");
  c.abstract_class();
});

const Declare<LayoutParams> kAbsListParams("android.widget.AbsListView$LayoutParams", [](auto& c) {
  c.extends("android.view.ViewGroup$LayoutParams");
  c.template constructor<int32_t, int32_t>();
  c.constructor([](std::shared_ptr<LayoutParams> p) {
    if (!p) bridge::throw_java("java.lang.NullPointerException", "source is null");
    return std::make_shared<LayoutParams>(p->width, p->height);
  });
});

const Declare<ListView> kListView("android.widget.ListView", [](auto& c) {
  c.extends("android.widget.AbsListView");
  view_constructors<ListView>(c);
});

const Declare<GridView> kGridView("android.widget.GridView", [](auto& c) {
  c.extends("android.widget.AbsListView");
  view_constructors<GridView>(c);
  c.method("setNumColumns", [](GridView& self, int32_t n) {
    self.num_columns = n;
    self.note("numColumns", std::to_string(n));
  });
  c.method("getNumColumns", [](GridView& self) { return self.num_columns; });
});

}  // namespace
}  // namespace korvane::platform
