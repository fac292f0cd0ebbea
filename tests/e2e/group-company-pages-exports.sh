#!/usr/bin/env bash
# The group and company pages of the real vCard exports of other programs
# (CORVELLO_TESTDATA_DIR/vcards), walked as on the sample book; skipped where
# the exports are not at hand.
set -euo pipefail
corvello=$1
export CORVELLO_INTERFACES=lo
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/corvello-server.sh"
source "$here/lib/group-company-pages.sh"
book=${CORVELLO_TESTDATA_DIR:-}/vcards
if [ -z "${CORVELLO_TESTDATA_DIR:-}" ] || [ ! -d "$book" ]; then
  echo "the real vCard exports are not here" >&2
  exit 77
fi
trap corvello_stop EXIT
corvello_check_group_company_pages "$corvello" "$book" "VIP=1" "Tag=1"
echo "group and company pages of the exports: ok"
