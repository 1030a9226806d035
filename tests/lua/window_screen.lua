-- The activity's window: decor view, attributes and flags, status-bar colour, system-UI
-- visibility, insets dispatched by the test, the theme (applied styles, colours, styled
-- attributes), requested orientation, the support action bar; and the containers and
-- listeners of the view family (toolbar, drawer, card, stub, anchor, long click).
require "import"
import "android.widget.*"
import "android.view.*"
import "androidx.core.view.ViewCompat"
import "androidx.core.view.WindowInsetsCompat"
import "androidx.drawerlayout.widget.DrawerLayout"
import "androidx.coordinatorlayout.widget.CoordinatorLayout"
local headless = require "headless"
local t = require "support.check"

t.case("decor view: the content view first, then views added; laid out to the screen", function()
  local window = activity.getWindow()
  t.eq(window, activity.getWindow(), "one window")
  local decor = window.getDecorView()
  t.eq(decor.getWidth(), 1080, "laid out from the start")
  t.eq(decor.getHeight(), 1920)
  local content = FrameLayout(activity)
  activity.setContentView(content)
  t.eq(decor.getChildCount(), 1)
  t.eq(decor.getChildAt(0), content)
  local overlay = TextView(activity)
  decor.addView(overlay)
  t.eq(decor.getChildAt(1), overlay)
  local other = LinearLayout(activity)
  activity.setContentView(other)
  t.eq(decor.getChildAt(0), other, "a new content view replaces the old")
  t.eq(decor.getChildCount(), 2)
  t.eq(content.getParent(), nil)
  decor.removeView(overlay)
  t.eq(decor.getChildCount(), 1)
  decor.layout(0, 0, 100, 200)
  t.eq(decor.getWidth(), 100)
  decor.setSystemUiVisibility(View.SYSTEM_UI_FLAG_LAYOUT_STABLE | View.SYSTEM_UI_FLAG_LIGHT_STATUS_BAR)
  t.eq(decor.getSystemUiVisibility(), 0x2100)
end)

t.case("window attributes, flags and the status-bar colour", function()
  local window = activity.getWindow()
  local attrs = window.getAttributes()
  t.eq(attrs.flags, 0, "no flags at start")
  t.eq(attrs.layoutInDisplayCutoutMode, 0)
  local LP = WindowManager.LayoutParams
  window.addFlags(LP.FLAG_FULLSCREEN | LP.FLAG_KEEP_SCREEN_ON)
  t.eq(window.getAttributes().flags, 0x480)
  window.clearFlags(LP.FLAG_KEEP_SCREEN_ON)
  t.eq(attrs.flags, 0x400)
  window.setFlags(LP.FLAG_SECURE, LP.FLAG_SECURE | LP.FLAG_FULLSCREEN)
  t.eq(attrs.flags, 0x2000)
  attrs.layoutInDisplayCutoutMode = LP.LAYOUT_IN_DISPLAY_CUTOUT_MODE_SHORT_EDGES
  t.eq(window.getAttributes().layoutInDisplayCutoutMode, 1)
  local start = window.getStatusBarColor()
  t.ok(start ~= 0 and (start >> 24) & 0xff == 0xff, "an opaque theme colour")
  window.setStatusBarColor(0x11223344)
  t.eq(window.getStatusBarColor(), 0x11223344)
  local EdgeToEdgeUtils = bridge.bindClass("com.google.android.material.internal.EdgeToEdgeUtils")
  EdgeToEdgeUtils.applyEdgeToEdge(window, true)
  t.eq(window.getStatusBarColor(), 0)
  EdgeToEdgeUtils.applyEdgeToEdge(window, false)
  t.eq(window.getStatusBarColor(), start)
end)

t.case("insets from the test reach the decor view's listener", function()
  local decor = activity.getWindow().getDecorView()
  t.eq(headless.applyInsets(1, 2, 3, 4), nil, "no listener: nothing happens")
  local got
  decor.setOnApplyWindowInsetsListener(function(v, insets)
    local bars = insets.getInsets(WindowInsets.Type.systemBars())
    got = { v == decor, bars.left, bars.top, bars.right, bars.bottom, insets.getStableInsetLeft(),
      insets.getStableInsetTop(), insets.getStableInsetRight(), insets.getStableInsetBottom() }
    return insets
  end)
  headless.applyInsets(10, 20, 30, 40)
  t.same(got, { true, 10, 20, 30, 40, 10, 20, 30, 40 })
  ViewCompat.setOnApplyWindowInsetsListener(decor, function(v, insets)
    local bars = insets.getInsets(WindowInsetsCompat.Type.systemBars())
    got = { bars.top, insets.getStableInsetBottom(), bridge.instanceof(insets, WindowInsetsCompat) }
    return insets
  end)
  headless.applyInsets(0, 5, 0, 6)
  t.same(got, { 5, 6, true })
  decor.setOnApplyWindowInsetsListener(nil)
  got = nil
  headless.applyInsets(1, 1, 1, 1)
  t.eq(got, nil, "listener removed")
end)

