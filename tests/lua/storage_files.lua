-- java.io.File on real files, the app's folders and the external storage root.
local t = require "support.check"

local File = bridge.bindClass("java.io.File")
local Environment = bridge.bindClass("android.os.Environment")
local base = t.tmpdir("files")

t.case("path names are normalised as in Java", function()
  local rows = {
    -- path given, getPath, getName, getParent
    {"/a//b/c/", "/a/b/c", "c", "/a/b"},
    {"/", "/", "", nil},
    {"/top", "/top", "top", "/"},
    {"rel/x.txt", "rel/x.txt", "x.txt", "rel"},
    {"x.txt", "x.txt", "x.txt", nil},
    {"", "", "", nil},
  }
  for _, r in ipairs(rows) do
    local f = File(r[1])
    t.eq(f.getPath(), r[2], "getPath of " .. r[1])
    t.eq(f.getName(), r[3], "getName of " .. r[1])
    t.eq(f.getParent(), r[4], "getParent of " .. r[1])
    t.eq(tostring(f), r[2], "toString of " .. r[1])
  end
  t.eq(File("/a", "b/").getPath(), "/a/b")
  t.eq(File(File("/a/"), "b").getPath(), "/a/b")
  t.eq(File(nil, "b").getPath(), "b")
  t.eq(File("", "b").getPath(), "/b")
  t.eq(File("rel").getAbsolutePath(), Environment.getExternalStorageDirectory().getPath() .. "/rel",
       "relative to the working folder, which is the external storage root")
  t.ok(File("/a/b").equals(File("/a//b/")), "equal paths")
  t.eq(File.separator, "/")
end)

t.case("files and folders are made, listed, renamed and deleted on disk", function()
  local dir = File(base, "d")
  t.eq(dir.exists(), false)
  t.eq(dir.mkdir(), true)
  t.eq(dir.mkdir(), false, "already there")
  t.eq(dir.isDirectory(), true)
  t.eq(dir.isFile(), false)
  local deep = File(dir, "x/y/z")
  t.eq(deep.mkdir(), false, "mkdir needs the parent")
  t.eq(deep.mkdirs(), true)
  t.eq(deep.mkdirs(), false)
  local f = File(dir, "b.txt")
  t.eq(f.createNewFile(), true)
  t.eq(f.createNewFile(), false)
  t.write_file(f.getPath(), "12345")
  t.eq(f.length(), 5)
  t.eq(f.isFile(), true)
  t.ok(f.canRead() and f.canWrite(), "readable and writable")
  t.ok(math.abs(f.lastModified() - os.time() * 1000) < 60000, "modified now")
  t.eq(f.setLastModified(1000000), true)
  t.eq(f.lastModified(), 1000000)
  File(dir, "a.txt").createNewFile()
  local names = dir.list()
  t.eq(#names, 3)
  t.eq(names[0] .. "," .. names[1] .. "," .. names[2], "a.txt,b.txt,x")
  local files = dir.listFiles()
  t.eq(files[1].getPath(), dir.getPath() .. "/b.txt")
  t.ok(bridge.instanceof(files[0], File), "listFiles gives File objects")
  t.eq(f.list(), nil, "a file lists nothing")
  t.eq(File(base, "none").listFiles(), nil)
  local moved = File(dir, "c.txt")
  t.eq(f.renameTo(moved), true)
  t.eq(f.exists(), false)
  t.eq(moved.length(), 5)
  t.eq(dir.delete(), false, "a folder with entries stays")
  t.eq(moved.delete(), true)
  t.eq(moved.delete(), false)
  t.eq(File(base, "none/x").length(), 0)
  t.eq(File(base, "none/x").lastModified(), 0)
  t.raises("java.io.IOException", function() return File(base, "none/x").createNewFile() end)
  t.eq(dir.getParentFile().getPath(), base)
end)

t.case("a path holding a zero byte names no file: nothing is touched, streams refuse it", function()
  local victim = File(base, "victim.txt")
  t.write_file(victim.getPath(), "keep")
  local cut = File(victim.getPath() .. "\0.bak")
  for _, c in ipairs {
    { "exists", cut.exists(), false }, { "isFile", cut.isFile(), false }, { "length", cut.length(), 0 },
    { "canRead", cut.canRead(), false }, { "delete", cut.delete(), false }, { "mkdirs", cut.mkdirs(), false },
    { "renameTo", cut.renameTo(File(base, "moved.txt")), false },
    { "renameTo it", victim.renameTo(cut), false }, { "setLastModified", cut.setLastModified(0), false },
  } do
    t.eq(c[2], c[3], c[1])
  end
  t.eq(t.read_file(victim.getPath()), "keep", "the path before the zero byte is untouched")
  t.raises("Invalid file path", function() return cut.createNewFile() end)
  t.raises("Invalid file path", function() return bridge.bindClass("java.io.FileOutputStream")(cut) end)
  t.eq(t.read_file(victim.getPath()), "keep", "not truncated by the stream")
end)

t.case("the app's folders are real folders in its data folder", function()
  local files = activity.getFilesDir()
  t.ok(files.isDirectory(), "files folder made")
  t.eq(files.getName(), "files")
  t.eq(activity.getCacheDir().getParent(), files.getParent())
  t.eq(activity.getDir("tiles", 0).getName(), "app_tiles")
  t.raises("contains a path separator", activity.getDir, "../x", 0)
  local ext = activity.getExternalFilesDir(nil)
  t.eq(ext.getPath(), Environment.getExternalStorageDirectory().getPath() .. "/Android/data/" ..
       activity.getPackageName() .. "/files")
  t.ok(activity.getExternalFilesDir(Environment.DIRECTORY_PICTURES).isDirectory(), "typed external folder")
  t.eq(Environment.getExternalStoragePublicDirectory(Environment.DIRECTORY_DOWNLOADS).getName(), "Download")
  t.eq(Environment.getExternalStorageState(), Environment.MEDIA_MOUNTED)
  local path = files.getPath() .. "/note.txt"
  t.write_file(path, "hi")
  local f = io.open(path)
  t.eq(f:read("a"), "hi", "a path built from getFilesDir is a real path")
  f:close()
end)

t.done()
