#!/usr/bin/env bash
# The Debian package made from the install rules names the packages of what
# the program links, installs with apt-get, the installed program serves the
# sample address book with the packaged defaults, and it removes cleanly.
# It changes the machine, so it runs only as root with dpkg and apt (as CI
# has them) and never where a corvello package is installed already.
set -euo pipefail
corvello=$1
build=${CORVELLO_BUILD_DIR:?}
. "$(dirname "$0")/lib/corvello-server.sh"
. "$(dirname "$0")/lib/installed-program.sh"
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "installing a package needs root"
for tool in dpkg dpkg-deb dpkg-shlibdeps file apt-get cpack flock xmllint; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
# Present in any state, also half installed after a failure.
present() {
  local status
  status=$(dpkg-query -W -f='${db:Status-Status}' corvello 2>/dev/null) || return 1
  [ -n "$status" ] && [ "$status" != not-installed ]
}
installed() { dpkg-query -W -f='${Status}' corvello 2>/dev/null | grep -q 'install ok installed'; }
present && skip "a corvello package is installed on this machine already"
[ -x "$corvello" ] || fail "no program at $corvello"
corvello_check_begin
chmod 755 "$work" # apt reads the package as its own user

cpack --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack failed"
}
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb="$work/pkg/corvello_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/pkg")"

depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6sql6 libqt6sql6-sqlite \
  libavahi-client3 libavahi-glib1; do
  grep -qE "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p: $depends"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in ./usr/bin/corvello ./usr/share/applications/com.selvarin.corvello.desktop \
  ./usr/share/metainfo/com.selvarin.corvello.metainfo.xml ./usr/share/corvello/defaults.plist \
  ./usr/share/icons/hicolor/48x48/apps/com.selvarin.corvello.png; do
  grep -qx "$f" <<<"$contents" || fail "the package lacks $f"
done

# Installing changes the whole machine: one such check at a time, across
# every test run on it, and the package always goes again.
for lock in /run/lock /var/lock /tmp; do [ -d "$lock" ] && [ -w "$lock" ] && break; done
exec 9>"$lock/corvello-package-check.lock"
flock -w 900 9 || fail "another package check holds the lock"
present && skip "a corvello package is installed on this machine already"
# The package scripts and triggers work on the machine's folders, not on this
# check's private home.
system_apt() {
  env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    apt-get -y -o DPkg::Lock::Timeout=300 "$@"
}
remove() {
  corvello_stop
  if present; then
    system_apt remove --purge corvello >>"$work/apt.log" 2>&1 ||
      echo "FAIL: could not remove the package" >&2
  fi
  corvello_check_end
}
trap remove EXIT
system_apt install --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log" >&2
  fail "apt-get install failed"
}
installed || fail "the package is not installed"
files=$(dpkg -L corvello)
[ "$(command -v corvello)" = /usr/bin/corvello ] || fail "corvello is not on the PATH"
corvello_check_installed /usr/bin/corvello /usr/share

system_apt remove --purge corvello >>"$work/apt.log" 2>&1 || {
  cat "$work/apt.log" >&2
  fail "apt-get remove failed"
}
present && fail "the package is still there after removing it"
while read -r f; do
  if [ -f "$f" ]; then fail "$f is left after removing the package"; fi
done <<<"$files"
echo ok
