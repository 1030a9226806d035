require "import"
import "android.os.*"
import "android.widget.*"
import "android.view.*"

import "android.graphics.Color"
import "com.android.korvane.core.ui.adapter.BasePagerAdapter"
import "com.google.android.material.snackbar.Snackbar"
import "layout"

local uiManager = activity.getUiManager()
local view = loadlayout(layout)
local views = ArrayList()
views.add(view)
uiManager.viewPager.setAdapter(BasePagerAdapter(views))

title.setText("CustomView")
message.setText("1.Use the \"setAdapter\" function to set the view\n\n"
  .. "2.Support all widgets from androidx and design package")

button.onClick = function()
  local text = tostring(edit_text.getText())
  if text == "" then text = "No Input" end
  Snackbar.make(uiManager.coordinatorLayout, text, Snackbar.LENGTH_SHORT)
    .setAction("OK", function() print("OK") end)
    .setActionTextColor(Color.parseColor(uiManager.getColors().getColorAccent()))
    .show()
end
