-- download of the http module: the body streamed to the target file, error bodies written too,
-- an uncreatable target (request still sent, nothing written) and an interrupted transfer.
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

t.case("a large body is written whole", function()
  local status = http.download(srv:url("/big"), dir .. "/big.bin")
  t.eq(status, 200)
  t.eq(size(dir .. "/big.bin"), 5 * 1024 * 1024)
end)

t.case("an error reply is written like any body", function()
  local status, headers = http.download(srv:url("/missing"), dir .. "/missing.txt")
  t.eq(status, 404)
  t.eq(headers["content-length"], "9")
  t.eq(server.read_file(dir .. "/missing.txt"), "not found")
end)

t.case("an uncreatable target: the request goes out, the status holds the error", function()
  local before = srv:count()
  local status, headers = http.download(srv:url("/ok"), dir .. "/no/such/dir/f.txt")
  t.eq(status, "cannot open file '" .. dir .. "/no/such/dir/f.txt': No such file or directory")
  t.eq(headers, nil)
  t.eq(srv:count(), before + 1, "request sent")
  t.eq(size(dir .. "/no/such/dir/f.txt"), nil, "nothing written")
end)

t.case("an interrupted download reports the error and keeps the part", function()
  local status, headers = http.download(srv:url("/early-close"), dir .. "/part.txt")
  t.ok(type(status) == "string" and status:find("closed", 1, true), tostring(status))
  t.eq(headers, nil)
  t.eq(server.read_file(dir .. "/part.txt"), "only a part")
  status = http.download("http://127.0.0.1:1/", dir .. "/refused.txt")
  t.eq(status, "connection refused")
  t.eq(size(dir .. "/refused.txt"), 0, "created before sending, left empty")
end)

srv:stop()
t.done()
