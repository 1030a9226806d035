-- Widgets and their constants, row by row: progress bars and the requested-orientation values.
require "import"
import "android.widget.*"
import "android.content.pm.ActivityInfo"
local t = require "support.check"
local headless = require "headless"

t.case("ActivityInfo orientation constants", function()
  local rows = { UNSPECIFIED = -1, LANDSCAPE = 0, PORTRAIT = 1, USER = 2, BEHIND = 3, SENSOR = 4, NOSENSOR = 5,
                 SENSOR_LANDSCAPE = 6, SENSOR_PORTRAIT = 7, REVERSE_LANDSCAPE = 8, REVERSE_PORTRAIT = 9,
                 FULL_SENSOR = 10, USER_LANDSCAPE = 11, USER_PORTRAIT = 12, FULL_USER = 13, LOCKED = 14 }
  for name, v in pairs(rows) do t.eq(ActivityInfo["SCREEN_ORIENTATION_" .. name], v, name) end
  t.eq(ActivityInfo.CONFIG_ORIENTATION, 0x80)
  t.eq(ActivityInfo.CONFIG_SCREEN_SIZE, 0x400)
  activity.setRequestedOrientation(ActivityInfo.SCREEN_ORIENTATION_SENSOR)
  t.eq(activity.getRequestedOrientation(), 4)
  t.raises("SCREEN_ORIENTATION_SIDEWAYS", function() return ActivityInfo.SCREEN_ORIENTATION_SIDEWAYS end)
end)

t.case("ProgressBar, circular and horizontal", function()
  local spin = ProgressBar(activity)
  t.eq(spin.isIndeterminate(), true)
  spin.setIndeterminate(false)
  t.eq(spin.isIndeterminate(), true, "the circular style only spins")
  spin.setProgress(30)
  t.eq(spin.getProgress(), 0, "no progress while indeterminate")
  t.eq(spin.getMax(), 100)
  t.eq(spin.getProgressDrawable(), nil)
  local d = spin.getIndeterminateDrawable()
  t.ok(d, "a spinner drawable")
  d.setColorFilter(bridge.bindClass("android.graphics.PorterDuffColorFilter")(0xffff0000,
    bridge.bindClass("android.graphics.PorterDuff$Mode").SRC_ATOP))
  t.eq(spin.getIndeterminateDrawable().getColorFilter().getColor(), -65536, "the same drawable each time")

  local bar = loadlayout({ ProgressBar, style = "?android:attr/progressBarStyleHorizontal" })
  t.eq(bar.isIndeterminate(), false)
  local rows = { -- call, argument, progress after
    { "setProgress", 40, 40 }, { "incrementProgressBy", 15, 55 }, { "setProgress", 140, 100 },
    { "setProgress", -5, 0 }, { "setMax", 50, 0 }, { "setProgress", 70, 50 }, { "setMax", 20, 20 },
  }
  for i, r in ipairs(rows) do
    bar[r[1]](r[2])
    t.eq(bar.getProgress(), r[3], "row " .. i .. " " .. r[1])
  end
  bar.setSecondaryProgress(90)
  t.eq(bar.getSecondaryProgress(), 20, "secondary progress within max")
  t.eq(headless.tree(bar), "ProgressBar [wrap_content x wrap_content] progress=20 style=0x01010078\n")
  bar.setMin(5)
  bar.setProgress(1)
  t.eq(bar.getProgress(), 5, "min from level 26")
end)

t.case("compound buttons: a click toggles before the click listener runs", function()
  local rows = { CheckBox, Switch, ToggleButton }
  for _, class in ipairs(rows) do
    local log = {}
    local b = class(activity)
    t.ok(bridge.instanceof(b, CompoundButton) and bridge.instanceof(b, Button), tostring(class))
    b.setOnCheckedChangeListener { onCheckedChanged = function(v, on) log[#log + 1] = (v == b and "" or "?") .. tostring(on) end }
    b.setOnClickListener(function() log[#log + 1] = "click" end)
    t.eq(b.performClick(), true)
    b.setChecked(true)  -- already checked: no change, no call
    b.toggle()
    t.same(log, { "true", "click", "false" }, tostring(class))
    t.eq(b.isChecked(), false)
  end
  local r = RadioButton(activity)
  r.performClick()
  r.performClick()
  r.toggle()
  t.eq(r.isChecked(), true, "a radio button does not uncheck itself")
  t.eq(headless.tree(loadlayout({ Switch, checked = true })), "Switch [wrap_content x wrap_content] checked=true\n")
  t.raises("cannot be instantiated", CompoundButton, activity)
end)

t.case("SeekBar tells its listener of each change; ImageButton is an ImageView", function()
  local bar = SeekBar(activity)
  t.ok(bridge.instanceof(bar, ProgressBar))
  t.eq(bar.isIndeterminate(), false)
  local log = {}
  bar.setOnSeekBarChangeListener(SeekBar.OnSeekBarChangeListener {
    onProgressChanged = function(b, p, fromUser) log[#log + 1] = { b == bar, p, fromUser } end,
  })
  bar.setProgress(30)
  bar.setProgress(30)  -- no change, no call
  bar.setMax(20)       -- pulls the progress down with it
  bar.incrementProgressBy(-5)
  t.same(log, { { true, 30, false }, { true, 20, false }, { true, 15, false } })
  local ib = ImageButton(activity)
  t.ok(bridge.instanceof(ib, ImageView))
  ib.setColorFilter(0xff00ff00)
  t.eq(ib.getColorFilter().getColor(), -16711936)
end)

t.case("KeyEvent and InputType constants", function()
  local KeyEvent = bridge.bindClass("android.view.KeyEvent")
  local InputType = bridge.bindClass("android.text.InputType")
  local keys = { KEYCODE_BACK = 4, KEYCODE_MENU = 82, KEYCODE_HOME = 3, KEYCODE_ENTER = 66, KEYCODE_DEL = 67,
                 KEYCODE_VOLUME_UP = 24, KEYCODE_VOLUME_DOWN = 25, ACTION_DOWN = 0, ACTION_UP = 1 }
  for name, v in pairs(keys) do t.eq(KeyEvent[name], v, name) end
  local e = KeyEvent(KeyEvent.ACTION_UP, KeyEvent.KEYCODE_BACK)
  t.eq(e.getKeyCode(), 4)
  t.eq(e.getAction(), 1)
  t.eq(e.getRepeatCount(), 0)
  t.ok(tostring(e):find("^KeyEvent { action=ACTION_UP, keyCode=KEYCODE_BACK,"), tostring(e))
  t.ok(tostring(KeyEvent(0, 999)):find("keyCode=999,", 1, true))
  local types = { TYPE_CLASS_TEXT = 1, TYPE_CLASS_NUMBER = 2, TYPE_CLASS_PHONE = 3, TYPE_TEXT_VARIATION_PASSWORD = 0x80,
                  TYPE_NUMBER_FLAG_DECIMAL = 0x2000, TYPE_TEXT_FLAG_MULTI_LINE = 0x20000 }
  for name, v in pairs(types) do t.eq(InputType[name], v, name) end
  local edit = EditText(activity)
  edit.setInputType(InputType.TYPE_CLASS_TEXT | InputType.TYPE_TEXT_VARIATION_PASSWORD)
  t.eq(edit.getInputType(), 0x81)
end)

t.done()
