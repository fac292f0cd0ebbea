# Starts the program on an address book and walks its group and company pages
# (lib/group-company-crawl.py). Source this file after corvello-server.sh.

# corvello_check_group_company_pages CORVELLO BOOK [NAME=COUNT ...]
corvello_check_group_company_pages() {
  local corvello=$1 book=$2 port out
  shift 2
  port=$(corvello_free_port)
  out=$(mktemp)
  corvello_write_preferences "$port" "	<key>addressBookPath</key>
	<string>$book</string>"
  corvello_start "$corvello" "$port" "$out" || { echo "FAIL: no server on port $port" >&2; return 1; }
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/group-company-crawl.py" "http://127.0.0.1:$port/qel" "$@"
}
