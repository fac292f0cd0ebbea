#!/usr/bin/env bash
# With the update check on, the program asks the maker's web server (here a
# stand-in on 127.0.0.1 named by the maker's base URL setting) for the
# version file once at start-up.
set -euo pipefail
corvello=$1
export CORVELLO_INTERFACES=lo
source "$(dirname "$0")/lib/corvello-server.sh"
source "$(dirname "$0")/lib/standin-http.sh"
standin_require

corvello_check_begin

cat >"$work/version.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>productVersion</key><string>1.0.0</string>
</dict></plist>
PLIST
standin_start "$work/port" --log "$work/requests.log" --reply /downloads/Tessary.plist 200 "$work/version.plist" \
  || fail "the stand-in did not start"
maker_port=$STANDIN_PORT

port=$(corvello_free_port)
corvello_write_preferences "$port" "	<key>enableUpdateCheck</key>
	<true/>
	<key>makerServerURL</key>
	<string>http://127.0.0.1:$maker_port</string>"
corvello_start "$corvello" "$port" "$work/out" || fail "no server on port $port"
for _ in $(seq 1 100); do
  [ -s "$work/requests.log" ] && break
  sleep 0.1
done
# Time for a second request, should one follow.
sleep 2
if [ "$(cat "$work/requests.log" 2>/dev/null)" != "GET /downloads/Tessary.plist" ]; then
  echo "expected one request for the version file, the stand-in got:" >&2
  cat "$work/requests.log" >&2 2>/dev/null || echo "(nothing)" >&2
  cat "$work/out" >&2
  exit 1
fi
