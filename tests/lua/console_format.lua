-- console.format: the module and its global, exact re-indenting through the binding, the
-- elapsed-time message, and formatting the repository's own Lua files twice.
local t = require "support.check"

t.case("loading the module sets the global console", function()
  t.eq(rawget(_G, "console"), nil, "before loading")
  local m = require "console"
  t.eq(console, m, "global")
  for _, name in ipairs { "format", "build", "build_aly" } do
    t.eq(type(m[name]), "function", name)
  end
end)

-- Calls f with print replaced; gives f's result and the printed lines.
local function capture_print(f, ...)
  local lines, saved = {}, print
  print = function(...) lines[#lines + 1] = table.concat({ ... }, "\t") end
  local ok, res = pcall(f, ...)
  print = saved
  if not ok then error(res, 0) end
  return res, lines
end

t.case("format re-indents and prints the processor time through the global print", function()
  local text = table.concat({
    "  local t = {",
    "x = \"end\",",
    "\t}\t",
    "function f(a)",
    "if a then",
    "",
    "   ",
    "return 'do'",
    "else",
    "return my_end",
    "end",
    "end",
    "f(1)",
  }, "\r\n")
  local expected = table.concat({
    "local t = {",
    "    x = \"end\",",
    "    }",
    "function f(a)",
    "    if a then",
    "",
    "        ",
    "        return 'do'",
    "        else",
    "        return my_end", -- my_end counts as a closer: the depth drops here
    "    end",
    "end",
    "f(1)",
  }, "\r\n")
  local out, lines = capture_print(console.format, text)
  t.eq(out, expected, "text")
  t.eq(#lines, 1, "one message")
  local seconds = lines[1]:match("^操作完成,耗时:(.*)$")
  t.ok(seconds, "message text: " .. lines[1])
  t.eq(math.type(tonumber(seconds)), "float", "processor seconds as a float: " .. seconds)
  t.ok(tonumber(seconds) >= 0, "not negative")
end)

t.case("format needs a text", function()
  t.raises("string expected, got no value", console.format)
  t.raises("string expected, got table", console.format, {})
end)

-- Every *.lua file under tests/ and share/ of the repository, found now.
local function repo_lua_files()
  local root = arg[0]:match("^(.*)/tests/lua/[^/]*$")
  assert(root, "script not under tests/lua: " .. arg[0])
  local p = io.popen("find '" .. root .. "/tests' '" .. root .. "/share' -name '*.lua' -type f"
    .. " 2>/dev/null | sort")
  local files = {}
  for line in p:lines() do files[#files + 1] = line end
  p:close()
  return files
end

t.case("formatting the repository's Lua files twice changes nothing more", function()
  local files = repo_lua_files()
  t.ok(#files >= 3, "found " .. #files .. " files")
  for _, path in ipairs(files) do
    local f = assert(io.open(path, "rb"))
    local src = f:read("a")
    f:close()
    local once = capture_print(console.format, src)
    local twice = capture_print(console.format, once)
    t.eq(twice, once, path .. ": second pass")
    -- Only blanks move: the text without spaces and tabs is the same.
    t.eq((once:gsub("[ \t]", "")), (src:gsub("[ \t]", "")), path .. ": content")
  end
end)

-- Texts whose strings run over several lines: the formatted text must be the same program.
t.case("format keeps the value of every string that runs over lines", function()
  local texts = {
    "do\nlocal s = [[\n  indented\n\tdo\n  trailing  \n]]\nprint(s)\nend\n",
    "if x then\nlocal s = [==[\n ]] still inside\n    ]=] too\n]==] .. [=[\n\n  x]=]\nend\n",
    "do\nlocal s = [[   \n\n   ]]\nend",
    "function f()\nreturn \"a\\\n    b\\\n\tc\"\nend\n",
    "function f()\r\nreturn 'a\\\r\n    b'\r\nend\r\n",
    "do\nlocal s = \"x\\z\n      \n    y\"\nlocal u = 'p\\z   \n\tq'\nend\n",
    "do\nlocal s = \"\\\\\" .. [[\n  a]] .. '\\''\nlocal q = \"[[\"\nx = 1\nend\n",
    "do\n  --[[ a long\n   comment ]] local s = [[\n  value]]\nend\n",
    "#!/usr/bin/lua [[\ndo\nlocal s = [[\n  v\n]]\nend\n",
    "local t = {\n[ [[k\n  ey]] ] = 1,\n}\n",
  }
  for i, src in ipairs(texts) do
    local out = capture_print(console.format, src)
    local function dump(text)
      local f = assert(load((text:gsub("^#[^\n]*", ""))))
      return string.dump(f, true)
    end
    t.eq(dump(out), dump(src), "text " .. i .. ": same program")
    t.eq(capture_print(console.format, out), out, "text " .. i .. ": second pass")
  end
end)

t.done()
