-- Menus read back: items by order, submenus, findItem through submenus, item properties and
-- their setters, action buttons, icon tints, clicks through performIdentifierAction; popups.
require "import"
import "android.view.*"
import "android.widget.*"
local headless = require "headless"
local t = require "support.check"

t.case("items by order, equal orders in insertion order", function()
  local menu = headless.menu()
  t.ok(bridge.instanceof(menu, Menu))
  t.eq(menu.size(), 0)
  menu.add(0, 1, 20, "late")
  menu.add(0, 2, 10, "first ten")
  menu.add(0, 3, 10, "second ten")
  menu.add("plain")
  local titles = {}
  for i = 0, menu.size() - 1 do titles[#titles + 1] = menu.getItem(i).getTitle() end
  t.same(titles, { "plain", "first ten", "second ten", "late" })
  t.raises("IndexOutOfBoundsException", menu.getItem, 9)
  t.eq(menu.findItem(3).getTitle(), "second ten")
  t.eq(menu.findItem(99), nil)
  menu.removeItem(3)
  t.eq(menu.size(), 3)
end)

t.case("submenus: findItem searches them, getSubMenu, getItem of a submenu", function()
  local menu = headless.menu()
  local sub = menu.addSubMenu(5, 10, 0, "More")
  t.ok(bridge.instanceof(sub, SubMenu))
  sub.add(0, 11, 0, "Inner")
  local item = menu.findItem(10)
  t.eq(item.hasSubMenu(), true)
  t.eq(item.getSubMenu(), sub)
  t.eq(item.getGroupId(), 5)
  t.eq(sub.getItem(), item)
  t.eq(menu.findItem(11).getTitle(), "Inner", "found in the submenu")
  t.eq(menu.findItem(11).hasSubMenu(), false)
  t.eq(menu.findItem(11).getSubMenu(), nil)
end)

t.case("item properties and setters", function()
  local menu = headless.menu()
  local item = menu.add(2, 7, 3, "Edit")
  local rows = {
    { "getItemId", 7 }, { "getGroupId", 2 }, { "getOrder", 3 }, { "getTitle", "Edit" }, { "isEnabled", true },
    { "isVisible", true }, { "getIcon", nil }, { "hasSubMenu", false }, { "requiresActionButton", false },
    { "getIconTintList", nil },
  }
  for _, r in ipairs(rows) do t.eq(item[r[1]](), r[2], r[1]) end
  item.setTitle("Changed").setEnabled(false).setVisible(false)
  t.eq(item.getTitle(), "Changed")
  t.eq(item.isEnabled(), false)
  t.eq(item.isVisible(), false)
  t.eq(menu.hasVisibleItems(), false)
  item.setShowAsAction(MenuItem.SHOW_AS_ACTION_IF_ROOM)
  t.eq(item.requiresActionButton(), false)
  item.setShowAsAction(MenuItem.SHOW_AS_ACTION_ALWAYS)
  t.eq(item.requiresActionButton(), true)
  local tint = bridge.bindClass("android.content.res.ColorStateList").valueOf(0xff123456)
  item.setIconTintList(tint)
  t.eq(item.getIconTintList(), tint)
  local icon = bridge.bindClass("android.graphics.drawable.ColorDrawable")(0xff000000)
  item.setIcon(icon)
  t.eq(item.getIcon(), icon)
  menu.setGroupVisible(2, true)
  t.eq(item.isVisible(), true)
end)

t.case("clicks: the item's listener, else the popup's", function()
  local anchor = View(activity)
  local popup = PopupMenu(activity, anchor)
  local menu = popup.getMenu()
  local got = {}
  local a = menu.add(0, 1, 0, "A")
  menu.add(0, 2, 0, "B")
  a.setOnMenuItemClickListener(function(i) got[#got + 1] = "item " .. i.getItemId() return true end)
  popup.setOnMenuItemClickListener(function(i) got[#got + 1] = "popup " .. i.getItemId() return true end)
  popup.show()
  t.eq(menu.performIdentifierAction(1, 0), true)
  t.eq(menu.performIdentifierAction(2, 0), true)
  t.eq(menu.performIdentifierAction(3, 0), false, "no such item")
  t.same(got, { "item 1", "popup 2" })
  local dismissed = false
  popup.setOnDismissListener(function() dismissed = true end)
  popup.dismiss()
  t.eq(dismissed, true)
end)

t.done()
