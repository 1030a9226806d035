/*
 * Keeps the menu tree, delivers item clicks to listeners, and binds menus, items and popup menus
 * to their Java classes. A MenuBuilder owns its items sorted by order; an item owns its sub menu,
 * and the links back up (menu, parent, own_item) are weak, so the tree has no ownership cycle. A
 * click enters at MenuItemImpl::invoke, which asks the item's own listener and then the nearest
 * callback up the tree. PopupMenu puts its click listener in that same callback field, so popup
 * clicks take the same path.
 */
#include "platform/menu.hpp"

#include <algorithm>

#include "bridge/invoke.hpp"
#include "platform/color_state_list.hpp"
#include "platform/resources.hpp"
#include "platform/view.hpp"

namespace korvane::platform {

// Tells whether the click was consumed. It does not look at enabled; performIdentifierAction tests
// that before calling.
bool MenuItemImpl::invoke() {
  // Needs the item to be held by a shared_ptr, as add arranges. The reference also keeps the item
  // alive if a listener removes it from its menu during the click.
  Ref self = shared_from_this();
  // The item's own listener ends the matter just by returning true; false, or a result that is not
  // a boolean, passes the click on to the menus.
  if (click_listener) {
    Value r = bridge::call(click_listener, "onMenuItemClick", {Value(self)});
    if (r.kind() == Value::Kind::kBoolean && r.as_bool()) return true;
  }
  // Climbs from the item's menu towards the root and stops at the first menu with a callback. If a
  // sub menu has none, its parent's gets the click.
  for (auto m = menu.lock(); m; m = m->parent.lock())
    if (m->callback) {
      Value r = bridge::call(m->callback, "onMenuItemClick", {Value(self)});
      // This answer is final even when false: callbacks further up are not asked.
      return r.kind() == Value::Kind::kBoolean && r.as_bool();
    }
  // Reached when no menu up the chain has a callback. An item with a sub menu then still counts as
  // handled.
  return sub_menu != nullptr;
}

// Inserts by order, not at the end: with orders 0, 5, 5 present, a new 3 goes to index 1 and a new
// 5 goes last. The menu must itself be held by a shared_ptr, since the item takes a weak link to
// it.
std::shared_ptr<MenuItemImpl> MenuBuilder::add(int32_t group, int32_t id, int32_t order, std::string title) {
  auto item = bridge::make<MenuItemImpl>(group, id, order, std::move(title));
  item->menu = std::static_pointer_cast<MenuBuilder>(shared_from_this());
  // After every item of the same or a lower order: equal orders keep insertion order.
  auto at = std::upper_bound(items_.begin(), items_.end(), order,
                             [](int32_t o, const std::shared_ptr<MenuItemImpl>& i) { return o < i->order; });
  // The binary search above needs items_ sorted by order, and inserting at its result keeps it so.
  // Code that changes an item's order later would have to move the item as well.
  items_.insert(at, item);
  return item;
}

// Adds an ordinary item first, then hangs a new menu with the same context on it. The caller gets
// the sub menu; the item is reached through own_item.
std::shared_ptr<MenuBuilder> MenuBuilder::add_sub_menu(int32_t group, int32_t id, int32_t order, std::string title) {
  auto item = add(group, id, order, title);
  auto sub = std::make_shared<MenuBuilder>(context_);
  // One C++ class serves both Java classes, so the Java class has to be set by hand for this
  // object to count as a SubMenuBuilder, with its header and getItem methods.
  sub->set_java_class(&bridge::ClassRegistry::get("androidx.appcompat.view.menu.SubMenuBuilder"));
  // Both links up are weak. If Java keeps the sub menu after its item has been removed, locking
  // own_item can give null, and users of these links must expect that.
  sub->parent = std::static_pointer_cast<MenuBuilder>(shared_from_this());
  sub->own_item = item;
  item->sub_menu = sub;
  return sub;
}

// The index counts positions in the sorted list, not the order of insertion.
std::shared_ptr<MenuItemImpl> MenuBuilder::item(int32_t index) const {
  if (index < 0 || index >= size())
    bridge::throw_java("java.lang.IndexOutOfBoundsException",
                       "Index: " + std::to_string(index) + ", Size: " + std::to_string(size()));
  return items_[static_cast<size_t>(index)];
}

// Searches depth first, each sub menu right after its item. With duplicate ids the first hit wins:
// an id 7 inside the first item's sub menu is found before an id 7 on the second item. Returns
// null when there is no match.
std::shared_ptr<MenuItemImpl> MenuBuilder::find(int32_t id) const {
  for (const auto& i : items_) {
    if (i->id == id) return i;
    if (i->sub_menu)
      if (auto found = i->sub_menu->find(id)) return found;
  }
  return nullptr;
}

// Unlike find, this looks at the menu's own level and not into sub menus. It drops the first
// match, and an unknown id changes nothing.
void MenuBuilder::remove(int32_t id) {
  auto it = std::find_if(items_.begin(), items_.end(), [id](const auto& i) { return i->id == id; });
  if (it != items_.end()) items_.erase(it);
}

// Drops every item of the group at this level; a sub menu goes with the item that owns it.
void MenuBuilder::remove_group(int32_t group) {
  std::erase_if(items_, [group](const auto& i) { return i->group == group; });
}

std::shared_ptr<MenuBuilder> make_options_menu(Ref context) { return bridge::make<MenuBuilder>(std::move(context)); }

namespace {

using bridge::Declare;
using Item = std::shared_ptr<MenuItemImpl>;
using Sub = bridge::Java<"android.view.SubMenu", Ref>;
using ItemClick = bridge::Java<"android.view.MenuItem$OnMenuItemClickListener">;
using DrawableArg = bridge::Java<"android.graphics.drawable.Drawable">;

const Declare<> kMenu("android.view.Menu", [](auto& c) {
  c.interface_class();
  c.constant("NONE", Value(int32_t{0}));
  c.constant("FIRST", Value(int32_t{1}));
  c.constant("CATEGORY_CONTAINER", Value(int32_t{0x10000}));
  c.constant("CATEGORY_SYSTEM", Value(int32_t{0x20000}));
  c.constant("CATEGORY_SECONDARY", Value(int32_t{0x30000}));
  c.constant("CATEGORY_ALTERNATIVE", Value(int32_t{0x40000}));
});

const Declare<> kSubMenu("android.view.SubMenu", [](auto& c) {
  c.interface_class();
  c.implements("android.view.Menu");
});

const Declare<> kMenuItem("android.view.MenuItem", [](auto& c) {
  c.interface_class();
  c.constant("SHOW_AS_ACTION_NEVER", Value(int32_t{0}));
  c.constant("SHOW_AS_ACTION_IF_ROOM", Value(int32_t{1}));
  c.constant("SHOW_AS_ACTION_ALWAYS", Value(int32_t{2}));
  c.constant("SHOW_AS_ACTION_WITH_TEXT", Value(int32_t{4}));
  c.constant("SHOW_AS_ACTION_COLLAPSE_ACTION_VIEW", Value(int32_t{8}));
});

// The popup listener interfaces below use the same method name, which lets invoke call any of
// these listeners by name without knowing its type.
const Declare<> kOnMenuItemClick("android.view.MenuItem$OnMenuItemClickListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onMenuItemClick", {"android.view.MenuItem"}, "boolean");
});

