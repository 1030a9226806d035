/*
 * Supplies the rows behind list-like views: adapters that hold items and turn a position into a
 * row view, the views that own an adapter, and the bridge declarations that let scripts use both
 * under Android class names. A view keeps its adapter as a plain object reference and reaches it
 * by method name through the bridge, so an adapter written in a script works like one written
 * here. Within an adapter the path runs from a position through item() to row(), which builds a
 * new view; item() and count() are virtual and must agree, because a subclass may keep its rows
 * elsewhere or show a filtered part of them. Script errors and bad arguments leave as Java
 * exceptions.
 */
#include "platform/adapter_view.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "bridge/array.hpp"
#include "bridge/invoke.hpp"
#include "bridge/lua_bridge.hpp"
#include "platform/java_util.hpp"
#include "platform/layout_pass.hpp"
#include "platform/layout_widgets.hpp"
#include "platform/resources.hpp"
#include "platform/text_view.hpp"
#include "platform/ui_loop.hpp"

namespace korvane::platform {

// The bound comes from the virtual count() while the index goes into items_. A subclass whose
// count() can differ from items_.size() must therefore override item() as well, as the filtering
// and list-backed adapters below do.
Value BaseAdapter::item(int32_t position) const {
  if (position < 0 || position >= count())
    bridge::throw_java("java.lang.IndexOutOfBoundsException",
                       "Index: " + std::to_string(position) + ", Size: " + std::to_string(count()));
  return items_[static_cast<size_t>(position)];
}

// Appends behind the present items and keeps duplicates. The cast yields null both for a null
// reference and for an object that is not list-like, so both end in the same NullPointerException.
void BaseAdapter::add_all(const Ref& array_or_list) {
  auto* list = dynamic_cast<bridge::ListLike*>(array_or_list.get());
  if (list == nullptr) bridge::throw_java("java.lang.NullPointerException", "addAll of null");
  for (Value& v : list->elements()) items_.push_back(std::move(v));
}

std::string BaseAdapter::describe() const {
  std::string name = java_class() ? java_class()->simple_name() : "BaseAdapter";
  return name + "(" + std::to_string(count()) + " items)";
}

// A null texts leaves the adapter empty; the test is needed because add_all throws on null.
TextListAdapter::TextListAdapter(Ref context, int32_t resource, const Ref& texts)
    : context_(std::move(context)), resource_(resource) {
  if (texts) add_all(texts);
}

namespace {

// loadlayout(layout, views) in the script's interpreter, then the item's values into the
// views: [1] layout, [2] item; returns the row view.
int build_row(lua_State* L) {
  // This table receives the views by id name while loadlayout runs. The two arguments stay at
  // indices 1 and 2 for the whole function, which is why copies of the layout and of this table
  // are pushed for the call.
  lua_newtable(L);
  int views = lua_gettop(L);
  lua_getglobal(L, "require");
  lua_pushstring(L, "loadlayout");
  lua_call(L, 1, 1);
  lua_pushvalue(L, 1);
  lua_pushvalue(L, views);
  lua_call(L, 2, 1);  // row
  // A table item maps view id names to values. For example {title = "Milk", icon = {src =
  // "a.png"}} sets text on the view named title and src on the view named icon.
  if (lua_type(L, 2) == LUA_TTABLE) {
    lua_pushnil(L);
    while (lua_next(L, 2) != 0) {  // key, value
      lua_pushvalue(L, -2);
      lua_gettable(L, views);  // the view of that id name
      // The stack is key, value, nil here, so -3 is the key. luaL_tolstring pushes a converted
      // copy and leaves the key itself alone. The error unwinds to the lua_pcall in
      // LayoutAdapter::row.
      if (lua_isnil(L, -1)) luaL_error(L, "no view '%s' in the item layout", luaL_tolstring(L, -3, nullptr));
      if (lua_type(L, -2) == LUA_TTABLE) {
        // The stack is now outer key, value, view. With the starting nil on top, the inner table
        // sits at -3 for lua_next.
        lua_pushnil(L);
        while (lua_next(L, -3) != 0) {  // property, value
          lua_pushvalue(L, -2);
          // Turns property, value, property into property, property, value. lua_settable takes the
          // upper two and leaves one property on top, which lua_next needs to continue; the view
          // is at -4 at that moment.
          lua_insert(L, -2);
          lua_settable(L, -4);  // view[property] = value, through the bridge's setters
        }
      } else {
        lua_pushvalue(L, -2);
        lua_setfield(L, -2, "text");
      }
      // Drops the view and the value but keeps the outer key, from which lua_next finds the
      // following entry. Once the loop ends, the row is on top of the stack again.
      lua_pop(L, 2);
    }
  } else if (!lua_isnil(L, 2)) {
    lua_pushvalue(L, 2);
    lua_setfield(L, -2, "text");  // row.text = item
  }
  return 1;
}

}  // namespace

// Builds a row by running build_row in the interpreter that owns the layout. The item is fetched
// first, so a position out of range throws before the Lua stack is touched. Because item() is
// virtual, a filtering subclass gets the row for the filtered position.
Ref LayoutAdapter::row(int32_t position) const {
  Value data = item(position);
  lua_State* L = bridge::lua::push_script_value(layout_.object_or_null());
  if (L == nullptr)
    bridge::throw_java("java.lang.IllegalStateException", "the item layout's script is not on this thread");
  // The layout value has already been pushed, so one less is the height the stack had before. The
  // lua_settop below returns to it on success and on failure.
  int base = lua_gettop(L) - 1;
  lua_pushcfunction(L, build_row);
  // Moves the function below the layout, since lua_pcall expects the function first and then its
  // arguments, here the layout and the item.
  lua_insert(L, -2);
  bridge::lua::push_value(L, data);
  bool ok = lua_pcall(L, 2, 1, 0) == LUA_OK;
  // The message is copied into a std::string because lua_settop may let the Lua string be
  // collected. lua_tostring gives null for an error value that is neither string nor number, such
  // as a table, and the fixed text then takes its place.
  std::string msg = ok ? "" : lua_tostring(L, -1) ? lua_tostring(L, -1) : "error building a row";
  Ref row = ok ? bridge::lua::to_object(L, -1) : nullptr;
  // The stack is restored before the throw, so a failed row leaves nothing behind for the
  // interpreter's next user. The row was taken into a Ref one step earlier because this call
  // removes it from the stack.
  lua_settop(L, base);
  if (!ok) bridge::throw_java("java.lang.RuntimeException", msg);
  return row;
}

// Returns the rows whose text contains the filter, ignoring case and keeping their order. With the
// filter "Err", the rows "My ERROR" and "error 5" stay and "ok" goes. Matching is on the text form
// of a row.
std::vector<Value> ArrayLayoutAdapter::shown() const {
  if (filter_.empty()) return items();
  auto lower = [](std::string t) {
    // The case is folded byte by byte. The cast to unsigned char is required because std::tolower
    // is undefined for negative values, which bytes above 127 would be where char is signed.
    for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return t;
  };
  std::string want = lower(filter_);
  std::vector<Value> out;
  for (const Value& v : items())
    if (lower(bridge::Conv<std::string>::from(v)).find(want) != std::string::npos) out.push_back(v);
  return out;
}

// Without a filter text every row shows: no copy of the rows (a log can hold 100,000).
int32_t ArrayLayoutAdapter::count() const {
  // With a filter set, the matching rows are worked out anew on each call, here and in item().
  // Code that walks many rows does better to call shown() once and keep the result.
  return static_cast<int32_t>(filter_.empty() ? items().size() : shown().size());
}

Value ArrayLayoutAdapter::item(int32_t position) const {
  // Without a filter count() equals items().size(), so the base class check and lookup hold as
  // they are.
  if (filter_.empty()) return BaseAdapter::item(position);
  // The range check and the lookup use this one list, so they cannot disagree. The position counts
  // matching rows: if rows 0 and 3 of the full list match, position 1 gives row 3.
  std::vector<Value> rows = shown();
  if (position < 0 || position >= static_cast<int32_t>(rows.size()))
    bridge::throw_java("java.lang.IndexOutOfBoundsException",
                       "Index: " + std::to_string(position) + ", Size: " + std::to_string(rows.size()));
  return rows[static_cast<size_t>(position)];
}

// Gives the shown count beside the full one, such as "3 of 10 items" when a filter hides seven.
std::string ArrayLayoutAdapter::describe() const {
  return "LuaArrayAdapter(" + std::to_string(count()) + " of " + std::to_string(items().size()) + " items)";
}

std::string TextListAdapter::describe() const {
  std::string s = "TextListAdapter(";
  for (size_t i = 0; i < items().size(); ++i) {
    if (i > 0) s += ", ";
    s += bridge::Conv<std::string>::from(items()[i]);
  }
  return s + ")";
}

// Describes an adapter without letting a script's adapter break the caller: if getCount throws a
// std::exception or answers with something that is not a number, the class name alone is returned.
// The null test can follow the cast because dynamic_cast on a null pointer yields null.
std::string adapter_description(const Ref& adapter) {
  if (auto* b = dynamic_cast<BaseAdapter*>(adapter.get())) return b->describe();
  if (!adapter) return "null";
  std::string name = adapter->java_class()->simple_name();
  // An adapter of the app (a script's): its count, when it answers one.
  try {
    Value n = bridge::call(adapter, "getCount", {});
    if (n.is_number()) return name + "(" + std::to_string(n.as_integer()) + " items)";
  } catch (const std::exception&) {
  }
  return name;
}

void AdapterView::set_adapter(Ref a) {
  adapter_ = std::move(a);
  // Reads the member because the parameter has been moved from. The text is made at this moment,
  // so the noted item count is the one the adapter had when it was set.
  note("adapter", adapter_description(adapter_));
}

namespace {

std::string item_text(const Value& v) { return bridge::Conv<std::string>::from(v); }

const char* const kNoResizing = "java.lang.UnsupportedOperationException";

}  // namespace

// A given list is shared with its owner, so changes made on either side show in the adapter; a
// null one is replaced by a new empty list. With fixed set, the methods that change the number of
// items throw.
ArrayAdapter::ArrayAdapter(Ref context, int32_t resource, int32_t text_view_id, std::shared_ptr<ArrayList> list,
                           bool fixed)
    : context_(std::move(context)),
      resource_(resource),
      text_view_id_(text_view_id),
      list_(list ? std::move(list) : bridge::make<ArrayList>()),
      fixed_(fixed) {}

// The rows live in list_, not in the items_ of BaseAdapter, so count() and item() both have to be
// overridden.
int32_t ArrayAdapter::count() const { return list_->size(); }
Value ArrayAdapter::item(int32_t position) const { return list_->get(position); }

// Each method that adds or removes items calls this before touching the list, so a refused change
// leaves the list as it was. It matches Android, where an adapter made from an array cannot grow
// or shrink.
void ArrayAdapter::check_resizable() const {
  if (fixed_) bridge::throw_java(kNoResizing, "");
}

void ArrayAdapter::add_item(Value v) {
  check_resizable();
  list_->add(std::move(v));
}

void ArrayAdapter::insert(Value v, int32_t index) {
  check_resizable();
  list_->insert(index, std::move(v));
}

// Takes out at most one occurrence: removing a from [a, b, a] leaves one a behind. A value that is
// not in the list changes nothing, but a fixed adapter throws even then.
void ArrayAdapter::remove(const Value& v) {
  check_resizable();
  int32_t i = list_->index_of(v);
  if (i >= 0) list_->remove_at(i);
}

void ArrayAdapter::clear_items() {
  check_resizable();
  list_->clear();
}

// A negative result means the value is not in the list, the same test that remove() makes.
int32_t ArrayAdapter::position(const Value& v) const { return list_->index_of(v); }

// The resource must be one of the rows platform_text_row knows, otherwise asking for a row throws.
// The constructor does not check it, so a wrong id first shows here.
Ref ArrayAdapter::row(int32_t position) const {
  (void)text_view_id_;
  return platform_text_row(context_, resource_, item_text(item(position)));
}

std::string ArrayAdapter::describe() const {
  std::string s = "ArrayAdapter(";
  for (int32_t i = 0; i < count(); ++i) s += (i ? ", " : "") + item_text(list_->get(i));
  return s + ")";
}

// The platform's one-line rows: a TextView with id text1, as simple_list_item_1 and the
// spinner items inflate it (list item text size, minimum height and padding).
Ref platform_text_row(const Ref& context, int32_t resource, const std::string& text) {
  static const int32_t kTextRows[] = {0x01090003, 0x01090008, 0x01090009, 0x0109000f, 0x01090010};
  // An id outside the table raises the exception Android uses for an unknown resource. The id is
  // printed as eight hex digits, so 4 reads "Resource ID #0x00000004"; the 16-byte buffer has room
  // for those and the terminator.
  if (std::find(std::begin(kTextRows), std::end(kTextRows), resource) == std::end(kTextRows)) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<uint32_t>(resource));
    bridge::throw_java("android.content.res.Resources$NotFoundException", std::string("Resource ID #0x") + hex);
  }
  auto tv = bridge::make<TextView>(context);
  tv->set_id(0x01020014);
  const DisplayMetrics& m = *app_resources()->display_metrics();
  // Converts dp to whole pixels, dropping the fraction: at density 2 the padding is 32 and the
  // minimum height below is 96, while at density 1.33 they are 21 and 63.
  int32_t pad = static_cast<int32_t>(TypedValue::apply_dimension(TypedValue::kComplexUnitDip, 16, m));
  tv->set_padding(pad, 0, pad, 0);
  tv->minimum_height = static_cast<int32_t>(TypedValue::apply_dimension(TypedValue::kComplexUnitDip, 48, m));
  tv->gravity = 8388627;  // center_vertical | start
  tv->set_text_size(TypedValue::kComplexUnitSp, 16);
  tv->set_text(text);
  // The row takes the full width of its parent and the height of its text, with minimum_height as
  // the lower limit for short texts.
  tv->set_layout_params(bridge::make<LayoutParams>(LayoutParams::kMatchParent, LayoutParams::kWrapContent));
  return tv;
}

