#!/usr/bin/env bash
# The whole site in headless Chromium, as a visitor and as the owner would
# use it: every page reachable from the welcome page, the search, the styles,
# the split views, the font size, a vCard download, password protection, and
# values too long for a line.
# Skipped (77) where the browser or its driver is not installed.
set -euo pipefail
corvello=${1:?usage: browser-site.sh path/to/corvello}
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
source "$here/lib/corvello-server.sh"
py=/usr/bin/python3
if [ ! -x /usr/bin/chromium ] || [ ! -x /usr/bin/chromedriver ] || ! "$py" -c 'import selenium' 2>/dev/null; then
  echo "SKIP: chromium, chromedriver or python3-selenium is not installed"
  exit 77
fi
book="$top/examples/contacts"
trap corvello_stop EXIT

port=$(corvello_free_port)
corvello_write_preferences "$port" "	<key>addressBookPath</key>
	<string>$book</string>"
corvello_start "$corvello" "$port" "$HOME/corvello.out"
# Pictures of the pages in both styles land beside the program.
export CORVELLO_SITE_PICTURES=${CORVELLO_SITE_PICTURES:-$(dirname "$corvello")/site-pictures}
"$py" "$here/browser/site_check.py" "http://127.0.0.1:$port/" "$book" visitor
corvello_stop

# The owner protects the site with a password.
export CORVELLO_TEST_PASSWORD='s3cret pass'
port=$(corvello_free_port)
corvello_write_preferences "$port" "	<key>addressBookPath</key>
	<string>$book</string>
	<key>reqAuth</key>
	<true/>
	<key>adminPass</key>
	<string>$CORVELLO_TEST_PASSWORD</string>"
corvello_start "$corvello" "$port" "$HOME/corvello-protected.out"
"$py" "$here/browser/site_check.py" "http://127.0.0.1:$port/" "$book" protected
corvello_stop

# Values too long for a line: a name, a company and a web address without a
# blank, and an ordinary colleague in the same company.
long_book="$HOME/long-book"
mkdir -p "$long_book"
long_name=$(printf 'Longname%.0s' $(seq 1 63) | cut -c1-500)
long_company=$(printf 'Company%.0s' $(seq 1 43) | cut -c1-300)
long_url="https://www.example.com/$(printf 'path%.0s' $(seq 1 500) | cut -c1-1976)"
note="An ordinary note of several words that wraps inside the frame like any text does\\, however long the name"
note="$note above it is\\, and goes on so that it needs more than one line of the page to be read whole."
printf '%s\r\n' BEGIN:VCARD VERSION:3.0 "N:$long_name;Anna;;;" "ORG:$long_company" "TEL;TYPE=WORK:+1 555 0100" \
  "URL:$long_url" "NOTE:$note" UID:long-values END:VCARD >"$long_book/long.vcf"
printf '%s\r\n' BEGIN:VCARD VERSION:3.0 "N:Short;Bo;;;" "ORG:$long_company" "TEL;TYPE=WORK:+1 555 0101" UID:short \
  END:VCARD >"$long_book/short.vcf"
unset CORVELLO_TEST_PASSWORD
port=$(corvello_free_port)
corvello_write_preferences "$port" "	<key>addressBookPath</key>
	<string>$long_book</string>"
corvello_start "$corvello" "$port" "$HOME/corvello-long.out"
"$py" "$here/browser/site_check.py" "http://127.0.0.1:$port/" "$long_book" long
