-- luazh: file operations on real files under a temporary folder of the storage root.
require "import"
import "android.widget.*"
import "android.os.*"
require "luazh"
local t = require "support.check"

local root = os.tmpname()
os.remove(root)
assert(os.execute("mkdir -p " .. root))
local function path(p) return root .. "/" .. p end
local function slurp(p) local f = io.open(p, "rb"); local s = f:read("a"); f:close(); return s end

t.case("creating, testing and moving", function()
  t.eq(创建文件(path("a.txt")), true, "created")
  t.eq(创建文件(path("a.txt")), false, "exists")
  t.raises("IOException", 创建文件, path("missing/a.txt"))
  t.eq(File ~= nil, true, "File imported as a side effect")
  t.eq(创建文件夹(path("d")), true, "folder")
  t.eq(创建文件夹(path("x/y")), false, "one level only")
  t.eq(创建多级文件夹(path("x/y/z")), true, "all levels")
  t.eq(文件是否存在(path("x/y/z")), true, "exists")
  t.eq(文件是否存在(path("nope")), false, "missing")
  t.ok(文件修改时间(path("a.txt")) > 1e12, "milliseconds")
  t.eq(文件修改时间(path("nope")), 0, "missing file")
  t.eq(移动文件(path("a.txt"), path("d/b.txt")), true, "moved")
  t.eq(文件是否存在(path("d/b.txt")), true, "at the target")
  t.eq(获取文件的父文件夹(path("d/b.txt")).getPath(), path("d"), "parent")
  t.eq(获取文件的父文件夹("b.txt"), nil, "no parent")
  t.eq(获取Lua文件的执行路径(), activity.getScriptDir(), "script directory")
end)

t.case("writing, reading and removing", function()
  t.eq(写入文件(path("new/deep/w.txt"), "你好\n"), true, "parents made")
  t.eq(读取文件(path("new/deep/w.txt")), "你好\n", "read back")
  t.eq(写入文件(path("new/deep/w.txt"), "x"), true, "replaced")
  t.eq(读取文件(path("new/deep/w.txt")), "x", "content replaced")
  t.eq(写入文件(path("new"), "x"), false, "a folder cannot be opened")
  t.eq(读取文件(path("none")), nil, "missing")
  t.eq(删除文件(path("new/deep/w.txt")), true, "removed")
  local ok, msg, code = 删除文件(path("none"))
  t.eq(ok, nil, "nil")
  t.ok(msg:find("No such file", 1, true), "message")
  t.eq(code, 2, "errno")
end)

t.case("取文件名", function()
  for _, c in ipairs {{"/a/b.txt", "b.txt"}, {"b.txt", "b.txt"}, {"/b.txt", "/b.txt"}, {"a/b/", "b/"}, {"", ""}} do
    t.eq(取文件名(c[1]), c[2], c[1])
  end
end)

t.case("替换文件字符串 keeps the file on failure", function()
  local p = path("r.txt")
  写入文件(p, "abc")
  t.eq(替换文件字符串(p, "b", "x"), true, "replaced")
  t.eq(slurp(p), "axc", "content")
  t.eq(替换文件字符串(p, "(x)", "[%1]"), true, "captures")
  t.eq(slurp(p), "a[x]c", "capture used")
  t.raises("malformed pattern", 替换文件字符串, p, "[", "y")
  t.eq(slurp(p), "a[x]c", "intact after a bad pattern")
  t.eq(替换文件字符串(nil, "a", "b"), false, "no path")
  t.eq(替换文件字符串(path("none"), "a", "b"), false, "missing file")
  os.execute("chmod 500 " .. path("d"))
  写入文件(path("d/ro.txt"), "q")
  if io.open(path("d/probe"), "w") == nil then  -- not running as a user that ignores modes
    os.execute("chmod 700 " .. path("d"))
    写入文件(path("d/ro.txt"), "abc")
    os.execute("chmod 500 " .. path("d"))
    t.eq(替换文件字符串(path("d/ro.txt"), "b", "x"), false, "the write fails")
    t.eq(slurp(path("d/ro.txt")), "abc", "intact after a failed write")
  end
  os.execute("chmod 700 " .. path("d"))
end)

t.case("zip archives", function()
  local src = path("zsrc")
  os.execute(("mkdir -p %s/sub && printf 'a\\nb\\n' > %s/t.txt && printf 'x\\r\\ny' > %s/sub/u.txt && cd %s && zip -qr ../a.zip t.txt sub")
    :format(src, src, src, src))
  t.eq(读取zip包内文件的内容(path("a.zip"), "t.txt"), "a\nb", "lines joined")
  t.eq(读取zip包内文件的内容(path("a.zip"), "sub/u.txt"), "x\ny", "CRLF lines")
  t.eq(读取zip包内文件的内容(path("a.zip"), "none"), "", "missing entry")
  t.raises("IOException", 读取zip包内文件的内容, path("none.zip"), "t.txt")
  os.execute(("printf '\\304\\343\\272\\303\\n' > %s/g.txt && cd %s && zip -q ../g.zip g.txt"):format(src, src))
  t.eq(读取zip包内文件的内容(path("g.zip"), "g.txt", "GBK"), "你好", "character set")
  t.raises("UnsupportedEncodingException", 读取zip包内文件的内容, path("g.zip"), "g.txt", "no-such-set")
  os.execute(("python3 -c \"import zipfile; z = zipfile.ZipFile('%s', 'w'); z.writestr('ok.txt', 'k'); z.writestr('../evil.txt', 'x'); z.close()\"")
    :format(path("evil.zip")))
  t.raises("outside the target folder", 解压zip, path("evil.zip"), path("out2"))
  t.eq(文件是否存在(path("evil.txt")), false, "nothing written outside")
  解压zip(path("a.zip"), path("out"))
  t.eq(slurp(path("out/t.txt")), "a\nb\n", "unpacked")
  t.eq(slurp(path("out/sub/u.txt")), "x\r\ny", "unpacked below")
end)

os.execute("rm -rf " .. root)
t.done()
