-- loadmenu read back through Menu and MenuItem, and LuaRecyclerAdapter rows built from layout
-- tables.
require "import"
import "android.view.*"
import "android.widget.*"
import "android.graphics.drawable.BitmapDrawable"
local headless = require "headless"
local t = require "support.check"

local here = debug.getinfo(1, "S").source:sub(2):match("(.*)/")
local icon = here .. "/fixtures/layout/icon.png"
local loadmenu = require "loadmenu"

local menu_table = {
  {MenuItem, title = "Save", id = "save", icon = icon, singleColor = true},
  {MenuItem, title = "Share", id = "share", order = 5, group = 2, enabled = false},
  {SubMenu, title = "More",
    {MenuItem, title = "Hidden", id = "hidden", visible = false},
    {MenuItem, title = "Help", id = "help"},
  },
  "not an entry",
  {TextView, title = "skipped"},
}

t.case("items, actions for the first n, icons, enabled, visible, tint, submenus", function()
  local menu = headless.menu()
  local root = {}
  local before = bridge.ids.id
  loadmenu(menu, menu_table, root, 1)
  t.eq(bridge.ids.id, before + 7, "one id per entry of every kind")
  t.eq(menu.size(), 3)
  local save, share = root.save, root.share
  t.eq(menu.findItem(save.getItemId()), save)
  t.eq(save.getItemId(), before)
  t.eq(bridge.ids.save, before)
  t.eq(save.getTitle(), "Save")
  t.eq(save.requiresActionButton(), true, "the first entry shown always as an action")
  t.eq(share.requiresActionButton(), false)
  t.eq(share.getGroupId(), 2)
  t.eq(share.getOrder(), 5)
  t.eq(share.isEnabled(), false)
  t.eq(save.isEnabled(), true)
  t.ok(bridge.instanceof(save.getIcon(), BitmapDrawable))
  t.eq(save.getIcon().getBitmap().getWidth(), 3)
  t.eq(share.getIcon(), nil)
  local primary = activity.getSupportActionBar().getThemedContext()
      .obtainStyledAttributes({android.R.attr.textColorPrimary}).getColorStateList(0)
  t.eq(save.getIconTintList().getDefaultColor(), primary.getDefaultColor(), "the theme's primary text colour")
  t.eq(share.getIconTintList(), nil)
  local more = menu.getItem(1)
  t.eq(more.getTitle(), "More", "items by order: Share has order 5")
  t.eq(more.hasSubMenu(), true)
  local sub = more.getSubMenu()
  t.eq(sub.size(), 2)
  t.eq(root.hidden.isVisible(), false)
  t.eq(root.help.isVisible(), true)
  t.eq(root.help.requiresActionButton(), false, "submenus have no action entries")
  t.eq(root.help.getItemId(), before + 4)
end)

t.case("a second load gives new ids; the global table as root; n defaults to 0", function()
  local menu = headless.menu()
  local first = bridge.ids.id
  loadmenu(menu, {{MenuItem, title = "A", id = "globalItem"}, {MenuItem, title = "B"}})
  t.eq(globalItem.getItemId(), first)
  t.eq(globalItem.requiresActionButton(), false)
  local again = headless.menu()
  loadmenu(again, {{MenuItem, title = "A", id = "globalItem"}})
  t.eq(globalItem.getItemId(), first + 2, "new ids")
  t.raises("table expected", loadmenu, menu, nil)
end)

t.case("recycler adapter: rows from layout tables, views as the tag, data from 1", function()
  local RecyclerView = bridge.bindClass("androidx.recyclerview.widget.RecyclerView")
  local LuaRecyclerAdapter = require "LuaRecyclerAdapter"
  local data = {"a", "b"}
  local made, bound = {}, {}
  local adapter = LuaRecyclerAdapter(data, {LinearLayout, {TextView, id = "label"}}, {
    setViews = function(views, type) made[#made + 1] = {views, type} end,
    onBindViewHolder = function(holder, pos, views, item)
      views.label.setText(item)
      bound[#bound + 1] = pos
    end,
  })
  local rv = RecyclerView(activity)
  rv.setAdapter(adapter)
  t.eq(adapter.getItemCount(), 2)
  t.eq(adapter.getItemViewType(1), 0)
  data[#data + 1] = "c"
  adapter.notifyDataSetChanged()
  t.eq(adapter.getItemCount(), 3, "the count follows data")
  local h1 = adapter.onCreateViewHolder(rv, 0)
  local h2 = adapter.onCreateViewHolder(rv, 0)
  local views = h1.view.getTag()
  t.eq(type(views), "table")
  t.eq(made[1][1], views, "setViews gets the row's views")
  t.eq(made[1][2], 0)
  t.ok(h2.view.getTag() ~= views, "a fresh views table per row")
  t.eq(label, nil, "row views do not land in the globals")
  adapter.onBindViewHolder(h1, 2)
  adapter.onBindViewHolder(h2, 0)
  t.eq(views.label.getText(), "c", "position 2 is data[3]")
  t.eq(h2.view.getTag().label.getText(), "a")
  t.same(bound, {2, 0})
  -- an empty method table: rows are built, binding does nothing
  local plain = LuaRecyclerAdapter(data, {TextView, id = "x"}, {})
  local h = plain.onCreateViewHolder(rv, 0)
  plain.onBindViewHolder(h, 0)
  t.eq(h.view.getTag().x, h.view)
  t.raises("table expected", LuaRecyclerAdapter, data, {TextView}, nil)
end)

t.done()
