-- korvane-run: --package org.example.app
-- The simulated package manager: the app is installed from the start; tests install,
-- replace and remove other packages.
local t = require "support.check"
local headless = require "headless"

local pm = activity.getPackageManager()
local PackageManager = bridge.bindClass("android.content.pm.PackageManager")

t.case("the app's own package", function()
  local info = pm.getPackageInfo("org.example.app", 0)
  t.eq(info.packageName, "org.example.app")
  t.eq(info.versionName, "1.0")
  t.eq(info.requestedPermissions, nil, "no permissions")
  t.eq(info.signatures, nil, "signatures only under GET_SIGNATURES")
  local signed = pm.getPackageInfo("org.example.app", PackageManager.GET_SIGNATURES)
  t.eq(#signed.signatures, 1)
  t.ok(signed.signatures[0].toCharsString():match("^%x+$"), "hex char string")
  t.eq(pm.getApplicationLabel(activity.getApplicationInfo()), "org.example.app")
  t.eq(activity.getApplicationInfo().loadLabel(pm), "org.example.app")
  t.eq(pm.getLaunchIntentForPackage("org.example.app"), nil, "no launch activity")
  t.ok(bridge.instanceof(pm, PackageManager), "a PackageManager")
end)

t.case("installed packages answer each query", function()
  headless.installPackage{
    packageName = "com.other", versionName = "2.5", label = "Other",
    requestedPermissions = {"android.permission.INTERNET", "com.other.permission.X"},
    permissions = {["com.other.permission.X"] = "Do X"},
    launchActivity = "com.other.MainActivity", signatures = {"abcd", "ef01"},
  }
  local rows = {
    -- package, field, expected
    {"com.other", "packageName", "com.other"},
    {"com.other", "versionName", "2.5"},
  }
  for _, r in ipairs(rows) do t.eq(pm.getPackageInfo(r[1], 0)[r[2]], r[3], r[1] .. "." .. r[2]) end
  local info = pm.getPackageInfo("com.other", 64)
  local perms = info.requestedPermissions
  t.eq(#perms, 2)
  t.eq(perms[1], "com.other.permission.X")
  t.eq(info.signatures[1].toCharsString(), "ef01")
  t.eq(pm.getApplicationInfo("com.other", 0).loadLabel(pm), "Other")
  t.eq(pm.getPermissionInfo("com.other.permission.X", 0).loadLabel(pm), "Do X")
  t.raises("android.content.pm.PackageManager$NameNotFoundException: android.permission.INTERNET",
           pm.getPermissionInfo, "android.permission.INTERNET", 0)
  local launch = pm.getLaunchIntentForPackage("com.other")
  t.eq(launch.getComponent().getPackageName(), "com.other")
  t.eq(launch.getComponent().getClassName(), "com.other.MainActivity")
  t.eq(launch.getAction(), "android.intent.action.MAIN")
  local names = {}
  local apps = pm.getInstalledApplications(0)
  for i = 0, apps.size() - 1 do names[#names + 1] = apps.get(i).packageName end
  t.eq(table.concat(names, ","), "org.example.app,com.other")
  t.eq(pm.checkPermission("android.permission.INTERNET", "com.other"), PackageManager.PERMISSION_GRANTED)
  t.eq(pm.checkPermission("android.permission.CAMERA", "com.other"), PackageManager.PERMISSION_DENIED)
end)

t.case("installing a package of the same name replaces it; uninstalling removes it", function()
  headless.installPackage{packageName = "org.example.app", versionName = "3.0",
                          requestedPermissions = {"android.permission.CAMERA"}}
  local info = pm.getPackageInfo("org.example.app", 0)
  t.eq(info.versionName, "3.0")
  t.eq(info.requestedPermissions[0], "android.permission.CAMERA")
  t.eq(#pm.getPackageInfo("org.example.app", 64).signatures, 0, "the new package has no signatures")
  headless.uninstallPackage("com.other")
  t.raises("NameNotFoundException: com.other", pm.getPackageInfo, "com.other", 0)
  t.eq(pm.getLaunchIntentForPackage("com.other"), nil)
  headless.uninstallPackage("org.example.app")
  t.raises("NameNotFoundException: org.example.app", pm.getPackageInfo, "org.example.app", 0)
  t.eq(pm.getInstalledApplications(0).size(), 0)
  t.eq(activity.getApplicationInfo().packageName, "org.example.app", "the running app knows its name")
end)

t.case("bad package descriptions are refused", function()
  t.raises("'packageName' must be a non-empty text", headless.installPackage, {})
  t.raises("'requestedPermissions' must be an array of texts", headless.installPackage,
           {packageName = "x", requestedPermissions = "INTERNET"})
  t.raises("'permissions' maps permission names to labels", headless.installPackage,
           {packageName = "x", permissions = {"a"}})
  t.raises("NameNotFoundException: x", pm.getPackageInfo, "x", 0)
end)

t.done()
