#!/usr/bin/env bash
# The address-book folder disappears while the server runs: the pages built
# from the snapshot stay, a person's page and vCard answer (404 at most), the
# server keeps serving, and once the folder is back every page is as before.
set -euo pipefail
corvello=$1
export CORVELLO_INTERFACES=lo
source "$(dirname "$0")/lib/corvello-server.sh"
sample=$(cd "$(dirname "$0")/../../examples/contacts" && pwd)
corvello_check_begin
fail() { echo "FAIL: $*" >&2; cat "$work/out" >&2; exit 1; }

cp -r "$sample" "$work/book"
port=$(corvello_free_port)
corvello_write_preferences "$port" "	<key>addressBookPath</key>
	<string>$work/book</string>"
corvello_start "$corvello" "$port" "$work/out" || fail "no server on port $port"
base="http://127.0.0.1:$port/qel"
status() { curl -s --max-time 30 -o /dev/null -w '%{http_code}' "$base?$1"; }

person=$(curl -s --max-time 10 "$base?op=birthdays" | grep -o 'personID=[0-9A-F-]*' | head -1)
[ -n "$person" ] || fail "no person linked from the birthdays page"
pages=("op=birthdays" "op=groups" "op=search&xq=a" "op=person&$person" "op=person&$person&asVCard=1" "op=about")
declare -A before
for page in "${pages[@]}"; do before[$page]=$(status "$page"); done

rm -rf "$work/book"
for page in "${pages[@]}"; do
  code=$(status "$page")
  case $page in
    op=person*) [ "$code" = 200 ] || [ "$code" = 404 ] || fail "'$page' answered $code without its folder" ;;
    *) [ "$code" = "${before[$page]}" ] || fail "'$page' answered $code without its folder, ${before[$page]} with it" ;;
  esac
done
kill -0 "$CORVELLO_PID" 2>/dev/null || fail "the program ended"

cp -r "$sample" "$work/book"
for page in "${pages[@]}"; do
  [ "$(status "$page")" = "${before[$page]}" ] || fail "'$page' did not come back with the folder"
done
echo "address book gone and back: ok"
