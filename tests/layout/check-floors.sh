#!/usr/bin/env bash
# Fails when a file of src/ includes a header of a floor above its own, or of
# the floor beside it (portal and pages know nothing of each other). Names
# each offending file and line.
set -u
src=${1:?usage: check-floors.sh SRC_DIR}
cd "$src" || exit 1
grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+/' . --include='*.h' --include='*.cpp' |
awk '
BEGIN {
    split("platform core portal pages server windows support app", names, " ")
    split("0 1 2 2 3 4 5 6", levels, " ")
    for (i in names) level[names[i]] = levels[i]
    bad = 0
}
{
    file = $0; sub(/^\.\//, "", file); sub(/:.*/, "", file)
    own = file; sub(/\/.*/, "", own)
    rest = $0; sub(/^[^:]*:/, "", rest)
    line = rest; sub(/:.*/, "", line)
    text = rest; sub(/^[^:]*:/, "", text)
    target = text; sub(/^[^"]*"/, "", target); sub(/\/.*/, "", target)
    if (!(own in level) || !(target in level) || own == target) next
    if (level[target] >= level[own]) {
        printf "%s:%s: the %s floor includes %s: %s\n", file, line, own, target, text
        bad = 1
    }
}
END {
    if (!bad) print "every include stays on its floor or below"
    exit bad
}'
