#!/usr/bin/env bash
# The group and company pages of the sample address book as a browser gets
# them from a running server on 127.0.0.1: groups from group cards of both
# kinds and from categories, an empty group with "0 record(s)", every company
# reached through its percent-encoded name, every link answering.
set -euo pipefail
corvello=$1
export CORVELLO_INTERFACES=lo
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/corvello-server.sh"
source "$here/lib/group-company-pages.sh"
trap corvello_stop EXIT
corvello_check_group_company_pages "$corvello" "$(cd "$here/../../examples/contacts" && pwd)" \
  "Family=4" "Running Team=5" "Customers=12" "Book Club=4" "Choir=0"
echo "group and company pages: ok"
