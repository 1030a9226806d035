// androidx RecyclerView with its layout managers, adapter and view holder, and the runtime's
// recycler adapter bridge: an adapter whose four callbacks (item count, view type, create and
// bind a holder) are answered by a creator object, and the holder that exposes its row as
// `view`. The view shows its adapter's current count in the tree. Used on the UI thread.
#include "bridge/invoke.hpp"
#include "platform/adapter_view.hpp"
#include "platform/layout_pass.hpp"

namespace korvane::platform {
namespace {

using bridge::Declare;
using ViewArg = bridge::Java<"android.view.View">;

// Declared ahead because RecyclerView::current_note calls it, while its body needs as_int from
// further down.
std::string recycler_adapter_text(const Ref& adapter);

class RecyclerView : public ViewGroup {
 public:
  static constexpr const char* kJavaName = "androidx.recyclerview.widget.RecyclerView";
  using ViewGroup::ViewGroup;
  // Asks the adapter for its count again at each call, so rows added after setAdapter show up
  // without a new note. Any name other than "adapter" gives an empty string.
  std::string current_note(const std::string& name) const override {
    return name == "adapter" ? recycler_adapter_text(adapter) : std::string();
  }
  // Both are null until set. They are held as plain object references because a script may supply
  // an adapter class of its own, not just the bridge below.
  Ref adapter, layout_manager;
  bool fixed_size = false;
  int32_t scrolled_to = -1;
};

// One C++ class stands behind the linear, grid and staggered managers; they differ in the values
// their constructors pass and in the methods declared for them.
class LayoutManager : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "androidx.recyclerview.widget.LinearLayoutManager";
  LayoutManager(int32_t orientation_, bool reverse_, int32_t spans_)
      : orientation(orientation_), reverse(reverse_), spans(spans_) {}
  // Uses the values of the declared constants: 0 is HORIZONTAL and 1 is VERTICAL.
  int32_t orientation;
  bool reverse;
  // Stays 1 for a linear manager; the two grid managers take it from their constructors.
  int32_t spans;
};

// Ties a row's view to the place it is bound to. The row's script code makes it, and
// LuaRecyclerAdapter's methods fill in the type and position.
class ViewHolder : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "androidx.recyclerview.widget.RecyclerView$ViewHolder";
  explicit ViewHolder(Ref view) : item_view(std::move(view)) {
    // Rejecting null here means a holder that exists has a view, so itemView and view can be read
    // without a check.
    if (!item_view) bridge::throw_java("java.lang.IllegalArgumentException", "itemView may not be null");
  }
  Ref item_view;
  // Stays -1 until onBindViewHolder stores a row, the value Android uses for no position.
  int32_t position = -1;
  int32_t view_type = 0;
};

// The base of recycler adapters: the change notifications a script sends.
class RecyclerAdapter : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "androidx.recyclerview.widget.RecyclerView$Adapter";
  int32_t notifications = 0;
};

// The runtime's bridge: every callback goes to the creator.
class LuaRecyclerAdapter : public RecyclerAdapter {
 public:
  static constexpr const char* kJavaName = "com.vintra.LuaRecyclerAdapter";
  // A null creator fails here, at construction, so the four forwarding methods call it without
  // checking.
  explicit LuaRecyclerAdapter(Ref callbacks) : creator(std::move(callbacks)) {
    if (!creator) bridge::throw_java("java.lang.NullPointerException", "creator is null");
  }
  Ref creator;
};

// A callback may return nothing or a value of the wrong kind; both count as 0. A wider integer is
// narrowed to 32 bits, which matters for the creator's getItemCount, declared as long.
int32_t as_int(const Value& v) { return v.is_number() ? static_cast<int32_t>(v.as_integer()) : 0; }

// A script's adapter (a LuaRecyclerAdapter, or a class bound by the script): the count it
// answers, for the tree.
std::string recycler_adapter_text(const Ref& adapter) {
  // Gives "null" for no adapter and otherwise the class's simple name with the count, so a
  // LuaRecyclerAdapter whose creator answers 3 reads "LuaRecyclerAdapter(3 items)".
  if (!adapter) return "null";
  std::string name = adapter->java_class()->simple_name();
  // getItemCount can run script code that throws. Catching it here leaves the bare class name as
  // the text, so setAdapter and a look at the tree do not fail because of the script.
  try {
    return name + "(" + std::to_string(as_int(bridge::call(adapter, "getItemCount", {}))) + " items)";
  } catch (const std::exception&) {
    return name;
  }
}

