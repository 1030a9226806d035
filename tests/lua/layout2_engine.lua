-- korvane-run: --density 2
-- Layout: the second engine's tables, conversions, load (bases, includes, ids, themes,
-- resolvers), apply, initLayout and .alyx modules, beside loadlayout on the same tables.
require "import"
import "android.widget.*"
import "android.view.*"
import "androidx.viewpager.widget.ViewPager"
local headless = require "headless"
local t = require "support.check"

local here = debug.getinfo(1, "S").source:sub(2):match("(.*/)")
package.path = here .. "fixtures/layout2/?.lua;" .. package.path

local Layout = require "Layout"
local I = Layout.Internal

local function printed_by(f, ...)
  local out, old = {}, print
  print = function(...) out[#out + 1] = table.concat((function(...)
    local r = {} for i = 1, select("#", ...) do r[i] = tostring((select(i, ...))) end return r end)(...), "\t") end
  local ok, err = pcall(f, ...)
  print = old
  if not ok then error(err, 0) end
  return out
end

t.case("tables: contents and read-only ones", function()
  t.eq(Layout.CONSTANTS_MEASUREMENT.fill, -1)
  t.eq(Layout.CONSTANTS_GRAVITY.fill, 119)
  t.eq(Layout.CONSTANTS_GRAVITY.center, 17)
  t.eq(Layout.CONSTANTS.scaleType.centerCrop, 6)
  t.eq(Layout.CONSTANTS.relativeRules.layout_below, 3)
  t.eq(Layout.CONSTANTS.snapMargins, 32)
  t.eq(Layout.UNITS.mm, 5)
  local n = 0
  for _ in pairs(Layout.IGNORED_ATTRS) do n = n + 1 end
  t.eq(n, 26, "ignored keys")
  for _, case in ipairs({
    {Layout.CONSTANTS_GRAVITY, "fill"}, {Layout.UNITS, "km"}, {Layout.UNITS_CONVERTER, "km"},
    {Layout.IGNORED_ATTRS, "text"}, {Layout.CONSTANTS.scaleType, "x"}, {Layout.CONSTANTS.relativeRules, "x"},
    {Include, 1},
  }) do
    t.raises("read-only", function() case[1][case[2]] = 1 end)
  end
  Layout.CONSTANTS_MEASUREMENT.half = -3   -- the writable ones
  t.eq(I.getSpec("half"), -3)
  Layout.CONSTANTS_MEASUREMENT.half = nil
  t.eq(type(Include), "table")
  t.eq(next(Include), nil)
end)

t.case("conversions", function()
  local dm = activity.getResources().getDisplayMetrics()
  t.eq(dm.density, 2.0)
  for _, c in ipairs({
    {"10dp", 20.5}, {"10px", 10}, {"10sp", 10 * dm.scaledDensity + 0.5}, {"1in", dm.xdpi}, {10, nil},
    {"10", nil}, {"wrap", nil},
  }) do
    t.eq(I.measure(c[1]), c[2], tostring(c[1]))
  end
  t.eq(Layout.UNITS_CONVERTER.mm(10), dm.xdpi * 10 * 0.03937008)
  t.eq(Layout.UNITS_CONVERTER.pt(72), dm.xdpi * 72 * 0.013888889)
  t.eq(I.measure("50%w"), 540.0)
  headless.resize(800, 600)
  t.eq(I.measure("50%w"), 400.0, "the activity's width at the time of conversion")
  t.eq(I.measure("10%h"), 60.0)
  headless.resize(1080, 1920)
  t.raises('invalid number "x1" in "x1dp"', I.measure, "x1dp")
  for _, c in ipairs({
    {"fill", -1}, {"match_parent", -1}, {"wrap", -2}, {"4dp", 8.5}, {12, 12}, {"nope", nil},
  }) do
    t.eq(I.getSpec(c[1]), c[2], tostring(c[1]))
  end
  local G = Layout.CONSTANTS_GRAVITY
  for _, c in ipairs({
    {"center", 17}, {"top|left", 51}, {"fill", 119}, {5, 5}, {"top|", nil}, {"", nil}, {"top|nope", nil},
  }) do
    t.eq(I.toConstant(c[1], G), c[2], tostring(c[1]))
  end
  t.eq(select("#", I.toConstant("", G)), 0, "toConstant of the empty text gives nothing")
end)