// The result says whether a listener was set, not what the listener did. View, position and id are
// passed on as given, without a check against the adapter.
bool AdapterView::perform_item_click(const Ref& view, int32_t position, int64_t id) {
  if (!item_click_listener) return false;
  bridge::call(item_click_listener, "onItemClick", {Value(shared_from_this()), Value(view), Value(position), Value(id)});
  return true;
}

// Rows come from the adapter, so adding a child directly is refused whatever the arguments.
void AdapterView::add_view(const Ref&, int32_t, Ref) {
  bridge::throw_java("java.lang.UnsupportedOperationException", "addView(View) is not supported in AdapterView");
}

// Takes over width and height alone; whatever else p carries, such as margins of a subclass, is
// dropped. The object stays a plain LayoutParams in C++, and setting its Java class is what makes
// scripts see the list view's own params type.
Ref ListView::generate_layout_params(const LayoutParams& p) const {
  auto lp = std::make_shared<LayoutParams>(p.width, p.height);
  lp->set_java_class(&bridge::ClassRegistry::get("android.widget.AbsListView$LayoutParams"));
  return lp;
}

namespace {

using bridge::Declare;
using AdapterArg = bridge::Java<"android.widget.Adapter">;
using Array = bridge::Java<"java.lang.Object[]", Ref>;

// These two methods are what a script's adapter has to supply. AdapterView calls them by these
// names, so a rename here must be matched in the calls below.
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
  // The id is simply the position, so an item's id changes when items are put in or taken out
  // before it.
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

using ViewArg = bridge::Java<"android.view.View">;
using ParentArg = bridge::Java<"android.view.ViewGroup">;

const Declare<LayoutAdapter> kLayoutAdapter("com.vintra.LayoutAdapter", [](auto& c) {
  c.extends("android.widget.BaseAdapter");
  c.constructor([](ContextArg ctx, Value layout) {
    return std::make_shared<LayoutAdapter>(ctx.value, layout);
  });
  adapter_members(c);
  // The recycled view and the parent are ignored and a new row is built on each call. State that a
  // script sets on a returned row is therefore not carried into the next one.
  c.method("getView", [](LayoutAdapter& self, int32_t pos, ViewArg, ParentArg) { return ViewArg{self.row(pos)}; });
  c.method("getItemLayout", [](LayoutAdapter& self) { return self.item_layout(); });
  c.method("getData", [](LayoutAdapter& self) { return bridge::make<ArrayList>(self.items()); });
});

// The array adapter's filter: filter(text) narrows the rows once the UI loop runs, as
// Android's filters publish their results.
class TextFilter : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.widget.Filter";
  explicit TextFilter(std::shared_ptr<ArrayLayoutAdapter> a) : adapter(std::move(a)) {}
  std::shared_ptr<ArrayLayoutAdapter> adapter;
};

