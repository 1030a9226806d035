-- Dialog rows: the old progress dialog, recorded and read back like the alert dialogs.
require "import"
import "android.app.*"
local t = require "support.check"
local headless = require "headless"

t.case("ProgressDialog.show and a horizontal progress dialog", function()
  local spin = ProgressDialog.show(activity, "Wait", "Loading", true)
  t.eq(spin.isShowing(), true)
  t.eq(spin.isIndeterminate(), true)
  t.same(headless.dialogInfo(spin), { title = "Wait", message = "Loading" })
  t.eq(headless.dialogs()[1], spin)
  spin.onBackPressed()
  t.eq(spin.isShowing(), true, "show() makes it not cancelable")

  local canceled = false
  local c = ProgressDialog.show(activity, "", "x", false, true, function() canceled = true end)
  c.onBackPressed()
  t.ok(headless.idle(1000))
  t.eq(canceled, true, "cancelable with its cancel listener")

  local bar = ProgressDialog(activity)
  bar.setProgressStyle(ProgressDialog.STYLE_HORIZONTAL)
  bar.setMax(10)
  local rows = { { "setProgress", 4, 4 }, { "incrementProgressBy", 3, 7 }, { "setProgress", 15, 10 }, { "setProgress", -1, 0 } }
  for i, r in ipairs(rows) do
    bar[r[1]](r[2])
    t.eq(bar.getProgress(), r[3], "row " .. i)
  end
  bar.setMessage("Copying")
  bar.show()
  t.eq(headless.dialogContent(bar).message, "Copying")
  t.eq(#headless.dialogs(), 3)
  t.eq(ProgressDialog.STYLE_SPINNER, 0)
end)

t.done()