// The two overloads let a binding take either text or a string resource id; the argument's type
// picks the right one.
std::string title_of(bridge::CharSequence t) { return t.text; }
std::string title_of(int32_t id) { return app_resources()->get_string(id); }

// The methods of Java's Menu. They are bound on MenuBuilder alone, and SubMenuBuilder gets them by
// extending it.
template <typename D>
void menu_members(D& c) {
  // Group, id and order are 0 in the short forms, so such an item lands behind those of order 0
  // but ahead of items with a positive order.
  c.method("add", [](MenuBuilder& self, bridge::CharSequence t) { return self.add(0, 0, 0, title_of(t)); });
  c.method("add", [](MenuBuilder& self, int32_t res) { return self.add(0, 0, 0, title_of(res)); });
  c.method("add", [](MenuBuilder& self, int32_t g, int32_t i, int32_t o, bridge::CharSequence t) {
    return self.add(g, i, o, title_of(t));
  });
  c.method("add", [](MenuBuilder& self, int32_t g, int32_t i, int32_t o, int32_t res) {
    return self.add(g, i, o, title_of(res));
  });
  // Wraps the builder so that the bound method's return type is declared as the SubMenu interface,
  // not the concrete class.
  auto sub = [](const std::shared_ptr<MenuBuilder>& m) { return Sub{m}; };
  c.method("addSubMenu", [sub](MenuBuilder& self, bridge::CharSequence t) { return sub(self.add_sub_menu(0, 0, 0, title_of(t))); });
  c.method("addSubMenu", [sub](MenuBuilder& self, int32_t res) { return sub(self.add_sub_menu(0, 0, 0, title_of(res))); });
  c.method("addSubMenu", [sub](MenuBuilder& self, int32_t g, int32_t i, int32_t o, bridge::CharSequence t) {
    return sub(self.add_sub_menu(g, i, o, title_of(t)));
  });
  c.method("addSubMenu", [sub](MenuBuilder& self, int32_t g, int32_t i, int32_t o, int32_t res) {
    return sub(self.add_sub_menu(g, i, o, title_of(res)));
  });
  c.method("size", &MenuBuilder::size);
  c.method("getItem", &MenuBuilder::item);
  c.method("findItem", &MenuBuilder::find);
  c.method("removeItem", &MenuBuilder::remove);
  c.method("removeGroup", &MenuBuilder::remove_group);
  c.method("clear", &MenuBuilder::clear);
  c.method("hasVisibleItems", [](MenuBuilder& self) {
    return std::any_of(self.items().begin(), self.items().end(), [](const auto& i) { return i->visible; });
  });
  // The group setters go through this menu's own items; sub menus keep their state.
  c.method("setGroupVisible", [](MenuBuilder& self, int32_t g, bool v) {
    for (const auto& i : self.items())
      if (i->group == g) i->visible = v;
  });
  c.method("setGroupEnabled", [](MenuBuilder& self, int32_t g, bool e) {
    for (const auto& i : self.items())
      if (i->group == g) i->enabled = e;
  });
  c.method("setGroupCheckable", [](MenuBuilder& self, int32_t g, bool checkable, bool) {
    for (const auto& i : self.items())
      if (i->group == g) i->checkable = checkable;
  });
  // find also reaches into sub menus, so a nested item can be triggered from the root. An unknown
  // id or a disabled item gives false without calling a listener.
  c.method("performIdentifierAction", [](MenuBuilder& self, int32_t id, int32_t) {
    Item i = self.find(id);
    return i && i->enabled && i->invoke();
  });
  c.method("close", [](MenuBuilder&) {});
  c.method("getContext", &MenuBuilder::context);
}

