#!/usr/bin/env bash
# The whole site in headless Chromium, as a visitor and as the owner would
# use it: every page reachable from the welcome page, the search, the styles,
# the split views, the font size, a vCard download, and password protection.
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
