#!/bin/sh
# REST client figures: 100 bmob.query calls in flight at once against the loopback test server
# (time to the last callback, peak memory, every callback exactly once) and, in the same run
# against the same server, 100 sequential http.get calls of a body of the same size. Twice:
# against `korvane test-httpd` (one thread, answering at once: the per-request cost of the
# client), then against a threaded stand-in that answers after 5 ms (a backend's latency).
set -e
BUILD=${BUILD:-build}
K="$BUILD/korvane"
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)

row=$(printf '{"objectId":"%s","score":%d,"name":"player"},' a1 1 a2 2 a3 3 a4 4 a5 5 a6 6 a7 7 a8 8 \
  a9 9 b1 10 b2 11 b3 12 b4 13 b5 14 b6 15 b7 16 b8 17 b9 18 c1 19 c2 20 c3 21 c4 22)
body="{\"results\":[${row%,}]}"
len=$(printf '%s' "$body" | wc -c)
{
  printf '@@ *\nHTTP/1.1 200 OK\nContent-Type: application/json\nContent-Length: %d\n\n%s\n' "$len" "$body"
} > "$tmp/replies.txt"

"$K" test-httpd --replies "$tmp/replies.txt" --port-file "$tmp/port" --lifetime 600 \
  >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; rm -rf "$tmp"' EXIT
for _ in $(seq 250); do [ -s "$tmp/port" ] && break; sleep 0.02; done
port=$(cat "$tmp/port")

echo "== korvane test-httpd, no delay"
"$K" run "$here/bmob_query.lua" "$port" "$len"

printf '%s' "$body" > "$tmp/body.json"
python3 "$here/rest_standin.py" "$tmp/body.json" "$tmp/port2" 5 &
pid2=$!
trap 'kill $pid $pid2 2>/dev/null; rm -rf "$tmp"' EXIT
for _ in $(seq 250); do [ -s "$tmp/port2" ] && break; sleep 0.02; done
echo "== threaded stand-in, 5 ms per reply"
"$K" run "$here/bmob_query.lua" "$(cat "$tmp/port2")" "$len"