t.case("load: the first argument and the first value", function()
  t.raises("Error at: nil \n", Layout.load, nil)
  local err = t.raises("[Layout.load] Error at: 42 \n\tThe first argument of the method must be a layout-table or string! ",
                       Layout.load, 42)
  t.eq(err, "[Layout.load] Error at: 42 \n\tThe first argument of the method must be a layout-table or string! ")
  err = t.raises("\n\tThe first value of the layout-table must be a View Class, check your imported packages.",
                 Layout.load, {text = "x"})
  t.eq(err:sub(1, 24), "[Layout.load] Error at: ", "no position")
  t.raises("module 'no.such.layout' not found", Layout.load, "no.such.layout")
end)

t.case("load: sizes, margins, padding, ids and the shared counter", function()
  local env = {}
  local before = bridge.ids.id
  local v = Layout.load({LinearLayout, id = "box", orientation = "vertical", gravity = "fill",
    layout_marginHorizontal = "5dp", layout_marginTop = 3, paddingVertical = "2px", padding = 1,
    {TextView, id = "label", text = "hi", layout_width = "fill", layout_height = "15.5px", textSize = 12},
    {TextView, id = "fixed", viewId = 77, minHeight = "10dp", minWidth = 30, textSize = "10sp"},
  }, env)
  t.eq(env.box, v)
  t.eq(v.getOrientation(), 1)
  t.eq(v.getGravity(), 119, "gravity fill is the gravity 119")
  local p = v.getLayoutParams()
  t.same({p.leftMargin, p.topMargin, p.rightMargin, p.bottomMargin}, {10, 3, 10, 0},
         "a root's parameters get margins too")
  t.same({v.getPaddingLeft(), v.getPaddingTop(), v.getPaddingRight(), v.getPaddingBottom()}, {1, 2, 1, 2})
  local label = env.label
  t.eq(label.getLayoutParams().width, -1, "size fill is the measurement -1")
  t.eq(label.getLayoutParams().height, 15, "cut to an integer")
  t.eq(label.getTextSize(), 12.0, "a bare number is pixels")
  t.eq(tostring(label.getLayoutParams()):match("LinearLayout") ~= nil or
       label.getLayoutParams().weight ~= nil, true, "the parent's own parameters")
  t.eq(env.fixed.getId(), 77)
  t.eq(bridge.ids.fixed, 77)
  t.eq(env.fixed.getMinimumHeight(), 20, "10dp cut to 20")
  t.eq(env.fixed.getMinimumWidth(), 30, "a plain number is pixels")
  t.eq(env.fixed.getTextSize(), 10 * activity.getResources().getDisplayMetrics().scaledDensity, "10sp")
  t.eq(bridge.ids.id, before + 2, "two counter ids; the viewId takes none")
  t.eq(bridge.ids.label, label.getId())
  -- loadlayout takes the next id from the same counter
  local root = {}
  loadlayout({TextView, id = "other"}, root)
  t.eq(root.other.getId(), before + 2)
end)

