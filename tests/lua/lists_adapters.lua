-- List views and their adapters: ArrayAdapter (constructors, changes, rows), SimpleAdapter,
-- the runtime's adapters' rows, item clicks through listeners and the bridge, the tree
-- showing an adapter's current items; the recycler adapter bridge; pager page changes.
require "import"
import "android.widget.*"
import "android.view.*"
import "java.util.*"
import "androidx.viewpager.widget.ViewPager"
local headless = require "headless"
local t = require "support.check"

local simple = android.R.layout.simple_list_item_1

t.case("ArrayAdapter: the common constructors and changes", function()
  local a = ArrayAdapter(activity, simple)
  t.eq(a.getCount(), 0)
  a.add("one")
  a.add("three")
  a.insert("two", 1)
  t.same({ a.getItem(0), a.getItem(1), a.getItem(2) }, { "one", "two", "three" })
  t.eq(a.getPosition("three"), 2)
  t.eq(a.getItemId(2), 2)
  a.remove("one")
  t.eq(a.getCount(), 2)
  t.raises("IndexOutOfBoundsException", a.insert, "x", 9)
  a.clear()
  t.eq(a.getCount(), 0)
  a.notifyDataSetChanged()

  local fixed = ArrayAdapter(activity, simple, String { "a", "b" })
  t.eq(fixed.getCount(), 2)
  t.raises("UnsupportedOperationException", fixed.add, "c")
  t.raises("UnsupportedOperationException", fixed.clear)

  local list = ArrayList()
  list.add("x")
  local shared = ArrayAdapter(activity, simple, android.R.id.text1, list)
  list.add("y")
  t.eq(shared.getCount(), 2, "the list itself is shown")
  shared.add("z")
  t.eq(list.size(), 3, "adding goes to the list")
end)

t.case("rows: a TextView text1 showing the item", function()
  local a = ArrayAdapter(activity, simple, String { "first", "second" })
  local row = a.getView(1, nil, ListView(activity))
  t.ok(bridge.instanceof(row, TextView))
  t.eq(row.getId(), android.R.id.text1)
  t.eq(row.getText(), "second")
  t.raises("Resource ID #0x7f0b0001", function()
    ArrayAdapter(activity, 0x7f0b0001, String { "a" }).getView(0, nil, nil)
  end)
  local data = ArrayList()
  local m = HashMap()
  m.put("name", "Ann")
  m.put("age", "7")
  data.add(m)
  local sa = SimpleAdapter(activity, data, android.R.layout.simple_list_item_2, String { "name", "age" },
    int { android.R.id.text1, android.R.id.text2 })
  t.eq(sa.getCount(), 1)
  t.eq(sa.getItem(0), m)
  local two = sa.getView(0, nil, nil)
  t.eq(two.getChildAt(0).getText(), "Ann")
  t.eq(two.getChildAt(1).getText(), "7")
end)

t.case("runtime adapters give their rows", function()
  local items = loadlayout({ ListView, items = { "p", "q" } })
  t.eq(items.getAdapter().getView(1, nil, items).getText(), "q")
  local list = loadlayout({ ListView, { TextView, id = "label", textIsSelectable = true, textSize = "12px" } })
  local adapter = list.getAdapter()
  adapter.add({ label = "hello" })
  adapter.add({ label = { text = "styled", textColor = 0xff0000ff } })
  local row = adapter.getView(0, nil, list)
  t.eq(row.getText(), "hello")
  t.eq(row.isTextSelectable(), true)
  t.eq(row.getTextSize(), 12.0)
  t.eq(adapter.getView(1, nil, list).getCurrentTextColor(), 0xff0000ff - 0x100000000)
  adapter.add({ nothing = "x" })
  t.raises("no view 'nothing' in the item layout", adapter.getView, 2, nil, list)

  local LuaArrayAdapter = bridge.bindClass("com.vintra.LuaArrayAdapter")
  local texts = LuaArrayAdapter(activity, { TextView, textIsSelectable = true, textSize = "18sp" })
  for _, s in ipairs { "I/lua: start", "E/lua: boom", "I/tcc: Lua again" } do texts.add(s) end
  local first = texts.getView(1, nil, nil)
  t.eq(first.getText(), "E/lua: boom")
  t.eq(first.isTextSelectable(), true)
  t.eq(first.getTextSize(), 54.0, "18sp in px")
  texts.getFilter().filter("lua")
  t.eq(texts.getCount(), 3, "a filter publishes on the UI loop")
  headless.idle()
  t.eq(texts.getCount(), 3, "ignoring case")
  texts.getFilter().filter("boom")
  headless.idle()
  t.eq(texts.getCount(), 1)
  t.eq(texts.getItem(0), "E/lua: boom")
  texts.getFilter().filter("")
  headless.idle()
  t.eq(texts.getCount(), 3, "an empty text shows all")
end)

