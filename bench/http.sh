#!/bin/sh
# HTTP client figures: 2,000 sequential GETs of a 1 KB body on loopback through http.get and,
# in the same run against the same server, socket.http.request (Debian lua-socket); then the
# peak memory of a 200 MB http.download and of a 1 GiB http.get over the process's baseline.
set -e
BUILD=${BUILD:-build}
K="$BUILD/korvane"
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)

body=$(head -c 1024 /dev/zero | tr '\0' 'k')
{
  printf '@@ /1k\nHTTP/1.1 200 OK\nContent-Type: text/plain\nContent-Length: 1024\n\n%s\n' "$body"
  printf '@@ /200m body=209715200\nHTTP/1.1 200 OK\nContent-Length: 209715200\n\n\n'
  printf '@@ /1g body=1073741824\nHTTP/1.1 200 OK\nContent-Length: 1073741824\n\n\n'
} > "$tmp/replies.txt"

"$K" test-httpd --replies "$tmp/replies.txt" --port-file "$tmp/port" --lifetime 600 \
  >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; rm -rf "$tmp"' EXIT
for _ in $(seq 250); do [ -s "$tmp/port" ] && break; sleep 0.02; done
port=$(cat "$tmp/port")

"$K" run "$here/http_get.lua" "$port" 2000
floor="$BUILD/bench/bench_http_libcurl_floor"
[ -x "$floor" ] && "$floor" "http://127.0.0.1:$port/1k" 2000
"$K" run "$here/http_download.lua" "$port" "$tmp/200m.bin"
"$K" run "$here/http_get_memory.lua" "$port"
