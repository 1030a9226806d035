-- download of the http module: the body streamed to a file beside the target and renamed over
-- it after a 2xx reply; error replies, refused connections and interrupted transfers leave the
-- target as it was; an uncreatable target (request still sent, nothing written).
local t = require "support.check"
local server = require "fixtures.http.server"
local http = require "http"

local dir = t.tmpdir("http_download")
local srv = server.start("replies.txt", dir .. "/srv")

local function size(path)
  local f = io.open(path, "rb")
  if not f then return nil end
  local n = f:seek("end")
  f:close()
  return n
end

t.case("the body lands in the file", function()
  local status, headers = http.download(srv:url("/ok"), dir .. "/ok.txt")
  t.eq(status, 200)
  t.eq(headers["content-length"], "5")
  t.eq(server.read_file(dir .. "/ok.txt"), "hello")
  status = http.download(srv:url("/chunked"), dir .. "/ok.txt")
  t.eq(status, 200)
  t.eq(server.read_file(dir .. "/ok.txt"), "abcdefg", "truncated, then written")
end)

t.case("a target path holding a zero byte raises before anything is sent or written", function()
  t.write_file(dir .. "/keep.txt", "keep")
  t.raises("path contains a zero byte", http.download, srv:url("/ok"), dir .. "/keep.txt\0.part")
  t.eq(server.read_file(dir .. "/keep.txt"), "keep")
end)

t.case("a large body is written whole", function()
  local status = http.download(srv:url("/big"), dir .. "/big.bin")
  t.eq(status, 200)
  t.eq(size(dir .. "/big.bin"), 5 * 1024 * 1024)
end)

-- Names in dir other than the given ones: left-over temporary files.
local function strays(dir, ...)
  local keep = {}
  for _, n in ipairs({...}) do keep[n] = true end
  local found = {}
  local p = io.popen("ls -A '" .. dir .. "'")
  for name in p:lines() do
    if not keep[name] then found[#found + 1] = name end
  end
  p:close()
  return table.concat(found, " ")
end

t.case("an error reply leaves the target as it was", function()
  local d = t.tmpdir("http_download_404")
  local status, headers = http.download(srv:url("/missing"), d .. "/missing.txt")
  t.eq(status, 404)
  t.eq(headers["content-length"], "9")
  t.eq(size(d .. "/missing.txt"), nil, "not created")
  t.write_file(d .. "/kept.txt", "old content")
  status = http.download(srv:url("/to-ok"), d .. "/kept.txt", nil, nil, nil, nil)
  t.eq(status, 200, "a redirect is followed")
  t.eq(server.read_file(d .. "/kept.txt"), "hello")
  t.write_file(d .. "/kept.txt", "old content")
  status = http.download(srv:url("/missing"), d .. "/kept.txt")
  t.eq(status, 404)
  t.eq(server.read_file(d .. "/kept.txt"), "old content")
  t.eq(strays(d, "kept.txt"), "", "no temporary file left")
end)

t.case("a failed transfer leaves an existing target whole", function()
  local d = t.tmpdir("http_download_fail")
  local target = d .. "/data.bin"
  local cases = {
    {srv:url("/early-close"), "closed"},
    {"http://127.0.0.1:1/", "connection refused"},
    {"http:///nothing", "invalid host ''"},
  }
  for _, c in ipairs(cases) do
    t.write_file(target, "precious")
    local status, headers = http.download(c[1], target)
    t.ok(type(status) == "string" and status:find(c[2], 1, true), c[1] .. ": " .. tostring(status))
    t.eq(headers, nil, c[1])
    t.eq(server.read_file(target), "precious", c[1])
    t.eq(strays(d, "data.bin"), "", c[1] .. ": no temporary file left")
  end
  local status = http.download("http://127.0.0.1:1/", d .. "/new.bin")
  t.eq(status, "connection refused")
  t.eq(size(d .. "/new.bin"), nil, "a new target is not created")
end)

t.case("a replaced target keeps its permission bits and its links", function()
  local d = t.tmpdir("http_download_mode")
  t.write_file(d .. "/real.txt", "old")
  os.execute("chmod 640 '" .. d .. "/real.txt' && ln -s real.txt '" .. d .. "/link.txt'")
  t.eq(http.download(srv:url("/ok"), d .. "/link.txt"), 200)
  t.eq(server.read_file(d .. "/real.txt"), "hello", "written through the link")
  local p = io.popen("stat -c '%a %F' '" .. d .. "/real.txt' '" .. d .. "/link.txt'")
  t.eq(p:read("a"), "640 regular file\n777 symbolic link\n")
  p:close()
end)

t.case("an uncreatable target: the request goes out, the status holds the error", function()
  local before = srv:count()
  local status, headers = http.download(srv:url("/ok"), dir .. "/no/such/dir/f.txt")
  t.eq(status, "cannot open file '" .. dir .. "/no/such/dir/f.txt': No such file or directory")
  t.eq(headers, nil)
  t.eq(srv:count(), before + 1, "request sent")
  t.eq(size(dir .. "/no/such/dir/f.txt"), nil, "nothing written")
end)

srv:stop()
t.done()
