#!/usr/bin/env bash
# The real program serves HTTP on 127.0.0.1 once its welcome window switches
# the server on: pages, keep-alive, HEAD, empty bodies, and a refused request
# that leaves the server running.
set -euo pipefail
corvello=$1
. "$(dirname "$0")/lib/corvello-server.sh"
port=$(corvello_free_port)
corvello_write_preferences "$port"
out=$(mktemp)
trap 'corvello_stop; rm -f "$out"' EXIT
corvello_start "$corvello" "$port" "$out"
base="http://127.0.0.1:$port/qel"

fail() { echo "FAIL: $*" >&2; cat "$out" >&2; exit 1; }

# the welcome page, with the default style cookie
headers=$(curl -s -D - -o /dev/null -H 'Connection: close' "$base")
grep -q '^HTTP/1.1 200 OK' <<<"$headers" || fail "welcome page: $headers"
grep -qi '^Content-Type: text/html' <<<"$headers" || fail "welcome type: $headers"
grep -qi '^Set-Cookie: style=1; path=/' <<<"$headers" || fail "style cookie: $headers"
grep -qi '^Connection: close' <<<"$headers" || fail "close: $headers"

# two requests over one connection, kept open as HTTP/1.1 has it
trace=$(curl -sv -o /dev/null -o /dev/null "$base?op=about" "$base?op=style" 2>&1)
grep -q 'Re-using existing connection' <<<"$trace" || fail "keep-alive: $trace"

# HEAD: the header GET gets, without the body
head=$(curl -s -I "$base?op=about")
size=$(curl -s "$base?op=about" | wc -c)
grep -q '^HTTP/1.1 200 OK' <<<"$head" || fail "HEAD: $head"
grep -qi "^Content-Length: $size" <<<"$head" || fail "HEAD length (GET has $size): $head"

# an empty form body is answered
code=$(curl -s -o /dev/null -w '%{http_code}' -X POST -H 'Content-Length: 0' "$base?op=about")
[ "$code" = 200 ] || fail "empty POST: $code"

# a malformed request gets 400, and the server goes on
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'NOT A REQUEST\r\n\r\n' >&3
reply=$(timeout 5 cat <&3 || true)
exec 3>&-
grep -q '^HTTP/1.1 400 Bad Request' <<<"$reply" || fail "malformed: $reply"
code=$(curl -s -o /dev/null -w '%{http_code}' "$base?op=about")
[ "$code" = 200 ] || fail "after malformed: $code"
echo "ok"
