-- util.getR and the androidx patterns: the environment's resource class by package, and the
-- AndroidX and Material short names resolving as globals once `androidx` is loaded.
local t = require "support.check"
local util = require "util"

t.case("getR by the context's package name", function()
  local function context(name) return {getPackageName = function() return name end} end
  local rows = {
    {context("com.android.korvane"), "com.android.korvane.R"},
    {context("com.android.korvane.app"), "com.android.korvane.core.R"},
    {context("org.example"), "com.android.korvane.core.R"},
    {activity, "com.android.korvane.core.R"},
  }
  for i, r in ipairs(rows) do
    local R = util.getR(r[1])
    t.eq(R, bridge.bindClass(r[2]), "case " .. i)
    t.eq(R.getName(), r[2], "case " .. i)
  end
  t.raises("bad argument #1 to 'util.getR' (value expected)", util.getR)
end)

t.case("androidx: 173 patterns in order, short names resolve", function()
  t.eq(RecyclerView, nil, "not before")
  require "import"
  local before = #bridge.imported
  t.eq(require "androidx", true, "the module gives no value")
  local added = {}
  for i = before + 1, #bridge.imported do added[#added + 1] = bridge.imported[i] end
  t.eq(#added, 173)
  t.eq(added[1], "androidx.activity.*")
  t.eq(added[121], "androidx.viewpager2.widget.*")
  t.eq(added[122], "com.google.android.material.*")
  t.eq(added[123], "com.google.android.material.animation.*")
  t.eq(added[124], "com.google.android.material.appbar.*")
  t.eq(added[173], "com.google.android.material.transition.platform.*")
  local doubled, androidx, families, last = 0, 0, 0, nil
  for i, p in ipairs(added) do
    if p:sub(-4) == ".*.*" then doubled = doubled + 1 end
    local family = p:match("^androidx%.([^.*]+)")
    if family then
      androidx = androidx + 1
      if family ~= last then families = families + 1 end
      last = family
    end
  end
  t.eq(doubled, 4)
  t.eq(androidx, 121)
  t.eq(families, 35, "each family in one run")
  t.eq(RecyclerView, bridge.bindClass("androidx.recyclerview.widget.RecyclerView"))
  t.eq(DrawerLayout, bridge.bindClass("androidx.drawerlayout.widget.DrawerLayout"))
  t.eq(Snackbar, bridge.bindClass("com.google.android.material.snackbar.Snackbar"))
end)

t.done()
