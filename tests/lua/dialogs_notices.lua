-- Dialogs built, shown and clicked from a test (platform, androidx and Material builders),
-- their listeners on the UI loop, item lists; toasts and snack bars as recorded.
require "import"
import "android.widget.*"
import "android.view.*"
import "android.app.AlertDialog"
import "android.content.DialogInterface"
import "com.google.android.material.snackbar.Snackbar"
import "androidx.coordinatorlayout.widget.CoordinatorLayout"
local headless = require "headless"
local t = require "support.check"

local builders = {
  { "platform", AlertDialog.Builder },
  { "androidx", bridge.bindClass("androidx.appcompat.app.AlertDialog$Builder") },
  { "material", bridge.bindClass("com.google.android.material.dialog.MaterialAlertDialogBuilder") },
}

t.case("builders: texts read back, buttons clicked, listeners after idle", function()
  for _, b in ipairs(builders) do
    local name, Builder = b[1], b[2]
    local clicks, events = {}, {}
    local body = TextView(activity)
    local dialog = Builder(activity)
      .setTitle("Title " .. name)
      .setMessage("Message")
      .setView(body)
      .setPositiveButton("OK", function(d, which) clicks[#clicks + 1] = { d, which } end)
      .setNegativeButton("Cancel", nil)
      .setOnDismissListener(function() events[#events + 1] = "dismiss" end)
      .show()
    t.eq(dialog.isShowing(), true, name)
    t.same(headless.dialogInfo(dialog), { title = "Title " .. name, message = "Message", positive = "OK",
      negative = "Cancel" }, name)
    local content = headless.dialogContent(dialog)
    t.eq(content.view, body, name)
    t.eq(content.title, "Title " .. name, name)
    t.eq(dialog.getButton(DialogInterface.BUTTON_NEUTRAL), nil, name .. ": no neutral button")
    local ok = dialog.getButton(DialogInterface.BUTTON_POSITIVE)
    t.eq(ok.getText(), "OK", name)
    t.eq(ok.performClick(), true, name)
    t.eq(#clicks, 1, name)
    t.eq(clicks[1][1], dialog, name)
    t.eq(clicks[1][2], DialogInterface.BUTTON_POSITIVE, name)
    t.eq(dialog.isShowing(), false, name .. ": a click dismisses")
    t.same(events, {}, name .. ": the dismiss listener runs on the loop")
    headless.idle()
    t.same(events, { "dismiss" }, name)
  end
  local shown = headless.dialogs()
  t.eq(#shown, 3, "each dialog once")
end)

t.case("cancel, back press, hide, setButton before the first show", function()
  local events = {}
  local dialog = AlertDialog.Builder(activity).setTitle("x").create()
  t.eq(dialog.isShowing(), false, "create does not show")
  local before = #headless.dialogs()
  dialog.setOnCancelListener(function() events[#events + 1] = "cancel" end)
  dialog.setOnDismissListener(function() events[#events + 1] = "dismiss" end)
  local neutral
  dialog.setButton(DialogInterface.BUTTON_NEUTRAL, "Later", function(_, which) neutral = which end)
  dialog.show()
  t.eq(#headless.dialogs(), before + 1)
  t.eq(headless.dialogInfo(dialog).neutral, "Later")
  dialog.onBackPressed()
  headless.idle()
  t.same(events, { "cancel", "dismiss" })
  dialog.show()
  dialog.hide()
  t.eq(dialog.isShowing(), false)
  dialog.show()
  dialog.getButton(DialogInterface.BUTTON_NEUTRAL).performClick()
  t.eq(neutral, -3)
  t.eq(#headless.dialogs(), before + 1, "shown again, recorded once")
  local fixed = AlertDialog.Builder(activity).setCancelable(false).show()
  fixed.onBackPressed()
  t.eq(fixed.isShowing(), true, "not cancelable")
  t.same(headless.dialogInfo(fixed), {})
  t.raises("Button does not exist", function() dialog.setButton(5, "x", nil) end)
end)

t.case("item lists: a click reaches the listener and dismisses", function()
  local picked
  local dialog = AlertDialog.Builder(activity)
    .setItems({ "red", "green", "blue" }, function(d, which) picked = which end)
    .show()
  t.same(headless.dialogInfo(dialog).items, { "red", "green", "blue" })
  local list = dialog.getListView()
  t.eq(list.getAdapter().getCount(), 3)
  list.performItemClick(nil, 1, 1)
  t.eq(picked, 1)
  t.eq(dialog.isShowing(), false)
  local checks = {}
  local multi = AlertDialog.Builder(activity)
    .setMultiChoiceItems({ "a", "b" }, { false, true }, function(_, which, on) checks[#checks + 1] = { which, on } end)
    .show()
  multi.getListView().performItemClick(nil, 1, 1)
  t.same(checks, { { 1, false } })
  t.eq(multi.isShowing(), true, "a choice list stays")
  t.eq(AlertDialog.Builder(activity).create().getListView(), nil)
  local from_adapter
  local adapted = AlertDialog.Builder(activity)
    .setCustomTitle(TextView(activity))
    .setAdapter(ArrayAdapter(activity, android.R.layout.simple_list_item_1, String { "x", "y" }),
      function(_, which) from_adapter = which end)
    .show()
  t.same(headless.dialogInfo(adapted).items, { "x", "y" })
  adapted.getListView().performItemClick(nil, 1, 1)
  t.eq(from_adapter, 1)
end)

t.case("the back key cancels a cancelable dialog", function()
  local canceled = false
  local d = AlertDialog.Builder(activity).setOnCancelListener(function() canceled = true end).show()
  t.eq(d.onKeyUp(24, nil), false, "another key")
  t.eq(d.onKeyUp(4, nil), true)
  headless.idle()
  t.eq(canceled, true)
  t.eq(d.isShowing(), false)
end)

t.case("toasts: text, gravity, a custom view", function()
  local before = #headless.toasts()
  Toast.makeText(activity, "hello", Toast.LENGTH_LONG).show()
  local toast = Toast.makeText(activity, "placed", Toast.LENGTH_SHORT)
  toast.setGravity(Gravity.TOP, 5, 6)
  toast.show()
  local custom = Toast(activity)
  local v = TextView(activity)
  custom.setView(v)
  custom.show()
  local list = headless.toasts()
  t.eq(#list, before + 3)
  t.eq(list[before + 1].text, "hello")
  t.eq(list[before + 1].duration, 1)
  t.eq(list[before + 1].view, nil, "a text toast has no view")
  t.same({ list[before + 2].gravity, list[before + 2].x, list[before + 2].y }, { 48, 5, 6 })
  t.eq(list[before + 3].view, v)
  t.eq(Toast.LENGTH_SHORT, 0)
end)

t.case("snack bars: recorded, the action clicked from the test", function()
  local root = CoordinatorLayout(activity)
  local anchor = TextView(activity)
  root.addView(anchor)
  local clicked
  Snackbar.make(anchor, "Saved", Snackbar.LENGTH_SHORT)
    .setAction("UNDO", function(v) clicked = v end)
    .setActionTextColor(0xff00ff00)
    .show()
  Snackbar.make(root, "Plain", Snackbar.LENGTH_LONG).show()
  local bars = headless.snackbars()
  t.eq(#bars, 2)
  t.eq(bars[1].text, "Saved")
  t.eq(bars[1].duration, -1)
  t.eq(bars[1].action, "UNDO")
  t.eq(bars[1].actionTextColor, 0xff00ff00 - 0x100000000)
  t.eq(bars[1].view, anchor)
  t.eq(bars[2].action, nil)
  t.eq(bars[2].actionTextColor, nil)
  bars[1].click()
  t.ok(clicked ~= nil, "the action's listener ran with its view")
  bars[2].click()
  t.raises("No suitable parent found from the given view", Snackbar.make, LinearLayout(activity), "x", 0)
end)

t.done()
