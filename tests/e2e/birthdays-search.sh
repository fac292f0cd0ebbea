#!/usr/bin/env bash
# The birthdays page and the name search of the sample address book, as a
# browser gets them from a running server on 127.0.0.1: every dated card once,
# in calendar order from this month on; the search finds by any letter case,
# shows umlauts as entities and reflects nothing of a query.
set -euo pipefail
corvello=$1
export CORVELLO_INTERFACES=lo
source "$(dirname "$0")/lib/corvello-server.sh"
sample=$(cd "$(dirname "$0")/../../examples/contacts" && pwd)
corvello_check_begin

port=$(corvello_free_port)
corvello_write_preferences "$port" "	<key>addressBookPath</key>
	<string>$sample</string>"
corvello_start "$corvello" "$port" "$work/out" || fail "no server on port $port"
base="http://127.0.0.1:$port/qel"
get() { curl -s --max-time 10 "$@"; }

page="$work/birthdays.html"
code=$(get -o "$page" -w '%{http_code}' "$base?op=birthdays")
[ "$code" = 200 ] || fail "the birthdays page answered $code"
! grep -q '\[\[' "$page" || fail "a placeholder reached the browser"

# One link per dated card of the book.
dated=$(grep -rlE '^(item[0-9]+\.)?BDAY' "$sample" | xargs cat | grep -cE '^(item[0-9]+\.)?BDAY')
links=$(grep -o 'personID=[0-9A-F-]*' "$page" | sort)
[ "$(wc -l <<<"$links")" -eq "$dated" ] || fail "expected $dated birthdays, found $(wc -l <<<"$links")"
[ -z "$(uniq -d <<<"$links")" ] || fail "a card is listed twice"

# The rows' months, turned so that this month comes first, never go back.
this_month=$(date +%-m)
python3 - "$page" "$this_month" <<'PY' || fail "the rows are not in calendar order from this month"
import re, sys
months = ["January", "February", "March", "April", "May", "June", "July",
          "August", "September", "October", "November", "December"]
text = open(sys.argv[1], encoding="utf-8", newline="").read()
first = int(sys.argv[2])
rows = re.findall(r'valign="top">\r(\d+)(?:st|nd|rd|th)  (\w+)\r</td>', text)
keys = [((months.index(m) + 1 - first) % 12, int(d)) for d, m in rows]
assert keys and keys == sorted(keys), rows
PY

# The search: any letter case, umlauts as entities, links to this server.
found=$(get "$base?op=search&xq=m%C3%BC")
grep -q "M&uuml;ller-L&uuml;denscheidt, Grete" <<<"$found" || fail "'mü' did not find the Müller card: $found"
grep -q "<A HREF='http://127.0.0.1:$port/qel?op=person&amp;personID=" <<<"$found" || fail "the finding does not link here"
for query in '%3Cscript%3E' '%3Cscript%3Ealert(1)%3C%2Fscript%3E'; do
  nothing=$(get "$base?op=search&xq=$query")
  [ "$nothing" = "No findings. Please change your query string." ] || fail "'$query' gave: $nothing"
done
echo "birthdays and search: ok"
