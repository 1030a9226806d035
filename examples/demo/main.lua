-- The demo screen: a layout table turned into views, a click simulated, the tree printed
-- by `korvane run --tree` when the run ends.
require "import"
import "android.widget.*"

function save(view)
  print("saved: " .. name.getText() .. " (clicked " .. view.getText() .. ")")
  status.setText("Saved " .. name.getText())
end

local layout = {
  LinearLayout,
  orientation = "vertical",
  layout_width = "match_parent",
  layout_height = "match_parent",
  padding = "16dp",
  {
    TextView,
    text = "Your name",
    textSize = "18sp",
    textStyle = "bold",
  },
  {
    EditText,
    id = "name",
    hint = "Name",
    layout_width = "match_parent",
    layout_marginTop = "8dp",
    singleLine = true,
  },
  {
    Button,
    id = "button",
    text = "Save",
    layout_gravity = "end",
    onClick = "save",
  },
  {
    TextView,
    id = "status",
    textColor = "#ff3f51b5",
  },
}

activity.setContentView(loadlayout(layout))
name.setText("Ada")
button.performClick()