const Declare<MenuBuilder> kMenuBuilder("androidx.appcompat.view.menu.MenuBuilder", [](auto& c) {
  c.implements("android.view.Menu");
  c.constructor([](ContextArg ctx) { return std::make_shared<MenuBuilder>(ctx.value); });
  menu_members(c);
});

// Bound to the same C++ type as MenuBuilder; the methods here use the links that add_sub_menu
// sets.
const Declare<MenuBuilder> kSubMenuBuilder("androidx.appcompat.view.menu.SubMenuBuilder", [](auto& c) {
  c.extends("androidx.appcompat.view.menu.MenuBuilder");
  c.implements("android.view.SubMenu");
  c.method("getItem", [](MenuBuilder& self) { return self.own_item.lock(); });
  c.method("setHeaderTitle", [](MenuBuilder& self, bridge::CharSequence t) { self.header_title = t.text; });
  c.method("clearHeader", [](MenuBuilder& self) { self.header_title.clear(); });
  // The icon belongs to the item in the parent menu, so it is stored there. If that item is gone,
  // the call does nothing.
  c.method("setIcon", [](MenuBuilder& self, DrawableArg d) {
    if (auto i = self.own_item.lock()) i->icon = d.value;
  });
  c.method("getParentMenu", [](MenuBuilder& self) {
    return bridge::Java<"android.view.Menu", Ref>{self.parent.lock()};
  });
});

