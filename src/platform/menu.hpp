// Menus: the options and popup menus (android.view.Menu, SubMenu, MenuItem) as androidx's
// MenuBuilder, SubMenuBuilder and MenuItemImpl keep them: items by order (equal orders in
// insertion order), submenus searched by findItem, item clicks to the item's listener or the
// menu's. PopupMenu shows one on an anchor view. Used on the UI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/view.hpp"

namespace korvane::platform {

class MenuBuilder;

class MenuItemImpl : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "androidx.appcompat.view.menu.MenuItemImpl";
  static constexpr int32_t kShowAsActionAlways = 2;
  MenuItemImpl(int32_t g, int32_t i, int32_t o, std::string t) : group(g), id(i), order(o), title(std::move(t)) {}
  int32_t group, id, order;
  std::string title;
  bool enabled = true, visible = true, checkable = false, checked = false;
  Ref icon, icon_tint, click_listener, action_view;
  std::shared_ptr<MenuBuilder> sub_menu;
  int32_t show_as_action = 0;
  std::weak_ptr<MenuBuilder> menu;  // the menu holding the item
  // MenuItemImpl.invoke: the item's listener, else the menu's callback; true when handled.
  bool invoke();
};

class MenuBuilder : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "androidx.appcompat.view.menu.MenuBuilder";
  explicit MenuBuilder(Ref context) : context_(std::move(context)) {}
  std::shared_ptr<MenuItemImpl> add(int32_t group, int32_t id, int32_t order, std::string title);
  std::shared_ptr<MenuBuilder> add_sub_menu(int32_t group, int32_t id, int32_t order, std::string title);
  int32_t size() const { return static_cast<int32_t>(items_.size()); }
  std::shared_ptr<MenuItemImpl> item(int32_t index) const;
  // The item of that id here or in a submenu; null when none.
  std::shared_ptr<MenuItemImpl> find(int32_t id) const;
  void remove(int32_t id);
  void remove_group(int32_t group);
  void clear() { items_.clear(); }
  const std::vector<std::shared_ptr<MenuItemImpl>>& items() const { return items_; }
  const Ref& context() const { return context_; }

  Ref callback;                             // PopupMenu's item-click listener
  std::weak_ptr<MenuBuilder> parent;        // a submenu's menu
  std::weak_ptr<MenuItemImpl> own_item;     // a submenu's item
  std::string header_title;

 private:
  Ref context_;
  std::vector<std::shared_ptr<MenuItemImpl>> items_;
};

// A new, empty options menu of the activity context.
std::shared_ptr<MenuBuilder> make_options_menu(Ref context);

}  // namespace korvane::platform
