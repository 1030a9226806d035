-- luazh: the VPN monitor calls its callbacks once a second, on a thread of its own.
require "import"
import "android.widget.*"
require "luazh"
local t = require "support.check"
local headless = require "headless"

local log = t.tmpdir("luazh_vpn") .. "/log"
-- The callbacks run in the monitor's interpreter: they reach the test only through the file.
local function writer(mark)
  return load(string.format("return function() local f = io.open(%q, 'a') f:write(%q) f:close() end", log, mark))()
end
local function marks() return t.read_file(log) or "" end

t.case("a counting tun0 or ppp0 is a VPN, every second while it lasts", function()
  headless.setNetworkInterfaces {
    {name = "lo", up = true, addresses = {"127.0.0.1"}},
    {name = "tun0", up = false, addresses = {"10.0.0.2"}},
    {name = "ppp0", up = true, addresses = {}},
  }
  检测VPN状态(writer("v"), writer("n"))
  headless.run(2500)
  t.eq(marks(), "nnn", "down or without an address: no VPN")
  headless.setNetworkInterfaces {
    {name = "wlan0", up = true, addresses = {"192.168.1.5"}},
    {name = "tun0", up = true, addresses = {"10.0.0.2"}},
  }
  headless.run(3000)
  t.eq(marks(), "nnnvvv", "VPN, repeatedly")
end)

t.case("禁止VPN finishes the page once a VPN is up", function()
  t.eq(activity.isFinishing(), false, "running")
  禁止VPN()
  headless.run(1500)
  t.eq(activity.isFinishing(), true, "finished")
end)

t.done()
os.exit(0)