const Declare<MenuItemImpl> kMenuItemImpl("androidx.appcompat.view.menu.MenuItemImpl", [](auto& c) {
  c.implements("android.view.MenuItem");
  c.method("getItemId", [](MenuItemImpl& self) { return self.id; });
  c.method("getGroupId", [](MenuItemImpl& self) { return self.group; });
  c.method("getOrder", [](MenuItemImpl& self) { return self.order; });
  c.method("setTitle", [](MenuItemImpl& self, bridge::CharSequence t) { self.title = t.text; });
  c.method("setTitle", [](MenuItemImpl& self, int32_t res) { self.title = title_of(res); });
  c.method("getTitle", [](MenuItemImpl& self) { return bridge::CharSequence{self.title}; });
  c.method("setEnabled", [](MenuItemImpl& self, bool b) { self.enabled = b; });
  c.method("isEnabled", [](MenuItemImpl& self) { return self.enabled; });
  c.method("setVisible", [](MenuItemImpl& self, bool b) { self.visible = b; });
  c.method("isVisible", [](MenuItemImpl& self) { return self.visible; });
  c.method("setCheckable", [](MenuItemImpl& self, bool b) { self.checkable = b; });
  c.method("isCheckable", [](MenuItemImpl& self) { return self.checkable; });
  c.method("setChecked", [](MenuItemImpl& self, bool b) { self.checked = b; });
  c.method("isChecked", [](MenuItemImpl& self) { return self.checked; });
  c.method("setIcon", [](MenuItemImpl& self, DrawableArg d) { self.icon = d.value; });
  c.method("setIcon", [](MenuItemImpl& self, int32_t) { self.icon = nullptr; });
  c.method("getIcon", [](MenuItemImpl& self) { return DrawableArg{self.icon}; });
  c.method("setIconTintList", [](MenuItemImpl& self, std::shared_ptr<ColorStateList> t) { self.icon_tint = t; });
  // The cast is unchecked. It relies on icon_tint holding nothing but a ColorStateList, which the
  // setter's parameter type ensures.
  c.method("getIconTintList", [](MenuItemImpl& self) { return std::static_pointer_cast<ColorStateList>(self.icon_tint); });
  c.method("hasSubMenu", [](MenuItemImpl& self) { return self.sub_menu != nullptr; });
  c.method("getSubMenu", [](MenuItemImpl& self) { return Sub{self.sub_menu}; });
  c.method("setShowAsAction", [](MenuItemImpl& self, int32_t a) { self.show_as_action = a; });
  c.method("setShowAsActionFlags", [](MenuItemImpl& self, int32_t a) { self.show_as_action = a; });
  // Masks the flag because the values can be combined: an item set to always show and to show its
  // text still qualifies, which a plain comparison would miss.
  c.method("requiresActionButton", [](MenuItemImpl& self) {
    return (self.show_as_action & MenuItemImpl::kShowAsActionAlways) == MenuItemImpl::kShowAsActionAlways;
  });
  c.method("setOnMenuItemClickListener", [](MenuItemImpl& self, ItemClick l) { self.click_listener = l.value; });
  c.method("setActionView", [](MenuItemImpl& self, bridge::Java<"android.view.View"> v) { self.action_view = v.value; });
  c.method("getActionView", [](MenuItemImpl& self) { return bridge::Java<"android.view.View">{self.action_view}; });
});