const Declare<RecyclerView> kRecyclerView("androidx.recyclerview.widget.RecyclerView", [](auto& c) {
  c.extends("android.view.ViewGroup");
  view_constructors<RecyclerView>(c);
  c.method("setAdapter", [](RecyclerView& self, bridge::Java<"androidx.recyclerview.widget.RecyclerView$Adapter"> a) {
    self.adapter = a.value;
    // This text holds the count at the time of the call; current_note makes the later ones. A null
    // adapter is noted as "null".
    self.note("adapter", recycler_adapter_text(a.value));
  });
  c.method("getAdapter", [](RecyclerView& self) {
    return bridge::Java<"androidx.recyclerview.widget.RecyclerView$Adapter">{self.adapter};
  });
  c.method("setLayoutManager", [](RecyclerView& self, bridge::Java<"androidx.recyclerview.widget.RecyclerView$LayoutManager"> m) {
    self.layout_manager = m.value;
  });
  c.method("getLayoutManager", [](RecyclerView& self) {
    return bridge::Java<"androidx.recyclerview.widget.RecyclerView$LayoutManager">{self.layout_manager};
  });
  c.method("setHasFixedSize", [](RecyclerView& self, bool b) { self.fixed_size = b; });
  c.method("hasFixedSize", [](RecyclerView& self) { return self.fixed_size; });
  c.method("scrollToPosition", [](RecyclerView& self, int32_t p) { self.scrolled_to = p; });
  c.method("smoothScrollToPosition", [](RecyclerView& self, int32_t p) { self.scrolled_to = p; });
  c.constant("HORIZONTAL", Value(int32_t{0}));
  c.constant("VERTICAL", Value(int32_t{1}));
});

// Declared without a C++ type since it is not created itself. It gives the linear and staggered
// managers a common parent, so setLayoutManager can accept either.
const Declare<> kLayoutManagerBase("androidx.recyclerview.widget.RecyclerView$LayoutManager",
                                   [](auto& c) { c.abstract_class(); });

// Shared by the linear and staggered declarations, which have no common parent that carries these
// methods. The grid manager gets them by extending the linear one.
template <typename D>
void manager_members(D& c) {
  c.method("getOrientation", [](LayoutManager& self) { return self.orientation; });
  c.method("setOrientation", [](LayoutManager& self, int32_t o) { self.orientation = o; });
  c.method("getReverseLayout", [](LayoutManager& self) { return self.reverse; });
  c.method("setReverseLayout", [](LayoutManager& self, bool r) { self.reverse = r; });
}

const Declare<LayoutManager> kLinearLayoutManager("androidx.recyclerview.widget.LinearLayoutManager", [](auto& c) {
  c.extends("androidx.recyclerview.widget.RecyclerView$LayoutManager");
  c.constant("HORIZONTAL", Value(int32_t{0}));
  c.constant("VERTICAL", Value(int32_t{1}));
  // With just a context the list is vertical, not reversed and one span wide. The context itself
  // is not kept.
  c.constructor([](ContextArg) { return std::make_shared<LayoutManager>(1, false, 1); });
  c.constructor([](ContextArg, int32_t o, bool r) { return std::make_shared<LayoutManager>(o, r, 1); });
  manager_members(c);
});

const Declare<LayoutManager> kGridLayoutManager("androidx.recyclerview.widget.GridLayoutManager", [](auto& c) {
  c.extends("androidx.recyclerview.widget.LinearLayoutManager");
  // The short form is vertical and not reversed, so a span count of 3 gives the values (1, false,
  // 3).
  c.constructor([](ContextArg, int32_t spans) { return std::make_shared<LayoutManager>(1, false, spans); });
  c.constructor([](ContextArg, int32_t spans, int32_t o, bool r) { return std::make_shared<LayoutManager>(o, r, spans); });
  c.method("getSpanCount", [](LayoutManager& self) { return self.spans; });
  c.method("setSpanCount", [](LayoutManager& self, int32_t n) { self.spans = n; });
});

// Extends the abstract base and not the linear manager, so it has to add the orientation methods
// itself. Its constructor takes no context and puts the spans first: (2, 1) means two spans,
// vertical.
const Declare<LayoutManager> kStaggeredGridLayoutManager("androidx.recyclerview.widget.StaggeredGridLayoutManager",
                                                         [](auto& c) {
  c.extends("androidx.recyclerview.widget.RecyclerView$LayoutManager");
  c.constructor([](int32_t spans, int32_t o) { return std::make_shared<LayoutManager>(o, false, spans); });
  c.method("getSpanCount", [](LayoutManager& self) { return self.spans; });
  manager_members(c);
});

// The three position getters answer the same stored number, because the holder keeps no separate
// adapter and layout positions. itemView is given a getter only.
template <typename D>
void holder_members(D& c) {
  c.add_field("itemView", "android.view.View", [](const Ref& s) { return Value(static_cast<ViewHolder&>(*s).item_view); });
  c.method("getAdapterPosition", [](ViewHolder& self) { return self.position; });
  c.method("getBindingAdapterPosition", [](ViewHolder& self) { return self.position; });
  c.method("getLayoutPosition", [](ViewHolder& self) { return self.position; });
  c.method("getItemViewType", [](ViewHolder& self) { return self.view_type; });
}

const Declare<ViewHolder> kViewHolder("androidx.recyclerview.widget.RecyclerView$ViewHolder", [](auto& c) {
  c.abstract_class();
  holder_members(c);
});

