-- korvane-run: --page-project
-- The page host of page projects: its UiManager's members, the page loader, the theme
-- utility and the journal of what the host was asked; the page callbacks called by name.
local t = require "support.check"
local headless = require "headless"

local ui = activity.getUiManager()

t.case("the UiManager's members", function()
  t.eq(activity.getUiManager(), ui, "one per activity")
  t.ok(bridge.instanceof(ui.searchEditText, bridge.bindClass("android.widget.EditText")), "search box")
  local pager = ui.viewPager
  t.ok(bridge.instanceof(pager, bridge.bindClass("androidx.viewpager.widget.ViewPager")), "pager")
  t.eq(pager.getParent().indexOfChild(pager), 1, "pager at index 1 of its parent")
  t.ok(bridge.instanceof(pager.getParent().getChildAt(0),
       bridge.bindClass("com.google.android.material.appbar.AppBarLayout")), "app bar at index 0")
  t.ok(bridge.instanceof(ui.coordinatorLayout,
       bridge.bindClass("androidx.coordinatorlayout.widget.CoordinatorLayout")), "coordinator layout")
  ui.toolbar.titleText.setText("Title")
  ui.toolbar.subtitleText.setText("Sub")
  t.eq(ui.toolbar.titleText.getText(), "Title")
  t.eq(ui.toolbar.subtitleText.getText(), "Sub")
  t.ok(ui.getColors().getColorAccent():match("^#%x%x%x%x%x%x$") or
       ui.getColors().getColorAccent():match("^#%x%x%x%x%x%x%x%x$"), "accent colour text")
  t.eq(ui.getPage(0), ui.currentPage)
  t.ok(ui.getPage(1) ~= ui.currentPage, "another page")
  t.ok(ui.getPage(1).webView ~= ui.currentPage.webView, "each page has its web view")
  ui.currentPage.webIndicator.setColor(0xff00ff00)
  t.eq(ui.currentPage.webIndicator.getColor(), -16711936, "colours are signed ints")
  ui.currentFragment.urlLoader.loadUrl("https://example.org/doc")
  t.eq(ui.currentPage.webView.getUrl(), "https://example.org/doc")
  t.raises("no field or method 'nothing'", function() return ui.nothing end)
end)

t.case("the host's screen is the window's content, under the status bar; its toolbar", function()
  headless.layout()
  t.eq(ui.coordinatorLayout.getWidth(), 1080, "laid out before the page asked for the window")
  local decor = activity.getWindow().getDecorView()
  t.eq(decor.getChildAt(0), ui.coordinatorLayout, "the host's screen in the window")
  t.eq(headless.window(), nil, "no content view set by the page")
  t.same({ ui.coordinatorLayout.getTop(), ui.coordinatorLayout.getHeight() }, { 0, 1920 - 72 },
    "the status bar (72px) and no action bar: the host has its own app bar")
  local bar = ui.viewPager.getParent().getChildAt(0)
  t.eq(ui.toolbar.getParent(), bar, "the toolbar in the app bar")
  t.eq(bar.getHeight(), 168, "a 56dp toolbar, the search box hidden")
  t.eq(ui.toolbar.titleText.getParent().getParent(), ui.toolbar, "the texts in the toolbar")
  local before = ui.toolbar.getChildCount()
  headless.setDrawer({ { "Home" } })
  t.eq(ui.toolbar.getChildCount(), before + 1, "a drawer adds the navigation button")
  headless.setDrawer({ { "Home" } })
  t.eq(ui.toolbar.getChildCount(), before + 1, "once")
  t.eq(ui.floatingActionButton.getVisibility(), 8, "no button unless page.json asks for one")
end)

t.case("the loader, TesselUtil and the journal, in call order", function()
  local loader = activity.getLoader()
  local dir = arg[0]:match("^(.*)/[^/]*$")
  t.eq(loader.getPageName(), dir:match("([^/]*)$"))
  t.eq(loader.getProjectDir().getPath(), dir)
  t.eq(activity.loader, loader, "the field and getLoader agree")
  local TesselUtil = bridge.bindClass("com.android.korvane.core.util.TesselUtil")
  local anim = bridge.bindClass("android.R$anim")
  loader.updatePageConfig()
  TesselUtil.changeTheme(loader.getProjectDir().getAbsolutePath(), "Night.json")
  TesselUtil.setNightMode(true)
  activity.finish()
  activity.startTesselActivity(loader.getPageName())
  activity.overridePendingTransition(anim.fade_in, anim.fade_out)
  activity.recreate()
  t.same(headless.pagehost(), {
    {"updatePageConfig"},
    {"changeTheme", dir, "Night.json"},
    {"setNightMode", true},
    {"startTesselActivity", loader.getPageName()},
    {"overridePendingTransition", 0x010a0000, 0x010a0001},
    {"recreate"},
  })
end)

t.case("page callbacks are called by name; the menu comes from the global items", function()
  local seen = {}
  function onSearchEvent(k) seen[#seen + 1] = "search:" .. k end
  function onMenuItemClick(title) seen[#seen + 1] = "menu:" .. title end
  function onFloatingActionButtonClick(v) seen[#seen + 1] = "fab:" .. tostring(v ~= nil) end
  function onDrawerListItemClick(data, rv, l, i)
    local item = data.get(l).get(i)
    seen[#seen + 1] = "drawer:" .. item.getTitle() .. ":" .. tostring(item.isChecked())
    item.setChecked(not item.isChecked())
  end
  items = {"All", "Lua", "Clear"}
  t.same(headless.pageMenu(), {"All", "Lua", "Clear"})
  t.eq(headless.searchSubmit("abc"), true)
  t.eq(ui.searchEditText.getText().toString(), "abc", "the search box holds the keyword")
  headless.menuClick("Lua")
  headless.menuClick("OverflowButton")
  t.raises("the page's menu has no item 'Nope'", headless.menuClick, "Nope")
  headless.fabClick()
  headless.setDrawer({{"Home"}, {"Settings", "Dark Theme"}})
  headless.drawerClick(1, 1)
  headless.drawerClick(1, 1)
  t.raises("no such drawer item", headless.drawerClick, 0, 1)
  t.same(seen, {"search:abc", "menu:Lua", "menu:OverflowButton", "fab:true",
                "drawer:Dark Theme:false", "drawer:Dark Theme:true"})
  onSearchEvent = nil
  t.eq(headless.searchSubmit("x"), false, "no callback defined")
  function onMenuItemClick() error("menu failed") end
  t.raises("menu failed", headless.menuClick, "All")
end)

t.done()