// PopupMenu: a menu shown on an anchor view; its listener gets the items clicked.
class PopupMenu : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.widget.PopupMenu";
  PopupMenu(Ref context, Ref anchor_view)
      : anchor(std::move(anchor_view)), menu(bridge::make<MenuBuilder>(std::move(context))) {}
  Ref anchor;
  // Created with the popup, so getMenu and the listener setter can use it without a null check.
  std::shared_ptr<MenuBuilder> menu;
  bool showing = false;
  Ref dismiss_listener;
};

// Shared by the framework and the androidx popup class. The listener interfaces differ between the
// two, so their names come in as parameters.
template <typename D>
void popup_members(D& c, const char* item_listener, const char* dismiss_listener) {
  c.constructor([](ContextArg ctx, bridge::Java<"android.view.View"> anchor) {
    return std::make_shared<PopupMenu>(ctx.value, anchor.value);
  });
  c.constructor([](ContextArg ctx, bridge::Java<"android.view.View"> anchor, int32_t) {
    return std::make_shared<PopupMenu>(ctx.value, anchor.value);
  });
  c.method("getMenu", [](PopupMenu& self) { return bridge::Java<"android.view.Menu", Ref>{self.menu}; });
  c.method("show", [](PopupMenu& self) { self.showing = true; });
  c.method("dismiss", [](PopupMenu& self) {
    if (!self.showing) return;
    // Cleared before the listener runs: a dismiss from inside onDismiss then returns at the check
    // above instead of recursing, and a show from inside it is not undone.
    self.showing = false;
    if (self.dismiss_listener) bridge::call(self.dismiss_listener, "onDismiss", {Value(self.shared_from_this())});
  });
  // Uses add_method because the listener type is a run-time string here and cannot be a template
  // argument. The listener is stored on the root menu, where invoke also finds it for clicks in
  // sub menus. Passing null clears it.
  c.add_method("setOnMenuItemClickListener", {item_listener}, "void", [](const Ref& self, bridge::Args& a) {
    static_cast<PopupMenu&>(*self).menu->callback = a[0].object_or_null();
    return Value();
  });
  c.add_method("setOnDismissListener", {dismiss_listener}, "void", [](const Ref& self, bridge::Args& a) {
                 static_cast<PopupMenu&>(*self).dismiss_listener = a[0].object_or_null();
                 return Value();
               });
  c.method("getAnchor", [](PopupMenu& self) { return bridge::Java<"android.view.View">{self.anchor}; });
}

const Declare<> kPopupItemClick("android.widget.PopupMenu$OnMenuItemClickListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onMenuItemClick", {"android.view.MenuItem"}, "boolean");
});
const Declare<> kPopupDismiss("android.widget.PopupMenu$OnDismissListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onDismiss", {"android.widget.PopupMenu"});
});
const Declare<> kCompatPopupItemClick("androidx.appcompat.widget.PopupMenu$OnMenuItemClickListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onMenuItemClick", {"android.view.MenuItem"}, "boolean");
});
// Separate from the framework's interface because its onDismiss takes the androidx popup as
// parameter; the dismiss binding calls both by the same name.
const Declare<> kCompatPopupDismiss("androidx.appcompat.widget.PopupMenu$OnDismissListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onDismiss", {"androidx.appcompat.widget.PopupMenu"});
});

const Declare<PopupMenu> kPopupMenu("android.widget.PopupMenu", [](auto& c) {
  popup_members(c, "android.widget.PopupMenu$OnMenuItemClickListener", "android.widget.PopupMenu$OnDismissListener");
});
const Declare<PopupMenu> kCompatPopupMenu("androidx.appcompat.widget.PopupMenu", [](auto& c) {
  popup_members(c, "androidx.appcompat.widget.PopupMenu$OnMenuItemClickListener",
                "androidx.appcompat.widget.PopupMenu$OnDismissListener");
});

}  // namespace
}  // namespace korvane::platform
