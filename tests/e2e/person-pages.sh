#!/usr/bin/env bash
# The person pages of the sample address book as a browser gets them from a
# running server on 127.0.0.1: the letter pages together list every person
# once, each page well-formed; a person's page and vCard follow the card's
# file as it changes, and a deleted card answers 404.
set -euo pipefail
corvello=$1
export CORVELLO_INTERFACES=lo
source "$(dirname "$0")/lib/corvello-server.sh"
sample=$(cd "$(dirname "$0")/../../examples/contacts" && pwd)
corvello_check_begin

# A copy of the book, so that a card can change and go.
cp -r "$sample" "$work/book"
port=$(corvello_free_port)
corvello_write_preferences "$port" "	<key>addressBookPath</key>
	<string>$work/book</string>"
corvello_start "$corvello" "$port" "$work/out" || fail "no server on port $port"
base="http://127.0.0.1:$port/qel"
get() { curl -s --max-time 10 "$@"; }
wellformed() {
  xmllint --noout --nonet "$1" 2>"$work/lint" || true
  [ ! -s "$work/lint" ] || { cat "$work/lint" >&2; fail "$2 is not well-formed"; }
  ! grep -q '\[\[' "$1" || fail "a placeholder reached the browser on $2"
}
ids() { grep -o 'op=person&amp;personID=[0-9A-F-]*' "$1" | sed 's/.*=//'; }

code=$(get -o "$work/all.html" -w '%{http_code}' "$base?op=persons")
[ "$code" = 200 ] || fail "the persons page answered $code"
wellformed "$work/all.html" "the persons page"
ids "$work/all.html" | sort >"$work/all.ids"
[ "$(wc -l <"$work/all.ids")" -eq 45 ] || fail "the persons page lists $(wc -l <"$work/all.ids") persons, not 45"

# Every letter of the menu: its page (perhaps empty) or 404; together the pages hold everyone once.
: >"$work/letters.ids"
# (the Contacts tab links letter A as well as the menu does)
for letter in $(grep -o "op=persons&amp;letter=[^']*" "$work/all.html" | sed 's/.*letter=//' | sort -u); do
  code=$(get -o "$work/letter.html" -w '%{http_code}' "$base?op=persons&letter=$letter")
  case $code in
    200) wellformed "$work/letter.html" "letter $letter"; { ids "$work/letter.html" || true; } >>"$work/letters.ids" ;;
    404) grep -q 'None available.' "$work/letter.html" || fail "letter $letter: 404 without the none-available page" ;;
    *) fail "letter $letter answered $code" ;;
  esac
done
sort "$work/letters.ids" | diff - "$work/all.ids" >/dev/null || fail "the letter pages do not list every person exactly once"

# One person: the page, then the vCard its link offers, byte for byte.
card="$work/book/people/helga-brandt.vcf"
id=$(python3 -c 'import hashlib,sys; h=hashlib.md5(sys.argv[1].encode()).hexdigest().upper(); print("-".join(h[i:i+8] for i in range(0,32,8)))' \
  419676f2-527c-5ce7-8316-c32d98438a07)
code=$(get -o "$work/person.html" -w '%{http_code}' "$base?op=person&personID=$id")
[ "$code" = 200 ] || fail "the person page answered $code"
wellformed "$work/person.html" "the person page"
grep -q "Brandt, Helga" "$work/person.html" || fail "the person page does not name the card"
vcard=$(grep -o "http://127.0.0.1:$port/card.vcf?op=person&amp;personID=$id&amp;asVCard=1" "$work/person.html" | sed 's/&amp;/\&/g')
[ -n "$vcard" ] || fail "the person page offers no vCard"
get -D "$work/headers" -o "$work/card.vcf" "$vcard"
grep -qi '^Content-Type: text/vcard; charset=utf-8' "$work/headers" || { cat "$work/headers" >&2; fail "the vCard's type"; }
grep -qi '^Content-Disposition: attachment; filename="Dr. Brandt, Helga.vcf"' "$work/headers" \
  || { cat "$work/headers" >&2; fail "the vCard's file name"; }
cmp -s "$work/card.vcf" "$card" || fail "the vCard differs from the card's file"

# The card changes: its next page and vCard show it.
sed -i 's/^REV:/NOTE:Edited after the start\r\nREV:/' "$card"
get "$base?op=person&personID=$id" | grep -q "Edited after the start" || fail "the edited note does not show"
get -o "$work/card.vcf" "$vcard"
cmp -s "$work/card.vcf" "$card" || fail "the vCard is not the edited card"

# The card goes: 404 for both, as for an id never handed out.
rm "$card"
for target in "$base?op=person&personID=$id" "$vcard" "$base?op=person&personID=00000000-00000000-00000000-00000000" \
              "http://127.0.0.1:$port/card.vcf?op=person&personID=nothing&asVCard=1"; do
  code=$(get -o "$work/gone.html" -w '%{http_code} %{content_type}' "$target")
  [ "$code" = "404 text/html" ] || fail "$target answered '$code'"
  grep -q 'None available.' "$work/gone.html" || fail "$target: no none-available page"
done
echo "person pages: ok"
