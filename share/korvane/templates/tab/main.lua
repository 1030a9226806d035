require "import"
import "android.os.*"
import "android.widget.*"
import "android.view.*"

function onDrawerListItemClick(data, recyclerView, listIndex, itemIndex)
  local title = data.get(listIndex).get(itemIndex).getTitle()
end

function onSearchEvent(keyword)
end

function onMenuItemClick(title)
end

function onFloatingActionButtonClick(v)
end