const Declare<TextFilter> kTextFilter("android.widget.Filter", [](auto& c) {
  c.method("filter", [](TextFilter& self, bridge::CharSequence text) {
    auto a = self.adapter;
    // The work runs later, when this filter object may be gone, so the closure holds its own
    // reference to the adapter and its own copy of the text. The filter is set before the layout
    // request, so the new pass reads the narrowed rows.
    post_to_ui([a, t = text.text] {
      a->set_filter(t);
      request_layout();
    });
  });
});

const Declare<ArrayLayoutAdapter> kArrayLayoutAdapter("com.vintra.LuaArrayAdapter", [](auto& c) {
  c.extends("com.vintra.LayoutAdapter");
  c.constructor([](ContextArg ctx, Value layout) { return std::make_shared<ArrayLayoutAdapter>(ctx.value, layout); });
  c.method("getCount", [](ArrayLayoutAdapter& self) { return self.count(); });
  c.method("getItem", [](ArrayLayoutAdapter& self, int32_t pos) { return self.item(pos); });
  c.method("getFilter", [](ArrayLayoutAdapter& self) {
    // shared_from_this() returns a pointer to a base type, hence the cast down. The filter shares
    // ownership, so it keeps the adapter alive.
    return bridge::make<TextFilter>(std::static_pointer_cast<ArrayLayoutAdapter>(self.shared_from_this()));
  });
  // Sets the filter at once, unlike getFilter().filter(text), which posts the change to the UI
  // loop. A getCount right after this call already sees the narrowed rows.
  c.method("filter", [](ArrayLayoutAdapter& self, bridge::CharSequence text) {
    self.set_filter(text.text);
    request_layout();
  });
});

