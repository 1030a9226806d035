require "import"
import "android.os.*"
import "android.widget.*"
import "android.view.*"

function onDrawerListItemClick(data, recyclerView, listIndex, itemIndex)
  local item = data.get(listIndex).get(itemIndex)
  print(item.getTitle())
end

function onSearchEvent(keyword)
  print("Search keyword:" .. keyword)
end

function onMenuItemClick(title)
  if title == "OverflowButton" then
    print("Click : Overflow Button")
  else
    print("Click :" .. title)
  end
end

function onFloatingActionButtonClick(v)
  print("floating action button click")
end