// Inherits the getters and itemView from the abstract holder, and adds view as a second name for
// the same object.
const Declare<ViewHolder> kLuaRecyclerHolder("com.vintra.LuaRecyclerHolder", [](auto& c) {
  c.extends("androidx.recyclerview.widget.RecyclerView$ViewHolder");
  // A null view ends in the IllegalArgumentException thrown by ViewHolder's constructor.
  c.constructor([](ViewArg v) { return std::make_shared<ViewHolder>(v.value); });
  c.add_field("view", "android.view.View", [](const Ref& s) { return Value(static_cast<ViewHolder&>(*s).item_view); });
});

// Declared on the base adapter, so the bridge and adapters derived by scripts share these methods.
// The positions passed in are ignored: whatever the kind of change, a layout is requested for it.
template <typename D>
void notifications(D& c) {
  // The names are grouped by signature: no argument, one int, then two ints.
  for (const char* name : {"notifyDataSetChanged"})
    c.method(name, [](RecyclerAdapter& self) {
      ++self.notifications;
      request_layout();
    });
  for (const char* name : {"notifyItemChanged", "notifyItemInserted", "notifyItemRemoved"})
    c.method(name, [](RecyclerAdapter& self, int32_t) {
      ++self.notifications;
      request_layout();
    });
  // notifyItemMoved sits with the range calls because it too takes two ints, though its pair is a
  // from and a to position and not a start and a count.
  for (const char* name : {"notifyItemRangeChanged", "notifyItemRangeInserted", "notifyItemRangeRemoved",
                           "notifyItemMoved"})
    c.method(name, [](RecyclerAdapter& self, int32_t, int32_t) {
      ++self.notifications;
      request_layout();
    });
}

// An adapter class that a script derives must supply these three methods; LuaRecyclerAdapter
// supplies them by forwarding to its creator.
const Declare<RecyclerAdapter> kAdapter("androidx.recyclerview.widget.RecyclerView$Adapter", [](auto& c) {
  c.abstract_class();
  c.add_abstract("getItemCount", {}, "int");
  c.add_abstract("onCreateViewHolder", {"android.view.ViewGroup", "int"},
                 "androidx.recyclerview.widget.RecyclerView$ViewHolder");
  c.add_abstract("onBindViewHolder", {"androidx.recyclerview.widget.RecyclerView$ViewHolder", "int"});
  notifications(c);
});

// The interface a script implements to feed LuaRecyclerAdapter. Its method names match the
// adapter's, and bridge::call finds them by these strings, so a rename has to be made in both
// places.
const Declare<> kCreator("com.vintra.LuaRecyclerAdapter$Creator", [](auto& c) {
  c.interface_class();
  c.add_abstract("getItemCount", {}, "long");
  c.add_abstract("getItemViewType", {"int"}, "int");
  c.add_abstract("onCreateViewHolder", {"android.view.ViewGroup", "int"},
                 "androidx.recyclerview.widget.RecyclerView$ViewHolder");
  c.add_abstract("onBindViewHolder", {"androidx.recyclerview.widget.RecyclerView$ViewHolder", "int"});
});

const Declare<LuaRecyclerAdapter> kLuaRecyclerAdapter("com.vintra.LuaRecyclerAdapter", [](auto& c) {
  c.extends("androidx.recyclerview.widget.RecyclerView$Adapter");
  c.constructor([](bridge::Java<"com.vintra.LuaRecyclerAdapter$Creator"> creator) {
    return std::make_shared<LuaRecyclerAdapter>(creator.value);
  });
  c.method("getItemCount", [](LuaRecyclerAdapter& self) { return as_int(bridge::call(self.creator, "getItemCount", {})); });
  c.method("getItemViewType", [](LuaRecyclerAdapter& self, int32_t pos) {
    return as_int(bridge::call(self.creator, "getItemViewType", {Value(pos)}));
  });
  c.method("onCreateViewHolder", [](LuaRecyclerAdapter& self, bridge::Java<"android.view.ViewGroup"> parent, int32_t type) {
    // The creator builds the row, and its result is checked before use, since a script can return
    // anything.
    Value h = bridge::call(self.creator, "onCreateViewHolder", {Value(parent.value), Value(type)});
    auto holder = std::dynamic_pointer_cast<ViewHolder>(h.object_or_null());
    // A null result and an object of another class both leave holder null here, so the mistake is
    // reported at creation and not later when the row is bound.
    if (!holder)
      bridge::throw_java("java.lang.IllegalStateException", "onCreateViewHolder gave no RecyclerView$ViewHolder");
    // Stored by the adapter so that the holder's getItemViewType answers the type it was created
    // for, without the script having to set it.
    holder->view_type = type;
    return holder;
  });
  c.method("onBindViewHolder", [](LuaRecyclerAdapter& self, std::shared_ptr<ViewHolder> holder, int32_t pos) {
    // Set before the creator is called, so script code that asks the holder for getAdapterPosition
    // while binding row 7 gets 7 and not the previous row. A null holder skips this step and is
    // still passed on.
    if (holder) holder->position = pos;
    bridge::call(self.creator, "onBindViewHolder", {Value(Ref(holder)), Value(pos)});
  });
});

}  // namespace
}  // namespace korvane::platform