const Declare<TextListAdapter> kTextListAdapter("com.vintra.TextListAdapter", [](auto& c) {
  c.extends("android.widget.BaseAdapter");
  c.constructor([](ContextArg ctx, int32_t resource, bridge::Java<"java.lang.String[]", Ref> texts) {
    return std::make_shared<TextListAdapter>(ctx.value, resource, texts.value);
  });
  adapter_members(c);
  c.method("getView", [](TextListAdapter& self, int32_t pos, ViewArg, ParentArg) { return ViewArg{self.row(pos)}; });
});

const Declare<> kOnItemClickListener("android.widget.AdapterView$OnItemClickListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onItemClick", {"android.widget.AdapterView", "android.view.View", "int", "long"});
});

const Declare<> kOnItemSelectedListener("android.widget.AdapterView$OnItemSelectedListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onItemSelected", {"android.widget.AdapterView", "android.view.View", "int", "long"});
  c.add_abstract("onNothingSelected", {"android.widget.AdapterView"});
});

const Declare<> kOnItemLongClickListener("android.widget.AdapterView$OnItemLongClickListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onItemLongClick", {"android.widget.AdapterView", "android.view.View", "int", "long"}, "boolean");
});

using ItemClick = bridge::Java<"android.widget.AdapterView$OnItemClickListener">;
using ItemLongClick = bridge::Java<"android.widget.AdapterView$OnItemLongClickListener">;

