#!/usr/bin/env bash
# A damaged preferences file is kept under a backup name, a file of defaults
# takes its place, and the owner reads why in the status window once it is
# there (its lines also reach standard output).
set -euo pipefail
corvello=$1
export CORVELLO_INTERFACES=lo
config=${XDG_CONFIG_HOME:-$HOME/.config}
prefs=$config/com.Selvarin.Tessary.plist
mkdir -p "$config"
printf '<plist version="1.0"><dict><key>serverName</key><string>Half' >"$prefs"
out=$(mktemp)
"$corvello" >"$out" 2>/dev/null &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$out"' EXIT
for _ in $(seq 1 100); do
  grep -q 'Preferences file unreadable' "$out" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
fail() { echo "$1" >&2; cat "$out" >&2; exit 1; }
grep -Eq '^[0-2][0-9]:[0-5][0-9]: CORE: Preferences file unreadable, kept as com\.Selvarin\.Tessary\.plist\.damaged-' "$out" \
  || fail "expected the status line about the damaged preferences"
backup=$(ls "$config"/com.Selvarin.Tessary.plist.damaged-*)
grep -q '<string>Half$' "$backup" || fail "the backup does not hold the damaged file"
[ "$(stat -c %a "$prefs")" = 600 ] || fail "the new preferences file is not private"
[ "$(grep -c '<key>' "$prefs")" -ge 17 ] || fail "the new preferences file lacks the defaults"
