require "import"
import "android.os.*"
import "android.widget.*"
import "android.view.*"

import "com.android.korvane.core.util.TesselUtil"

-- Restarts the current page with a fade.
function recreate()
  activity.finish()
  activity.startTesselActivity(activity.getLoader().getPageName())
  activity.overridePendingTransition(android.R.anim.fade_in, android.R.anim.fade_out)
end

-- Checks item as night mode is, applies the theme file to the project and restarts.
function switchNightTheme(item, night, theme)
  item.setChecked(night)
  local loader = activity.getLoader()
  loader.updatePageConfig()
  TesselUtil.changeTheme(loader.getProjectDir().getAbsolutePath(), theme)
  TesselUtil.setNightMode(night)
  recreate()
end

function onDrawerListItemClick(data, recyclerView, listIndex, itemIndex)
  local item = data.get(listIndex).get(itemIndex)
  local title = item.getTitle()
  if title == "Dark Theme" then
    if item.isChecked() then
      switchNightTheme(item, false, "Default_Light.json")
    else
      switchNightTheme(item, true, "Night.json")
    end
  else
    print("Click: " .. title)
  end
end

function onSearchEvent(keyword)
end

function onMenuItemClick(title)
end

function onFloatingActionButtonClick(v)
end