t.case("theme: applied styles, colours, styled attributes, wrappers", function()
  activity.getTheme().applyStyle(0x7f0f0001, true)
  local ThemeUtils = bridge.bindClass("com.google.android.material.internal.ThemeUtils")
  ThemeUtils.applyThemeOverlay(activity, 12345)
  t.same(headless.appliedStyles(), { 0x7f0f0001, 12345 })
  local MaterialColors = bridge.bindClass("com.google.android.material.color.MaterialColors")
  local MR = bridge.bindClass("com.google.android.material.R$attr")
  local primary = MaterialColors.getColor(activity, MR.colorPrimary, 7)
  t.ok(primary ~= 7 and primary < 0, "the theme's primary colour")
  t.eq(MaterialColors.getColor(activity, android.R.attr.colorPrimary, 7), primary)
  t.eq(MaterialColors.getColor(activity, 0x7f7f7f7f, 7), 7, "unknown attribute: the default")
  local a = activity.obtainStyledAttributes({ android.R.attr.textColorPrimary })
  local csl = a.getColorStateList(0)
  t.eq(csl.getDefaultColor(), a.getColor(0, 0))
  t.eq(a.getColorStateList(1), nil)
  local wrapper = ContextThemeWrapper(activity, 42)
  t.eq(wrapper.getBaseContext(), activity)
  t.eq(wrapper.getThemeResId(), 42)
end)

t.case("theme overlays by id: SparseIntArray in key order", function()
  local SparseIntArray = bridge.bindClass("android.util.SparseIntArray")
  local overlays = SparseIntArray()
  overlays.put(3, 30)
  overlays.put(1, 10)
  overlays.put(2, 20)
  overlays.put(3, 33)
  t.eq(overlays.size(), 3)
  t.same({ overlays.keyAt(0), overlays.keyAt(1), overlays.keyAt(2) }, { 1, 2, 3 })
  t.eq(overlays.valueAt(2), 33)
  t.eq(overlays.get(9), 0)
  t.eq(overlays.get(9, -1), -1)
  overlays.delete(2)
  t.eq(overlays.indexOfKey(2), -1)
  t.eq(tostring(overlays), "{1=10, 3=33}")
  t.raises("ArrayIndexOutOfBoundsException", overlays.keyAt, 5)
end)

t.case("requested orientation and the support action bar", function()
  t.eq(activity.getRequestedOrientation(), -1)
  activity.setRequestedOrientation(0)
  t.eq(activity.getRequestedOrientation(), 0)
  local bar = activity.getSupportActionBar()
  t.eq(bar, activity.getSupportActionBar())
  t.eq(bar.isShowing(), true)
  bar.hide()
  t.eq(bar.isShowing(), false)
  local colors = bar.getThemedContext().obtainStyledAttributes({ android.R.attr.textColorPrimary }).getColorStateList(0)
  t.eq(colors.getDefaultColor(), activity.getTheme().obtainStyledAttributes({ android.R.attr.textColorPrimary }).getColor(0, 1))
end)

t.case("toolbar, card view, view stub, coordinator anchor", function()
  local MaterialToolbar = bridge.bindClass("com.google.android.material.appbar.MaterialToolbar")
  local bar = MaterialToolbar(activity)
  bar.setTitle("Title")
  t.eq(bar.getTitle(), "Title")
  local card = bridge.bindClass("android.widget.CardView")(activity)
  card.setCardBackgroundColor(0xff112233)
  t.eq(card.getCardBackgroundColor().getDefaultColor(), 0xff112233 - 0x100000000)
  card.setRadius(4)
  t.eq(card.getRadius(), 4.0)
  local ViewStubCompat = bridge.bindClass("androidx.appcompat.widget.ViewStubCompat")
  t.eq(ViewStubCompat(activity, nil).getVisibility(), View.GONE)
  local p = CoordinatorLayout.LayoutParams(-1, -2)
  t.eq(p.getAnchorId(), -1)
  p.setAnchorId(0x7f000123)
  t.eq(p.getAnchorId(), 0x7f000123)
end)

t.case("drawer layout: open once the UI loop ran, unknown gravity refused", function()
  local ids = {}
  local drawer = loadlayout({ DrawerLayout, layout_width = "match_parent", layout_height = "match_parent",
    { FrameLayout, id = "content", layout_width = "match_parent", layout_height = "match_parent" },
    { LinearLayout, id = "menu", layout_width = "200dp", layout_height = "match_parent",
      layout_gravity = "start" } }, ids)
  drawer.openDrawer(Gravity.START)
  t.eq(drawer.isDrawerOpen(Gravity.START), false, "not before the loop ran")
  headless.idle()
  t.eq(drawer.isDrawerOpen(Gravity.LEFT), true)
  t.eq(drawer.isDrawerOpen(ids.menu), true)
  drawer.closeDrawer(ids.menu)
  headless.idle()
  t.eq(drawer.isDrawerOpen(Gravity.START), false)
  t.raises("No drawer view found with gravity RIGHT", drawer.openDrawer, Gravity.RIGHT)
end)

t.case("the tree shows a view's style", function()
  local v = loadlayout({ TextView, style = "buttonStyle" })
  t.eq(headless.tree(v), "TextView [wrap_content x wrap_content] style=0x01010048\n")
end)

t.case("long click", function()
  local v = View(activity)
  t.eq(v.performLongClick(), false, "no listener")
  local seen
  v.setOnLongClickListener(function(view) seen = view return true end)
  t.eq(v.performLongClick(), true)
  t.eq(seen, v)
  local clicked = 0
  v.onLongClick = function() clicked = clicked + 1 return true end
  v.performLongClick()
  t.eq(clicked, 1, "through the bridge's listener property")
end)

t.done()
