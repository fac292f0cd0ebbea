#!/usr/bin/env bash
# The status window's lines also reach standard output, one line each, as the
# window shows them: the program's first line is the idle line.
set -euo pipefail
corvello=$1
export CORVELLO_INTERFACES=lo
out=$(mktemp)
"$corvello" >"$out" 2>/dev/null &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$out"' EXIT
for _ in $(seq 1 100); do
  grep -q 'Server idle\.' "$out" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! head -n 1 "$out" | grep -Eq '^[0-2][0-9]:[0-5][0-9]: Server idle\.$'; then
  echo "expected the idle line first on standard output, got:" >&2
  cat "$out" >&2
  exit 1
fi
