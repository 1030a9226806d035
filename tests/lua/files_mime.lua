-- korvane-run: --package org.example.files
-- MIME types, FileProvider URIs, formatted file sizes and the host file observer.
local t = require "support.check"
local headless = require "headless"

local MimeTypeMap = bridge.bindClass("android.webkit.MimeTypeMap")
local FileProvider = bridge.bindClass("androidx.core.content.FileProvider")
local Formatter = bridge.bindClass("android.text.format.Formatter")
local File = bridge.bindClass("java.io.File")

t.case("Android's MIME table", function()
  local map = MimeTypeMap.getSingleton()
  t.eq(map, MimeTypeMap.getSingleton(), "one map")
  local rows = {
    {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"JPG", "image/jpeg"}, {"png", "image/png"},
    {"gif", "image/gif"}, {"webp", "image/webp"}, {"txt", "text/plain"}, {"html", "text/html"},
    {"xml", "text/xml"}, {"json", "application/json"}, {"pdf", "application/pdf"},
    {"zip", "application/zip"}, {"apk", "application/vnd.android.package-archive"},
    {"mp3", "audio/mpeg"}, {"mp4", "video/mp4"}, {"3gp", "video/3gpp"}, {"mkv", "video/x-matroska"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"zzqq", nil}, {"tar.gz", nil}, {"", nil}, {"lua", nil},
  }
  for _, r in ipairs(rows) do t.eq(map.getMimeTypeFromExtension(r[1]), r[2], "type of '" .. r[1] .. "'") end
  t.eq(map.getExtensionFromMimeType("image/jpeg"), "jpg")
  t.eq(map.getExtensionFromMimeType("text/plain"), "txt")
  t.eq(map.getExtensionFromMimeType("x/none"), nil)
  t.eq(map.hasExtension("png"), true)
  t.eq(map.hasMimeType("image/png"), true)
  local urls = {
    {"https://example.org/a/b.tar.gz?x=1#y", "gz"}, {"file:///sdcard/photo.JPG", "JPG"},
    {"https://example.org/dir/", ""}, {"https://example.org/na me.png", ""}, {"plain", ""},
  }
  for _, r in ipairs(urls) do t.eq(MimeTypeMap.getFileExtensionFromUrl(r[1]), r[2], "extension of " .. r[1]) end
end)

t.case("FileProvider gives content URIs for the app's own authority only", function()
  local authority = "org.example.files.FileProvider"
  local f = File(activity.getFilesDir(), "shared/a b.txt")
  local uri = FileProvider.getUriForFile(activity, authority, f)
  t.eq(uri.getScheme(), "content")
  t.eq(uri.getAuthority(), authority)
  t.eq(uri.toString(), "content://" .. authority .. "/files/shared/a%20b.txt")
  local ext = bridge.bindClass("android.os.Environment").getExternalStorageDirectory()
  t.eq(FileProvider.getUriForFile(activity, authority, File(ext, "Download/x.apk")).toString(),
       "content://" .. authority .. "/external/Download/x.apk")
  t.eq(FileProvider.getUriForFile(activity, authority, File("/etc/hosts")).getPath(), "/root/etc/hosts")
  t.raises("java.lang.IllegalArgumentException", FileProvider.getUriForFile, activity, "com.other.FileProvider", f)
  t.raises("IllegalArgumentException", FileProvider.getUriForFile, activity, "org.example.files.fileprovider", f)
end)

t.case("formatFileSize at the current level and at older ones", function()
  local rows = {
    {0, "0 B"}, {100, "100 B"}, {900, "900 B"}, {901, "0.90 kB"}, {1000, "1.00 kB"}, {1024, "1.02 kB"},
    {12345, "12.35 kB"}, {123456, "123 kB"}, {1234567, "1.23 MB"}, {5 * 1000 ^ 3 // 1, "5.00 GB"},
    {-1500, "-1.50 kB"}, {1125, "1.13 kB", "half up, as Java formats"}, {999999, "1.00 MB"},
    {99999, "100.00 kB"}, {9995, "9.99 kB"},
  }
  for _, r in ipairs(rows) do t.eq(Formatter.formatFileSize(activity, r[1]), r[2], "size " .. r[1]) end
  t.eq(Formatter.formatShortFileSize(activity, 1234567), "1.2 MB")
  local script = t.tmpdir("formatter") .. "/f.lua"
  t.write_file(script, [[
local F = bridge.bindClass("android.text.format.Formatter")
local out = {}
for _, n in ipairs{0, 5, 1024, 1536, 1048576} do out[#out + 1] = F.formatFileSize(activity, n) end
print(table.concat(out, "|"))]])
  local levels = {{23, "0.00 B|5.00 B|1.00 KB|1.50 KB|1.00 MB"}, {25, "0 B|5 B|1.00 KB|1.50 KB|1.00 MB"},
                  {26, "0 B|5 B|1.02 kB|1.54 kB|1.05 MB"}}
  for _, l in ipairs(levels) do
    local p = io.popen("'" .. os.getenv("KORVANE_BIN") .. "' run --sdk " .. l[1] .. " '" .. script .. "'")
    t.eq(p:read("a"), l[2] .. "\n", "level " .. l[1])
    p:close()
  end
end)

t.case("the host file observer reports the real events of a watched folder", function()
  local FileObserver = bridge.bindClass("android.os.FileObserver")
  t.eq(FileObserver.ACCESS, 1)
  t.eq(FileObserver.MODIFY, 2)
  t.eq(FileObserver.ATTRIB, 4)
  t.eq(FileObserver.CREATE, 0x100)
  local dir = t.tmpdir("observed")
  local seen = {}
  local observer = bridge.bindClass("com.vintra.LuaFileObserver")(dir)
  observer.startWatching()
  observer.setOnEventListener(function(event, name) seen[#seen + 1] = {event, name} end)
  t.write_file(dir .. "/new.txt", "x")
  local f = io.open(dir .. "/new.txt", "a")
  f:write("y")
  f:close()
  os.execute("chmod 600 '" .. dir .. "/new.txt'")
  -- Events come from the watching thread; wait for them on the UI loop.
  local function has(bit)
    for _, e in ipairs(seen) do if e[1] & bit ~= 0 and e[2] == "new.txt" then return true end end
    return false
  end
  for _ = 1, 200 do
    if has(FileObserver.CREATE) and has(FileObserver.MODIFY) and has(FileObserver.ATTRIB) then break end
    headless.run(10)
    os.execute("sleep 0.01")
  end
  t.ok(has(FileObserver.CREATE), "created")
  t.ok(has(FileObserver.MODIFY), "modified")
  t.ok(has(FileObserver.ATTRIB), "attributes changed")
  observer.stopWatching()
end)

t.done()
