-- console.build and console.build_aly: stripped bytecode beside the source, result forms,
-- messages naming the file, and what happens to the output file on every failure.
local t = require "support.check"
local console = require "console"

local dir = t.tmpdir("console_build")
local fixtures = arg[0]:match("^(.*)/[^/]*$") .. "/fixtures/console"

local write, read = t.write_file, t.read_file

local function exists(path)
  return os.execute("test -e '" .. path .. "' || test -L '" .. path .. "'") == true
end

local function sh(cmd) assert(os.execute(cmd), cmd) end

sh("cp -r '" .. fixtures .. "/layout' '" .. dir .. "/layout'")
local script = dir .. "/main.lua"
write(script, "local n = ...\nreturn (n or 1) * 2\n")
local layout = dir .. "/layout/main.aly"

t.case("build writes the stripped dump beside the script", function()
  local out = console.build(script)
  t.eq(out, script .. "c", "output path")
  local bytes = read(out)
  t.eq(bytes:sub(1, 4), "\27Lua", "bytecode signature")
  t.eq(bytes, string.dump(loadfile(script), true), "stripped dump")
  t.eq(load(bytes, "=main", "b")(21), 42, "runs")
end)

t.case("build accepts a compiled script", function()
  t.eq(console.build(script .. "c"), script .. "cc")
  t.eq(loadfile(script .. "cc", "b")(5), 10)
end)

t.case("build_aly compiles the layout into a chunk returning the table", function()
  local out = console.build_aly(layout)
  t.eq(out, layout .. "c", "output path")
  local bytes = read(out)
  local wrapped = "local layout=" .. read(layout) .. "\nreturn layout"
  t.eq(bytes, string.dump(load(wrapped), true), "stripped dump of the wrapped text")
  local env = { LinearLayout = "class LinearLayout", TextView = "class TextView" }
  t.same(load(bytes, "=main.aly", "b", env)(), {
    "class LinearLayout", orientation = "vertical",
    { "class TextView", text = "hello", textSize = "18sp" },
  }, "layout table")
end)

t.case("a missing path gives no results at all", function()
  t.eq(select("#", console.build()), 0, "build()")
  t.eq(select("#", console.build(nil)), 0, "build(nil)")
  t.eq(select("#", console.build_aly()), 0, "build_aly()")
  t.raises("string expected, got table", console.build, {})
end)

-- A source that fails to compile on line 3, and the message the compiler gives for it.
local bad_script = dir .. "/bad.lua"
write(bad_script, "local a = 1\nlocal b = 2\nlocal = 3\n")
sh("mkdir -p '" .. dir .. "/we]ird' && cp '" .. dir .. "/layout/broken.aly' '" .. dir .. "/we]ird/'")

t.case("failures give nil and the message, and leave an older output file alone", function()
  local broken = dir .. "/layout/broken.aly"
  local cases = {
    -- named as the interpreter names files (a long path is cut at its front)
    { console.build, bad_script, select(2, loadfile(bad_script)) },
    { console.build, dir .. "/none.lua",
      "cannot open " .. dir .. "/none.lua: No such file or directory" },
    { console.build_aly, broken, broken .. ":3: '}' expected near 'text'" },
    { console.build_aly, dir .. "/we]ird/broken.aly",
      dir .. "/we]ird/broken.aly:3: '}' expected near 'text'" },
    { console.build_aly, dir .. "/none.aly", dir .. "/none.aly: No such file or directory" },
    { console.build_aly, dir .. "/layout", dir .. "/layout: Is a directory" },
  }
  for _, c in ipairs(cases) do
    local fn, path, message = c[1], c[2], c[3]
    write(path .. "c", "older output")
    local n = select("#", fn(path))
    local res, msg = fn(path)
    t.eq(n, 2, path .. ": two results")
    t.eq(res, nil, path)
    t.eq(msg, message, path)
    t.eq(read(path .. "c"), "older output", path .. ": output untouched")
    os.remove(path .. "c")
  end
end)

t.case("an output that cannot be written gives nil and the system's message", function()
  for _, c in ipairs { { console.build, script }, { console.build_aly, layout } } do
    local build, out = c[1], c[2] .. "c"
    os.remove(out)
    sh("mkdir '" .. out .. "'")
    local res, msg = build(c[2])
    t.eq(res, nil, out)
    t.eq(msg, out .. ": Is a directory", out)
    sh("rmdir '" .. out .. "'")
    -- A device that fails every write: the incomplete output does not stay behind.
    sh("ln -s /dev/full '" .. out .. "'")
    res, msg = build(c[2])
    t.eq(res, nil, out)
    t.eq(msg, out .. ": No space left on device", out)
    t.ok(not exists(out), out .. ": removed")
  end
end)

t.case("a path with a zero byte is refused before any file is touched", function()
  local before = read(script)
  for _, build in ipairs { console.build, console.build_aly } do
    local res, msg = build(script .. "\0")
    t.eq(res, nil)
    t.eq(msg, "bad path (contains a zero byte)")
  end
  t.eq(read(script), before, "source intact")
end)

t.done()
