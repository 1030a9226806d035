-- Layout rows of the simulated device: the drawer layout (gravities, lock modes, listeners) and
-- the gravity helpers it is used with.
require "import"
import "android.widget.*"
import "android.view.*"
import "androidx.drawerlayout.widget.DrawerLayout"
import "androidx.core.view.GravityCompat"
local t = require "support.check"
local headless = require "headless"

t.case("Gravity and GravityCompat resolve START and END by layout direction", function()
  t.eq(GravityCompat.START, Gravity.START)
  t.eq(GravityCompat.END, 0x00800005)
  t.eq(GravityCompat.RELATIVE_HORIZONTAL_GRAVITY_MASK, 0x00800007)
  local rows = { -- gravity, direction, absolute
    { Gravity.START, 0, Gravity.LEFT }, { Gravity.START, 1, Gravity.RIGHT }, { Gravity.END, 0, Gravity.RIGHT },
    { Gravity.END, 1, Gravity.LEFT }, { Gravity.START | Gravity.TOP, 1, Gravity.RIGHT | Gravity.TOP },
    { Gravity.LEFT, 1, Gravity.LEFT }, { Gravity.CENTER, 1, Gravity.CENTER },
  }
  for i, r in ipairs(rows) do
    t.eq(Gravity.getAbsoluteGravity(r[1], r[2]), r[3], "Gravity row " .. i)
    t.eq(GravityCompat.getAbsoluteGravity(r[1], r[2]), r[3], "GravityCompat row " .. i)
  end
end)

t.case("DrawerLayout: sides without a drawer, lock modes and listeners", function()
  local ids = {}
  local d = loadlayout({ DrawerLayout, { LinearLayout, id = "content" },
                         { LinearLayout, id = "menu", layout_width = "200dp", layout_gravity = "start" } }, ids)
  activity.setContentView(d)
  t.eq(d.isDrawerOpen(Gravity.RIGHT), false, "asking about a side without a drawer is no error")
  t.eq(d.isDrawerVisible(Gravity.RIGHT), false)
  t.raises("No drawer view found with gravity RIGHT", d.closeDrawer, GravityCompat.END)
  t.raises("No drawer view found with gravity 50", d.openDrawer, Gravity.BOTTOM)
  t.raises("is not a sliding drawer", d.openDrawer, ids.content)
  t.raises("is not a sliding drawer", d.isDrawerOpen, ids.content)

  local events = {}
  local listener = DrawerLayout.DrawerListener {
    onDrawerSlide = function(v, offset) events[#events + 1] = "slide " .. offset end,
    onDrawerOpened = function(v) events[#events + 1] = v == ids.menu and "opened menu" or "opened ?" end,
    onDrawerClosed = function(v) events[#events + 1] = "closed" end,
    onDrawerStateChanged = function(s) events[#events + 1] = "state " .. s end,
  }
  d.addDrawerListener(listener)
  d.openDrawer(GravityCompat.START)
  t.eq(#events, 0, "nothing before the loop ran")
  headless.idle(100)
  t.eq(d.isDrawerVisible(ids.menu), true)
  t.same(events, { "state 2", "slide 1.0", "opened menu", "state 0" })
  d.openDrawer(ids.menu)
  headless.idle(100)
  t.eq(#events, 4, "opening an open drawer tells nobody")

  t.eq(d.getDrawerLockMode(Gravity.LEFT), DrawerLayout.LOCK_MODE_UNLOCKED)
  d.setDrawerLockMode(DrawerLayout.LOCK_MODE_LOCKED_CLOSED)
  headless.idle(100)
  t.eq(d.getDrawerLockMode(ids.menu), 1)
  t.eq(d.isDrawerOpen(Gravity.START), false, "locked closed closes it")
  t.eq(events[7], "closed")
  d.removeDrawerListener(listener)
  d.setDrawerLockMode(DrawerLayout.LOCK_MODE_LOCKED_OPEN, Gravity.START)
  headless.idle(100)
  t.eq(d.isDrawerOpen(Gravity.START), true, "locked open opens it")
  t.eq(#events, 8, "a removed listener hears nothing")
  t.eq(d.getDrawerLockMode(Gravity.RIGHT), 0, "no drawer there")
end)

t.done()
