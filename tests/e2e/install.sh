#!/usr/bin/env bash
# `cmake --install` into a scratch DESTDIR and another prefix installs what a
# desktop expects: the program, a desktop entry and a software-centre listing
# that validate, the icon at every size of the hicolor theme, and the example
# installation defaults; the installed program serves the sample address book.
set -euo pipefail
corvello=$1
build=${CORVELLO_BUILD_DIR:?}
. "$(dirname "$0")/lib/corvello-server.sh"
. "$(dirname "$0")/lib/installed-program.sh"
for tool in desktop-file-validate appstreamcli xmllint; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x "$corvello" ] || fail "no program at $corvello"
corvello_check_begin

prefix=/opt/corvello-check
DESTDIR="$work/root" cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log" >&2
  fail "cmake --install failed"
}
root="$work/root$prefix"
[ -x "$root/bin/corvello" ] || fail "no program in bin/"

id=$(basename "$(ls "$root"/share/applications/*.desktop)" .desktop)
desktop="$root/share/applications/$id.desktop"
metainfo="$root/share/metainfo/$id.metainfo.xml"
[ -f "$metainfo" ] || fail "no metainfo named after $id"
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop entry: $report"
if grep -E 'error|warning' <<<"$report"; then fail "desktop entry: $report"; fi
report=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "metainfo: $report"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"
grep -qx "Exec=corvello" "$desktop" || fail "the desktop entry does not start corvello"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's icon is not $id"

# Each icon is a PNG of the size its folder names.
for size in 16 22 24 32 48 64 128; do
  icon="$root/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$icon" ] || fail "no icon at ${size}x${size}"
  read -r w h < <(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print(*struct.unpack(">II", d[16:24]))' "$icon") ||
    fail "the ${size}x${size} icon is no PNG"
  [ "$w $h" = "$size $size" ] || fail "the ${size}x${size} icon is $w x $h"
done

corvello_check_installed "$root/bin/corvello" "$root/share"
echo ok