t.case("load: bases with let, themes, ready views, __call constructors, resolvers", function()
  local seen = {}
  local base = {layout_width = 100, layout_margin = 4, padding = 2, text = "base text",
                let = function(view) seen[#seen + 1] = view end}
  local env = {}
  local a = Layout.load({TextView, id = "a", base = base}, env)
  local b = Layout.load({TextView, id = "b", base = base, text = "own", layout_width = 50}, env)
  t.eq(a.getText(), "base text")
  t.eq(b.getText(), "own", "a table's own value wins")
  t.eq(a.getLayoutParams().width, 100)
  t.eq(b.getLayoutParams().width, 50)
  t.eq(a.getPaddingLeft(), 2)
  t.same(seen, {a, b}, "let runs with each finished view")
  -- a theme alone builds the view in the themed context
  local themed = Layout.load({TextView, theme = 0x7f100001, text = "themed"})
  t.eq(themed.getContext().getThemeResId(), 0x7f100001, "a theme alone: the themed context")
  t.eq(themed.getText(), "themed")
  local styled = Layout.load({TextView, style = 0x7f040001})
  t.eq(styled.getContext().getThemeResId(), 0x7f040001, "a style without theme themes the context")
  t.eq(Layout.load({TextView, style = 0x7f040001, theme = 0x7f100002}).getContext().getThemeResId(), 0x7f100002)
  -- a ready view is used as it is; a table with __call constructs
  local ready = TextView(activity)
  t.eq(Layout.load({ready, text = "again"}), ready)
  t.eq(ready.getText(), "again")
  local made = Layout.load({{__call = function(ctx) return Button(ctx) end}, text = "called"})
  t.eq(made.getText(), "called")
  -- resolvers, and a table value as several arguments
  Layout.addAttributeResolver("shout", function(view, value, params)
    view.setText(value:upper())
    t.ok(params ~= nil, "the parameters")
  end)
  Layout.addAttributeResolvers({whisper = function(view, value) view.setText(value:lower()) end})
  t.eq(Layout.load({TextView, shout = "hey"}).getText(), "HEY")
  t.eq(Layout.load({TextView, whisper = "HEY"}).getText(), "hey")
  local padded = Layout.load({TextView, padding = 0, PaddingRelative = {1, 2, 3, 4}})
  t.eq(padded.getPaddingBottom(), 4)
end)

t.case("load: attribute errors are printed and the load goes on", function()
  local layout = {TextView, text = "ok", noSuchThing = "x"}
  local v
  local out = printed_by(function() v = Layout.load(layout) end)
  t.eq(v.getText(), "ok")
  t.eq(#out, 1)
  local parts = {}
  for part in (out[1] .. "\t"):gmatch("(.-)\t") do parts[#parts + 1] = part end
  t.eq(parts[#parts], "x", "the value last")
  t.eq(parts[#parts - 1], "noSuchThing", "then the key")
  t.ok(out[1]:find("setNoSuchThing", 1, true), out[1])
  -- the printed message is the one the call raises (apply raises it)
  for _, attr in ipairs({{"textColor", "#ff0000"}, {"noSuchThing", 1}, {"textColor", true}, {"alpha", "half"}}) do
    local printed = printed_by(function() Layout.load({TextView, [attr[1]] = attr[2]}) end)
    local _, raised = pcall(Layout.apply, TextView(activity), {[attr[1]] = attr[2]})
    t.eq(#printed, 1, attr[1])
    t.eq(printed[1]:match("\t([^\t]*)\t[^\t]*\t[^\t]*$"), raised, attr[1])
  end
  local ok = printed_by(function() Layout.load({TextView, alpha = 0.5, elevation = 2.5}) end)
  t.eq(#ok, 0, "setters that take the values print nothing")
end)

t.case("include entries", function()
  package.loaded["layout2.included"] = {TextView, id = "inc", text = "included"}
  local env = {}
  local v = Layout.load({LinearLayout,
    {Include, layout = "layout2.included"},
    {Include, layout = {TextView, id = "inline", text = "inline"}, init = true},
    {Include, layout = "layout2.included", condition = function() return false end},
  }, env)
  t.eq(v.getChildCount(), 3)
  t.eq(env.inc.getText(), "included")
  t.eq(env.inline.getText(), "inline")
  local stub = v.getChildAt(2)
  t.ok(tostring(stub.getClass()):find("ViewStubCompat", 1, true), tostring(stub.getClass()))
  headless.layout()
  t.eq(stub.getWidth() + stub.getHeight(), 0, "the stub takes no space")
  t.raises("module 'layout2.missing' not found", Layout.load, {Include, layout = "layout2.missing"})
  package.loaded["layout2.chain"] = {Include, layout = "layout2.included"}
  t.eq(Layout.load({Include, layout = "layout2.chain"}).getText(), "included", "an include of an include")
end)

t.case("apply: an existing view, errors propagate", function()
  local v = TextView(activity)
  v.setLayoutParams(ViewGroup.LayoutParams(30, 40))
  Layout.apply(v, {text = "applied", layout_width = 500, padding = 3})
  t.eq(v.getText(), "applied")
  t.eq(v.getLayoutParams().width, 30, "layout_width is ignored by apply")
  t.eq(v.getPaddingTop(), 3)
  Layout.apply({v, text = "second"})
  t.eq(v.getText(), "second")
  t.raises("setNoSuchThing", Layout.apply, v, {noSuchThing = 1})
  -- plain parameters have no margins: they become margin parameters of the same size
  Layout.apply(v, {layout_marginVertical = "2px", layout_margin = 1})
  local p = v.getLayoutParams()
  t.same({p.width, p.height, p.leftMargin, p.topMargin, p.rightMargin, p.bottomMargin}, {30, 40, 1, 2, 1, 2})
  -- a viewId without an id names nothing but still gives the view its id
  local before = bridge.ids.id
  t.eq(Layout.load({TextView, viewId = 4242}).getId(), 4242)
  t.eq(bridge.ids.id, before)
end)

t.case("initLayout: conversion in place, fresh module copies, bases dropped", function()
  local base = {tag = "b", let = function() error("not called") end}
  local s = {LinearLayout, base = base, gravity = "fill", layout_width = "fill", layout_height = "10dp",
             orientation = "vertical", {TextView, visibility = "gone", layout_gravity = "center|top"}}
  local r = Layout.initLayout(s)
  t.eq(r, s, "in place")
  t.eq(s.gravity, 119)
  t.eq(s.layout_width, -1, "a size keeps the measurement meaning")
  t.eq(s.layout_height, 20.5)
  t.eq(s.orientation, 1)
  t.eq(s.base, nil)
  t.eq(s.tag, "b")
  t.eq(s[2].visibility, 8)
  t.eq(s[2].layout_gravity, 49)
  local v = Layout.load(s)
  t.eq(v.getLayoutParams().height, 20)
  package.preload["layout2.fresh"] = function() return {TextView, gravity = "center"} end
  local one, two = Layout.initLayout("layout2.fresh"), Layout.initLayout("layout2.fresh")
  t.ok(one ~= two, "a fresh copy each time")
  t.eq(one.gravity, 17)
  t.raises("The first argument of the method must be a layout-table or string!", Layout.initLayout, 5)
end)

t.case(".alyx modules and import; .aly through either searcher", function()
  counter = nil
  local a, n = Layout.import("greeting")
  t.eq(a, "hello")
  t.eq(n, 1)
  local _, n2 = Layout.import("greeting")
  t.eq(n2, 2, "run again at every import")
  local missing = Layout.import("no_such_alyx")
  t.eq(missing:sub(1, 2), "\n\t")
  t.ok(missing:find("no_such_alyx.alyx", 1, true), missing)
  t.eq(require "greeting", "hello", "the searcher")
  t.raises("broken.alyx", Layout.import, "broken")
  t.raises("broken.alyx", require, "broken")
  local env = {}
  Layout.load("row", env)
  t.eq(env.rowText.getText(), "from aly")
  t.eq(env.rowText.getLayoutParams().width, -1)
end)

-- The same tables through both engines: where they agree and where they differ.
t.case("both engines on the same tables", function()
  local function both(layout, read)
    local r1, r2 = {}, {}
    local v1 = loadlayout(layout, r1)
    local v2 = Layout.load(layout, r2)
    return read(v1, r1), read(v2, r2)
  end
  for _, c in ipairs({
    {"text and width", {TextView, text = "same", layout_width = "10dp"},
     function(v) return v.getText() .. " " .. v.getLayoutParams().width end, "same 20", "same 20"},
    {"gravity fill", {TextView, gravity = "fill"}, function(v) return v.getGravity() end, -1, 119},
    {"bare textSize", {TextView, textSize = 10}, function(v) return v.getTextSize() end,
     10 * activity.getResources().getDisplayMetrics().scaledDensity, 10.0},
    {"visibility", {TextView, visibility = "gone"}, function(v) return v.getVisibility() end, 8, 8},
    {"ids", {TextView, id = "x"}, function(v, r) return r.x == v end, true, true},
    {"background", {TextView, background = "#ff0000"},
     function(v) return v.getBackground() ~= nil end, true, false},
  }) do
    local a, b = both(c[2], c[3])
    t.eq(a, c[4], c[1] .. " (loadlayout)")
    t.eq(b, c[5], c[1] .. " (Layout)")
  end
end)

t.case("attribute rows", function()
  import "androidx.coordinatorlayout.widget.CoordinatorLayout"
  import "com.google.android.material.appbar.AppBarLayout"
  local env = {}
  Layout.load({RelativeLayout,
    {TextView, id = "anchorView"},
    {TextView, id = "below", layout_below = "anchorView", layout_alignParentTop = true, layout_centerHorizontal = false},
  }, env)
  local rules = env.below.getLayoutParams().getRules()
  t.eq(rules[3], env.anchorView.getId(), "a rule with the id recorded for the name")
  t.eq(rules[10], -1, "a rule given true")
  t.eq(rules[14], 0, "false is a rule with no recorded id")
  for _, c in ipairs({
    {"weight unconverted", {LinearLayout, {TextView, layout_weight = 2}},
     function(v) return v.getChildAt(0).getLayoutParams().weight end, 2.0},
    {"layout_gravity", {LinearLayout, {TextView, layout_gravity = "center|top"}},
     function(v) return v.getChildAt(0).getLayoutParams().gravity end, 49},
    {"marginStart measured", {LinearLayout, {TextView, layout_marginStart = "3dp"}},
     function(v) return v.getChildAt(0).getLayoutParams().getMarginStart() end, 6},
    {"marginEnd as given", {LinearLayout, {TextView, layout_marginEnd = 7}},
     function(v) return v.getChildAt(0).getLayoutParams().getMarginEnd() end, 7},
    {"a layout_ key into the parameters' field", {LinearLayout, {TextView, layout_height = 5, layout_width = 5,
                                                                  layout_layout_weight = 3}},
     function(v) return v.getChildAt(0).getLayoutParams().weight end, 3.0},
    {"textSize with a unit", {TextView, textSize = "4dp"}, function(v) return v.getTextSize() end, 8.0},
    {"password", {EditText, password = true}, function(v) return v.getInputType() end, 0x81},
    {"password false", {EditText, password = false}, function(v) return v.getInputType() ~= 0x81 end, true},
    {"scaleType by name", {ImageView, scaleType = "centerCrop"},
     function(v) return tostring(v.getScaleType()) end, "CENTER_CROP"},
    {"visibility through CONSTANTS", {TextView, visibility = "invisible"}, function(v) return v.getVisibility() end, 4},
    {"tag unconverted", {TextView, tag = "10dp"}, function(v) return v.getTag() end, "10dp"},
    {"text unconverted", {TextView, text = "gone"}, function(v) return v.getText() end, "gone"},
    {"scroll flags", {AppBarLayout, {TextView, layout_scrollFlags = "scroll|enterAlways"}},
     function(v) return v.getChildAt(0).getLayoutParams().getScrollFlags() end, 5},
    {"anchor and anchor gravity", {CoordinatorLayout, {TextView, id = "a1"},
                                   {TextView, layout_anchor = "a1", layout_anchorGravity = "bottom|end"}},
     function(v) local p = v.getChildAt(1).getLayoutParams()
       return p.getAnchorId() == v.getChildAt(0).getId() and p.anchorGravity end, 8388693},
  }) do
    t.eq(c[3](Layout.load(c[2], {})), c[4], c[1])
  end
end)

t.case("pages: a pager adapter from layouts, with titles", function()
  local env = {}
  local pager = Layout.load({ViewPager, pagesWithTitle = {{"One", {TextView, text = "1"}}, {"Two", {TextView, text = "2"}}}})
  local adapter = pager.getAdapter()
  t.eq(adapter.getCount(), 2)
  t.eq(tostring(adapter.getPageTitle(1)), "Two")
  local plain = Layout.load({ViewPager, pages = {{TextView, id = "page1"}}})
  t.eq(plain.getAdapter().getCount(), 1)
  t.eq(page1 ~= nil, true, "pages register their views in the global table")
end)

t.done()
