#!/usr/bin/env bash
# The built-in pages as a browser gets them from a running server on
# 127.0.0.1: each a well-formed document with every placeholder filled, split
# views that frame only this server's pages, the look chosen on the settings
# page kept by cookie, and every image of the style sheet served as an image.
set -euo pipefail
corvello=$1
export CORVELLO_INTERFACES=lo
source "$(dirname "$0")/lib/corvello-server.sh"
corvello_check_begin

port=$(corvello_free_port)
corvello_write_preferences "$port"
corvello_start "$corvello" "$port" "$work/out" || fail "no server on port $port"
base="http://127.0.0.1:$port/qel"

get() { curl -s --max-time 10 "$@"; }

# Every built-in page: well-formed, no placeholder left.
for query in "" "op=welcome" "op=about" "op=settings" "op=search" "op=friends" "op=files" "op=start" \
             "op=error" "op=nosuch" "op=splitCols&URL=qel%3Fop%3Dabout" "op=splitRows&URL=qel%3Fop%3Dabout"; do
  page="$work/page.xhtml"
  get -o "$page" "$base?$query"
  [ -s "$page" ] || fail "empty page for '$query'"
  xmllint --noout --nonet "$page" 2>"$work/lint" || true
  [ ! -s "$work/lint" ] || { cat "$work/lint" >&2; fail "'$query' is not well-formed"; }
  ! grep -q '\[\[' "$page" || fail "a placeholder reached the browser on '$query': $(grep -o '\[\[[^]]*\]\]' "$page" | head -1)"
done

# Absolute links name the address and port the request came in on.
get "$base?op=search" | grep -q "var requestURL = 'http://127.0.0.1:$port/qel?op=search&xq=';" \
  || fail "the search page does not name this server"

# A split view shows the current page in both frames, and nothing else.
get "$base?op=splitCols&URL=qel%3Fop%3Dpersons%26letter%3DA" \
  | grep -qF "<frame SRC='qel?op=persons&amp;letter=A'> x </frame> <frame SRC='qel?op=persons&amp;letter=A'>" \
  || fail "the split view does not frame the page it was asked for"
for url in "javascript:alert(1)" "http://elsewhere.example/" "//elsewhere.example/"; do
  for op in splitCols splitRows; do
    frames=$(get "$base?op=$op&URL=$url")
    ! grep -qiE 'javascript|elsewhere' <<<"$frames" || fail "$op framed '$url'"
    grep -qiF "src='/'" <<<"$frames" || fail "$op with '$url' does not frame the welcome page"
  done
done

# The settings page sets the look; the next style-sheet request carries it.
jar="$work/cookies"
get -D "$work/headers" -c "$jar" -o /dev/null "$base?op=settings&style=2"
grep -qi '^Set-Cookie: style=2' "$work/headers" || { cat "$work/headers" >&2; fail "no style cookie from the settings page"; }
get -b "$jar" -D "$work/headers" -o "$work/purist.css" "$base?op=style"
grep -q 'style "Purist"' "$work/purist.css" || fail "the cookie did not choose the Purist sheet"
grep -qi '^Content-Type: text/css' "$work/headers" || fail "the style sheet is not sent as text/css"
! grep -q 'op=emb' "$work/purist.css" || fail "the Purist sheet names an image"
get -o "$work/sea.css" "$base?op=style"
grep -q 'style "Sea"' "$work/sea.css" || fail "without a cookie the Sea sheet is expected"
! grep -q '\[\[emb\]\]' "$work/sea.css" || fail "the sheet still holds its image placeholder"

# Every image the Sea sheet names is served as an image of its type.
images=$(grep -o 'url(qel?op=emb&name=[^)]*)' "$work/sea.css" | sed 's/^url(qel?op=emb&name=//; s/)$//' | sort -u)
[ "$(wc -l <<<"$images")" -eq 16 ] || fail "expected 16 images in the Sea sheet, found: $images"
for name in $images; do
  case $name in
    *.gif) want=image/gif magic=GIF8 ;;
    *.png) want=image/png magic=$'\x89PNG' ;;
    *) fail "unexpected image type: $name" ;;
  esac
  got=$(get -o "$work/image" -w '%{http_code} %{content_type}' "$base?op=emb&name=$name")
  [ "$got" = "200 $want" ] || fail "$name: got '$got', expected '200 $want'"
  [ "$(head -c 4 "$work/image")" = "$magic" ] || fail "$name is not a $want picture"
done
echo "site pages: ok"
