-- korvane-run: --package org.example.perm
-- Loading `permission`: the short names of the permissions the app requests, in order, and
-- their labels from the package manager, the short name standing in for an unknown one.
local t = require "support.check"
local headless = require "headless"

local function load_permission()
  package.loaded.permission = nil
  _G.permission, _G.permission_info = nil, nil
  return require "permission"
end

t.case("an app that requests nothing: an empty list and the preset label", function()
  t.eq(load_permission(), true, "the module gives no value")
  t.same(permission, {})
  t.same(permission_info, {BIND_ACCESSIBILITY_SERVICE = "辅助功能"})
  t.ok(PackageManager ~= nil, "PackageManager is imported")
end)

t.case("requested permissions with labels, in the package manager's order", function()
  headless.installPackage{packageName = "com.provider", permissions = {
    ["com.provider.permission.READ"] = "Read provider data",
    ["android.permission.CAMERA"] = "take pictures",
  }}
  headless.installPackage{packageName = "org.example.perm", requestedPermissions = {
    "android.permission.INTERNET", "com.provider.permission.READ", "android.permission.CAMERA", "NOPREFIX",
  }}
  load_permission()
  t.same(permission, {"INTERNET", "READ", "CAMERA", "NOPREFIX"})
  t.same(permission_info, {
    INTERNET = "INTERNET",
    READ = "Read provider data",
    CAMERA = "take pictures",
    NOPREFIX = "NOPREFIX",
    BIND_ACCESSIBILITY_SERVICE = "辅助功能",
  })
end)

t.case("the preset label stays only while that permission is not requested", function()
  headless.installPackage{packageName = "org.example.perm",
                          requestedPermissions = {"android.permission.BIND_ACCESSIBILITY_SERVICE"}}
  load_permission()
  t.same(permission, {"BIND_ACCESSIBILITY_SERVICE"})
  t.eq(permission_info.BIND_ACCESSIBILITY_SERVICE, "BIND_ACCESSIBILITY_SERVICE", "unknown to the system")
  headless.installPackage{packageName = "com.a11y",
                          permissions = {["android.permission.BIND_ACCESSIBILITY_SERVICE"] = "Accessibility"}}
  load_permission()
  t.eq(permission_info.BIND_ACCESSIBILITY_SERVICE, "Accessibility", "known: the system's label")
end)

t.done()
