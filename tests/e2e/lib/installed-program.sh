# Checks of the program as it is installed (by `cmake --install` or the Debian
# package). Source after corvello-server.sh; HOME and the XDG folders must
# point at a private place (tests/run-isolated does that).

# The installed program, with only the installation's data folder as the
# system's, on the sample address book: it serves the welcome page and the
# sample contacts and starts with the installation defaults (marked here so
# that they differ from the built-in ones), which hold no password.
# Usage: corvello_check_installed <program> <data folder (share)>
corvello_check_installed() {
  local program=$1 data=$2 top port page pass
  top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
  local defaults="$data/corvello/defaults.plist"
  [ -f "$defaults" ] || fail "no installation defaults at $defaults"
  [ "$(xmllint --nonet --xpath 'count(/plist/dict/key[.="adminPass"])' "$defaults")" = 0 ] ||
    fail "the installation defaults set a password"
  sed -i 's/it-support@corvello\.example/installed-defaults@corvello.example/' "$defaults"

  port=$(corvello_free_port)
  corvello_write_preferences "$port" "	<key>addressBookPath</key>
	<string>$top/examples/contacts</string>
	<key>publishServerManagerDetails</key>
	<true/>"
  XDG_DATA_DIRS=$data corvello_start "$program" "$port" "$work/installed.out"
  page=$(curl -s -f "http://127.0.0.1:$port/qel?op=welcome") || fail "no welcome page"
  grep -q 'installed-defaults@corvello\.example' <<<"$page" ||
    fail "the installed program did not take the installation defaults in $defaults"
  curl -s -f "http://127.0.0.1:$port/qel?op=persons" | grep -q 'Nyström' ||
    fail "the installed program does not list the sample address book"
  corvello_stop

  pass=$(xmllint --nonet --xpath 'string(/plist/dict/key[.="adminPass"]/following-sibling::*[1])' \
    "$XDG_CONFIG_HOME/com.Selvarin.Tessary.plist")
  [ -z "$pass" ] || fail "the installed program starts with a password"
}