using ObjectArray = bridge::Java<"java.lang.Object[]", Value>;
using ListArg = bridge::Java<"java.util.List", Ref>;

// Puts the elements of an array or list into a new ArrayList, so adding to the result does not
// lengthen the source. Null and values that are not list-like end in a NullPointerException.
std::shared_ptr<ArrayList> list_of(const Value& v) {
  auto* l = dynamic_cast<bridge::ListLike*>(v.object_or_null().get());
  if (l == nullptr) bridge::throw_java("java.lang.NullPointerException", "objects is null");
  return bridge::make<ArrayList>(l->elements());
}

// A list given to the adapter: an ArrayList is shown as it is, any other list copied.
std::shared_ptr<ArrayList> shared_list(const Ref& r) {
  // A null reference fails this cast too and goes on to list_of, which throws.
  if (auto a = std::dynamic_pointer_cast<ArrayList>(r)) return a;
  return list_of(Value(r));
}

// The source of the items decides how the adapter behaves. Without items it starts empty and can
// grow; an array is copied and the size is fixed; a list can grow, and an ArrayList is shared with
// the script. Where no text view id is given, 0 is passed.
template <typename D>
void array_adapter_constructors(D& c) {
  c.constructor([](ContextArg ctx, int32_t res) { return std::make_shared<ArrayAdapter>(ctx.value, res, 0, nullptr, false); });
  c.constructor([](ContextArg ctx, int32_t res, int32_t tv) {
    return std::make_shared<ArrayAdapter>(ctx.value, res, tv, nullptr, false);
  });
  c.constructor([](ContextArg ctx, int32_t res, ObjectArray items) {
    return std::make_shared<ArrayAdapter>(ctx.value, res, 0, list_of(items.value), true);
  });
  c.constructor([](ContextArg ctx, int32_t res, int32_t tv, ObjectArray items) {
    return std::make_shared<ArrayAdapter>(ctx.value, res, tv, list_of(items.value), true);
  });
  c.constructor([](ContextArg ctx, int32_t res, ListArg items) {
    return std::make_shared<ArrayAdapter>(ctx.value, res, 0, shared_list(items.value), false);
  });
  c.constructor([](ContextArg ctx, int32_t res, int32_t tv, ListArg items) {
    return std::make_shared<ArrayAdapter>(ctx.value, res, tv, shared_list(items.value), false);
  });
}

