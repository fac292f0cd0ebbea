#!/usr/bin/env bash
# DNS-SD advertising of the real program. Without a DNS-SD daemon the status
# lines say "[E-R1]" and the server still serves. With the loopback-only
# daemon of mdns-lo (root only) the running server is listed under its name
# and port, and the listing goes when the program quits.
set -euo pipefail
corvello=$1
. "$(dirname "$0")/lib/corvello-server.sh"

# The mdns-lo tool lives in the shared folder beside the project.
mdns_lo=${MDNS_LO:-}
if [ -z "$mdns_lo" ]; then
  dir=$(cd "$(dirname "$0")" && pwd)
  while [ "$dir" != / ]; do
    [ -x "$dir/shared/tools/mdns-lo" ] && { mdns_lo=$dir/shared/tools/mdns-lo; break; }
    dir=$(dirname "$dir")
  done
fi

# mDNS tests take turns: none starts or stops the daemon under another.
exec 9>/tmp/corvello-mdns.lock
flock 9

name="E2E-Pellrun-$$"
port=$(corvello_free_port)
corvello_write_preferences "$port" "	<key>enableBonjour</key>
	<true/>
	<key>serverName</key>
	<string>$name</string>"
out=$(mktemp)
started=
cleanup() {
  corvello_stop
  [ -n "$started" ] && "$mdns_lo" stop >/dev/null
  rm -f "$out"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; cat "$out" >&2; exit 1; }

if avahi-daemon --check 2>/dev/null; then
  echo "an avahi-daemon runs on this machine: the case without one is left out"
else
  corvello_start "$corvello" "$port" "$out"
  for _ in $(seq 1 50); do grep -q 'Bonjour' "$out" && break; sleep 0.1; done
  grep -q 'CORE: Bonjour failed \[E-R1\]' "$out" || fail "no [E-R1] without a daemon"
  if grep -q 'CORE: Bonjour registered' "$out"; then fail "registered without a daemon"; fi
  code=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/qel?op=about")
  [ "$code" = 200 ] || fail "the server does not serve without DNS-SD: $code"
  corvello_stop
fi

if [ "$(id -u)" -ne 0 ] || [ -z "$mdns_lo" ] || ! command -v avahi-browse >/dev/null; then
  echo "SKIP: advertising needs root, avahi-browse and the mdns-lo tool"
  exit 77
fi
"$mdns_lo" start >/dev/null
started=1

listed() { avahi-browse -rtp _http._tcp 2>/dev/null | grep -q "^=;lo;IPv4;$name;.*;$port;"; }
corvello_start "$corvello" "$port" "$out"
for _ in $(seq 1 100); do grep -q 'CORE: Bonjour registered' "$out" && break; sleep 0.1; done
grep -q 'CORE: Bonjour registered' "$out" || fail "not registered"
listed || fail "$name is not listed on port $port: $(avahi-browse -rtp _http._tcp 2>&1)"
corvello_stop
for _ in $(seq 1 10); do listed || break; done
if listed; then fail "$name is still listed after the program quit"; fi
echo "ok"
