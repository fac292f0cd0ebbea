#!/usr/bin/env bash
# The disk of the preferences is full when the program starts and wants to
# add the defaults the file lacks: the file stays as it was, nothing half
# written lies beside it, the owner reads that the preferences could not be
# saved, and the server serves with the settings the file holds. The disk is a
# small tmpfs in a mount namespace of this check's own (root only).
set -euo pipefail
corvello=$1
export CORVELLO_INTERFACES=lo
if [ -z "${CORVELLO_IN_NAMESPACE:-}" ]; then
  [ "$(id -u)" = 0 ] || { echo "needs root for its tmpfs" >&2; exit 77; }
  unshare --mount --propagation private true 2>/dev/null || { echo "no mount namespace here" >&2; exit 77; }
  CORVELLO_IN_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
source "$(dirname "$0")/lib/corvello-server.sh"
mount -t tmpfs -o size=256k,mode=700 tmpfs "$XDG_CONFIG_HOME" || { echo "cannot mount a tmpfs" >&2; exit 77; }
work=$(mktemp -d)
cleanup() {
  corvello_stop
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; cat "$work/out" >&2; exit 1; }

port=$(corvello_free_port)
# Only four keys: the start wants to add the other defaults.
corvello_write_preferences "$port" "	<key>serverName</key>
	<string>Kept Name</string>
	<key>publishServerManagerDetails</key>
	<true/>"
prefs=$XDG_CONFIG_HOME/com.Selvarin.Tessary.plist
before=$(sha256sum <"$prefs")
dd if=/dev/zero of="$XDG_CONFIG_HOME/filler" bs=4k 2>/dev/null || true
[ "$(df --output=avail -k "$XDG_CONFIG_HOME" | tail -1 | tr -d ' ')" -le 4 ] || fail "the tmpfs is not full"

corvello_start "$corvello" "$port" "$work/out" || fail "no server on port $port"
grep -q 'CORE: Preferences could not be saved to ' "$work/out" || fail "the owner was not told"
[ "$(sha256sum <"$prefs")" = "$before" ] || fail "the preferences file changed on a full disk"
others=$(ls -A "$XDG_CONFIG_HOME" | grep -vx -e com.Selvarin.Tessary.plist -e filler || true)
[ -z "$others" ] || fail "left in the preferences folder: $others"
curl -s --max-time 10 "http://127.0.0.1:$port/qel?op=about" | grep -q 'Kept Name' ||
  fail "the server does not serve with the file's settings"
echo "preferences on a full disk: ok"