const Declare<ArrayAdapter> kArrayAdapter("android.widget.ArrayAdapter", [](auto& c) {
  c.extends("android.widget.BaseAdapter");
  array_adapter_constructors(c);
  c.method("getCount", [](ArrayAdapter& self) { return self.count(); });
  c.method("getItem", [](ArrayAdapter& self, int32_t pos) { return self.item(pos); });
  c.method("getItemId", [](ArrayAdapter&, int32_t pos) { return static_cast<int64_t>(pos); });
  c.method("getPosition", [](ArrayAdapter& self, Value v) { return self.position(v); });
  c.method("isEmpty", [](ArrayAdapter& self) { return self.count() == 0; });
  c.method("add", [](ArrayAdapter& self, Value v) { self.add_item(v); });
  c.method("addAll", [](ArrayAdapter& self, bridge::Java<"java.util.Collection", Ref> l) {
    // Copying first matters when an adapter is given its own list: the loop then walks the copy
    // and not a list that grows under it. On a fixed adapter the first item throws, while an empty
    // collection passes without an exception.
    auto items = list_of(Value(l.value));
    for (const Value& v : items->items()) self.add_item(v);
  });
  c.method("addAll", [](ArrayAdapter& self, ObjectArray a) {
    auto items = list_of(a.value);
    for (const Value& v : items->items()) self.add_item(v);
  });
  c.method("insert", [](ArrayAdapter& self, Value v, int32_t i) { self.insert(v, i); });
  c.method("remove", [](ArrayAdapter& self, Value v) { self.remove(v); });
  c.method("clear", [](ArrayAdapter& self) { self.clear_items(); });
  // The adapter's own methods for adding and removing change the list without requesting a layout
  // here; this is the call that requests one.
  c.method("notifyDataSetChanged", [](ArrayAdapter&) { request_layout(); });
  c.method("setNotifyOnChange", [](ArrayAdapter&, bool) {});
  c.method("getContext", [](ArrayAdapter& self) { return ContextArg{self.context()}; });
  c.method("getView", [](ArrayAdapter& self, int32_t pos, ViewArg, ParentArg) { return ViewArg{self.row(pos)}; });
  c.method("getDropDownView", [](ArrayAdapter& self, int32_t pos, ViewArg, ParentArg) { return ViewArg{self.row(pos)}; });
});

// android.widget.SimpleAdapter: rows of maps, the values under from[i] shown in the views
// of id to[i] of the platform's one- and two-line rows.
class SimpleAdapter : public BaseAdapter {
 public:
  static constexpr const char* kJavaName = "android.widget.SimpleAdapter";
  SimpleAdapter(Ref ctx, Ref data, int32_t res, std::vector<std::string> from, std::vector<int32_t> to)
      : context_(std::move(ctx)), data_(std::move(data)), resource_(res), from_(std::move(from)), to_(std::move(to)) {}
  // The rows are read from the script's list on each call, so items added to it later are counted
  // without telling the adapter.
  int32_t count() const override { return static_cast<int32_t>(rows().size()); }
  Value item(int32_t pos) const override {
    // One snapshot serves the check and the lookup, so both see the same size.
    std::vector<Value> r = rows();
    if (pos < 0 || pos >= static_cast<int32_t>(r.size()))
      bridge::throw_java("java.lang.IndexOutOfBoundsException",
                         "Index: " + std::to_string(pos) + ", Size: " + std::to_string(r.size()));
    return r[static_cast<size_t>(pos)];
  }
  std::string describe() const override { return "SimpleAdapter(" + std::to_string(count()) + " items)"; }
  Ref row(int32_t pos) const {
    Value data = item(pos);
    // The pointer is borrowed from data, which must stay in scope while text_for is used. A row
    // that is not a HashMap gives null, and its texts come out empty.
    auto* map = dynamic_cast<HashMap*>(data.object_or_null().get());
    // Finds the text for a view id by walking from_ and to_ in step, up to the shorter of the two.
    // With from {"name", "size"} and to {0x01020014, 0x01020015}, asking for 0x01020015 returns
    // the map's "size". The first matching id wins, and an id that is not listed gives an empty
    // string.
    auto text_for = [&](int32_t id) {
      for (size_t i = 0; i < from_.size() && i < to_.size(); ++i)
        if (to_[i] == id && map) return bridge::Conv<std::string>::from(map->get(Value(from_[i])));
      return std::string();
    };
    // Every other resource is treated as a one-line row showing the text1 value; platform_text_row
    // then throws for ids it does not know.
    if (resource_ != 0x01090004) return platform_text_row(context_, resource_, text_for(0x01020014));
    // simple_list_item_2: two texts, text1 above text2.
    auto box = bridge::make<LinearLayout>(context_);
    box->orientation = 1;
    for (int32_t id : {0x01020014, 0x01020015}) {
      Ref line = platform_text_row(context_, 0x01090003, text_for(id));
      // platform_text_row gives its view the text1 id, so the second line needs its own id here to
      // be found as text2.
      static_cast<View*>(line.get())->set_id(id);
      box->add_view(line, -1, nullptr);
    }
    return box;
  }

