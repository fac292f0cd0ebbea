#!/usr/bin/env bash
# The stock page of the running program, with a stand-in on 127.0.0.1 as the
# chart service (named by the chart service setting): the first page of a
# symbol asks the service once, the image is served from memory, the second
# page asks nobody, and a symbol that cannot name a chart is a bad request
# that reaches no service.
set -euo pipefail
corvello=$1
export CORVELLO_INTERFACES=lo
source "$(dirname "$0")/lib/corvello-server.sh"
source "$(dirname "$0")/lib/standin-http.sh"
standin_require

corvello_check_begin

# Enough of a PNG for the program to take it for one.
printf '\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR chart' >"$work/chart.png"
: >"$work/requests.log"
standin_start "$work/port" --log "$work/requests.log" --reply /c-sc/sc 200 "$work/chart.png" \
  || fail "the stand-in did not start"
chart_port=$STANDIN_PORT

port=$(corvello_free_port)
corvello_write_preferences "$port" "	<key>chartServiceURL</key>
	<string>http://127.0.0.1:$chart_port/</string>"
corvello_start "$corvello" "$port" "$work/out" || fail "no server on port $port"
base="http://127.0.0.1:$port/qel"
get() { curl -s --max-time 20 "$@"; }
asked() { grep -c . "$work/requests.log" || true; }

code=$(get -o "$work/first.html" -w '%{http_code}' "$base?op=stock&id=%5EGSPC")
[ "$code" = 200 ] || fail "the stock page answered $code: $(cat "$work/first.html")"
[ "$(cat "$work/requests.log")" = "GET /c-sc/sc?chart=%5EGSPC" ] \
  || fail "the chart service got: $(cat "$work/requests.log")"
! grep -q '\[\[' "$work/first.html" || fail "a placeholder reached the browser"
image=$(grep -o "<img src='http://127.0.0.1:$port/qel?op=cache&amp;hash=[0-9a-f]*'" "$work/first.html" \
  | sed -e "s/^<img src='//" -e "s/'\$//" -e 's/&amp;/\&/') || fail "no chart image on the page"

type=$(get -o "$work/image" -w '%{content_type}' "$image")
[ "$type" = image/png ] || fail "the chart image came as '$type'"
cmp -s "$work/chart.png" "$work/image" || fail "the chart image is not what the service sent"

code=$(get -o "$work/second.html" -w '%{http_code}' "$base?op=stock&id=%5EGSPC")
[ "$code" = 200 ] || fail "the second stock page answered $code"
cmp -s "$work/first.html" "$work/second.html" || fail "the second stock page differs"
[ "$(asked)" = 1 ] || fail "the second page asked the service again: $(cat "$work/requests.log")"

for id in '' 'ABCDEFGHIJKLM' 'A%26chart%3DB' '%3Cxyz%3E'; do
  code=$(get -o "$work/bad.html" -w '%{http_code}' "$base?op=stock&id=$id")
  [ "$code" = 400 ] || fail "the symbol '$id' answered $code"
  ! grep -q '<xyz>' "$work/bad.html" || fail "the symbol '$id' came back unescaped"
done
[ "$(asked)" = 1 ] || fail "a bad symbol reached the service: $(cat "$work/requests.log")"
echo "stock chart: ok"