t.case("item clicks: listeners, the bridge property, performItemClick", function()
  local list = ListView(activity)
  list.setAdapter(ArrayAdapter(activity, simple, String { "a", "b" }))
  t.eq(list.performItemClick(nil, 0, 0), false, "no listener")
  local got
  list.setOnItemClickListener(function(parent, view, pos, id) got = { parent == list, pos, id } end)
  t.eq(list.performItemClick(nil, 1, 1), true)
  t.same(got, { true, 1, 1 })
  list.onItemClick = function(_, _, pos) got = pos end
  list.performItemClick(nil, 0, 0)
  t.eq(got, 0, "onItemClick = through the bridge")
  t.eq(list.getOnItemLongClickListener(), nil)
  local long = AdapterView.OnItemLongClickListener(function() return true end)
  list.setOnItemLongClickListener(long)
  t.eq(list.getOnItemLongClickListener(), long)
  t.eq(list.getItemAtPosition(1), "b")
  list.setFastScrollEnabled(true)
  t.eq(list.isFastScrollEnabled(), true)
  local horizontal = bridge.bindClass("android.widget.HorizontalListView")(activity)
  horizontal.setAdapter(ArrayAdapter(activity, simple, String { "tab" }))
  horizontal.onItemClick = function(_, _, pos) got = "tab " .. pos end
  horizontal.performItemClick(nil, 0, 0)
  t.eq(got, "tab 0")
  horizontal.setSelection(0)
  t.eq(horizontal.getSelectedItemPosition(), 0)
  local grid = GridView(activity)
  grid.setNumColumns(3)
  t.eq(grid.getNumColumns(), 3)
end)

t.case("the tree shows an adapter's current items", function()
  local list = ListView(activity)
  local a = ArrayAdapter(activity, simple)
  list.setAdapter(a)
  a.add("late")
  a.add("later")
  t.ok(headless.tree(list):find("adapter=ArrayAdapter(late, later)", 1, true), headless.tree(list))
  local items = loadlayout({ ListView, items = { "x" } })
  items.getAdapter().add("y")
  t.ok(headless.tree(items):find("TextListAdapter(x, y)", 1, true), headless.tree(items))
end)

t.case("recycler adapter bridge", function()
  local RecyclerView = bridge.bindClass("androidx.recyclerview.widget.RecyclerView")
  local LinearLayoutManager = bridge.bindClass("androidx.recyclerview.widget.LinearLayoutManager")
  local LuaRecyclerAdapter = bridge.bindClass("com.vintra.LuaRecyclerAdapter")
  local Holder = bridge.bindClass("com.vintra.LuaRecyclerHolder")
  local data = { "a", "b" }
  local bound = {}
  local adapter = LuaRecyclerAdapter(LuaRecyclerAdapter.Creator {
    getItemCount = function() return #data end,
    getItemViewType = function() return 0 end,
    onCreateViewHolder = function(parent, type) return Holder(TextView(activity)) end,
    onBindViewHolder = function(holder, pos) holder.view.setText(data[pos + 1]) bound[#bound + 1] = pos end,
  })
  local rv = RecyclerView(activity)
  rv.setLayoutManager(LinearLayoutManager(activity))
  rv.setAdapter(adapter)
  t.eq(rv.getAdapter(), adapter)
  t.eq(adapter.getItemCount(), 2)
  data[3] = "c"
  adapter.notifyDataSetChanged()
  t.eq(adapter.getItemCount(), 3, "the count follows the data")
  local holder = adapter.onCreateViewHolder(rv, 0)
  adapter.onBindViewHolder(holder, 2)
  t.eq(holder.view.getText(), "c")
  t.eq(holder.itemView, holder.view)
  t.eq(holder.getAdapterPosition(), 2)
  t.same(bound, { 2 })
  t.ok(headless.tree(rv):find("LuaRecyclerAdapter(3 items)", 1, true), headless.tree(rv))
end)

t.case("pager: page changes notify listeners, titles", function()
  local pager = ViewPager(activity)
  local Adapter = bridge.bindClass("com.android.korvane.core.ui.adapter.BasePagerAdapter")
  local views, titles = ArrayList(), ArrayList()
  for i = 1, 3 do
    views.add(TextView(activity))
    titles.add("page " .. i)
  end
  local adapter = Adapter(views, titles)
  t.eq(adapter.getPageTitle(1), "page 2")
  t.eq(adapter.getPageTitle(5), nil)
  pager.setAdapter(adapter)
  local selected = {}
  pager.addOnPageChangeListener { onPageSelected = function(i) selected[#selected + 1] = i end }
  pager.setCurrentItem(2)
  pager.setCurrentItem(2)
  pager.setCurrentItem(9, true)
  pager.setCurrentItem(0)
  t.same(selected, { 2, 0 }, "a new page only, clamped to the pages")
  t.eq(pager.getCurrentItem(), 0)
end)

t.done()