 private:
  // Data that is null or not a list counts as no rows, so such an adapter is empty instead of
  // failing.
  std::vector<Value> rows() const {
    auto* l = dynamic_cast<bridge::ListLike*>(data_.get());
    return l ? l->elements() : std::vector<Value>{};
  }
  Ref context_;
  Ref data_;
  int32_t resource_;
  std::vector<std::string> from_;
  std::vector<int32_t> to_;
};

const Declare<SimpleAdapter> kSimpleAdapter("android.widget.SimpleAdapter", [](auto& c) {
  c.extends("android.widget.BaseAdapter");
  c.constructor([](ContextArg ctx, bridge::Java<"java.util.List", Ref> data, int32_t res,
                   bridge::Java<"java.lang.String[]", Value> from, bridge::Java<"int[]", Value> to) {
    std::vector<std::string> f;
    std::vector<int32_t> t;
    auto from_list = list_of(from.value), to_list = list_of(to.value);
    for (const Value& v : from_list->items()) f.push_back(bridge::Conv<std::string>::from(v));
    // An entry that is not a number becomes 0 and is not skipped, because to must stay in step
    // with from. row() never asks for id 0, so the entry at that index is simply not shown.
    for (const Value& v : to_list->items()) t.push_back(v.is_number() ? static_cast<int32_t>(v.as_integer()) : 0);
    return std::make_shared<SimpleAdapter>(ctx.value, data.value, res, std::move(f), std::move(t));
  });
  c.method("getCount", [](SimpleAdapter& self) { return self.count(); });
  c.method("getItem", [](SimpleAdapter& self, int32_t pos) { return self.item(pos); });
  c.method("getItemId", [](SimpleAdapter&, int32_t pos) { return static_cast<int64_t>(pos); });
  c.method("notifyDataSetChanged", [](SimpleAdapter&) { request_layout(); });
  c.method("getView", [](SimpleAdapter& self, int32_t pos, ViewArg, ParentArg) { return ViewArg{self.row(pos)}; });
});

template <typename D>
void adapter_view_members(D& c) {
  // The call goes by name through the bridge because the adapter may be a script object with no
  // C++ class from here. Without an adapter the answer is an empty value, and getCount below
  // answers 0.
  c.method("getItemAtPosition", [](AdapterView& self, int32_t pos) -> Value {
    if (!self.adapter()) return Value();
    return bridge::call(self.adapter(), "getItem", {Value(pos)});
  });
  c.method("getCount", [](AdapterView& self) -> int32_t {
    if (!self.adapter()) return 0;
    Value n = bridge::call(self.adapter(), "getCount", {});
    return n.is_number() ? static_cast<int32_t>(n.as_integer()) : 0;
  });
  c.method("setSelection", [](AdapterView& self, int32_t pos) {
    // The listener hears real changes alone: going from 2 to 2 calls nothing. The new position is
    // stored before the call, so a listener that reads the selection sees it, and one that sets
    // the same position again does not recurse. The listener receives an empty value for the view
    // and the position as the id; the position is not checked against the adapter.
    bool changed = pos != self.selection;
    self.selection = pos;
    if (changed && self.item_selected_listener)
      bridge::call(self.item_selected_listener, "onItemSelected", {Value(self.shared_from_this()), Value(), Value(pos), Value(int64_t{pos})});
  });
  c.method("setOnItemSelectedListener", [](AdapterView& self, bridge::Java<"android.widget.AdapterView$OnItemSelectedListener"> l) {
    self.item_selected_listener = l.value;
  });
  c.method("getOnItemSelectedListener", [](AdapterView& self) {
    return bridge::Java<"android.widget.AdapterView$OnItemSelectedListener">{self.item_selected_listener};
  });
  c.method("getSelectedItemPosition", [](AdapterView& self) { return self.selection; });
  c.method("setEmptyView", [](AdapterView& self, ViewArg v) { self.empty_view = v.value; });
  c.method("getEmptyView", [](AdapterView& self) { return ViewArg{self.empty_view}; });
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

// Adds no members of its own; it is the common parent class that ListView and GridView name in
// their declarations.
const Declare<> kAbsListView("android.widget.AbsListView", [](auto& c) {
  c.extends("android.widget.AdapterView");
  c.abstract_class();
});

const Declare<LayoutParams> kAbsListParams("android.widget.AbsListView$LayoutParams", [](auto& c) {
  c.extends("android.view.ViewGroup$LayoutParams");
  c.template constructor<int32_t, int32_t>();
  // Copies width and height from the source. The null test turns a null argument into a Java
  // exception before the pointer is used.
  c.constructor([](std::shared_ptr<LayoutParams> p) {
    if (!p) bridge::throw_java("java.lang.NullPointerException", "source is null");
    return std::make_shared<LayoutParams>(p->width, p->height);
  });
});

const Declare<ListView> kListView("android.widget.ListView", [](auto& c) {
  c.extends("android.widget.AbsListView");
  view_constructors<ListView>(c);
  c.constant("CHOICE_MODE_NONE", Value(int32_t{0}));
  c.constant("CHOICE_MODE_SINGLE", Value(int32_t{1}));
  c.constant("CHOICE_MODE_MULTIPLE", Value(int32_t{2}));
  c.method("setFastScrollEnabled", [](ListView& self, bool b) {
    self.fast_scroll = b;
    self.note("fastScrollEnabled", b ? "true" : "false");
  });
  c.method("isFastScrollEnabled", [](ListView& self) { return self.fast_scroll; });
  c.method("setDividerHeight", [](ListView& self, int32_t h) { self.divider_height = h; });
  c.method("getDividerHeight", [](ListView& self) { return self.divider_height; });
  c.method("setDivider", [](ListView& self, bridge::Java<"android.graphics.drawable.Drawable"> d) { self.divider = d.value; });
  c.method("getDivider", [](ListView& self) { return bridge::Java<"android.graphics.drawable.Drawable">{self.divider}; });
  c.method("setChoiceMode", [](ListView& self, int32_t m) { self.choice_mode = m; });
  c.method("getChoiceMode", [](ListView& self) { return self.choice_mode; });
  // Writes the selection directly, so unlike setSelection it does not call the item selected
  // listener.
  c.method("smoothScrollToPosition", [](ListView& self, int32_t pos) { self.selection = pos; });
});

// The debug console's horizontal list: an adapter, item clicks and a position to scroll to.
const Declare<AdapterView> kHorizontalListView("android.widget.HorizontalListView", [](auto& c) {
  c.extends("android.widget.AdapterView");
  // The constructors are those for ListView, while the methods below take an AdapterView and so
  // can use just the fields that class has.
  view_constructors<ListView>(c);
  // Stores the offset as given, without limiting it to the width of the rows, and getScrollX
  // returns the same number.
  c.method("scrollTo", [](AdapterView& self, int32_t x) { self.scroll_x = x; });
  c.method("getScrollX", [](AdapterView& self) { return self.scroll_x; });
});

const Declare<GridView> kGridView("android.widget.GridView", [](auto& c) {
  c.extends("android.widget.AbsListView");
  view_constructors<GridView>(c);
  c.method("setNumColumns", [](GridView& self, int32_t n) {
    // The number is kept as given and also noted as text. Zero and negative values, such as
    // Android's AUTO_FIT of -1, are stored too, so code that divides by the column count must
    // handle them.
    self.num_columns = n;
    self.note("numColumns", std::to_string(n));
  });
  c.method("getNumColumns", [](GridView& self) { return self.num_columns; });
});

}  // namespace
}  // namespace korvane::platform
