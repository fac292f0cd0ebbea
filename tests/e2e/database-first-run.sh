#!/usr/bin/env bash
# The first start of the server creates the application database in the data
# folder: the five tables, auto-vacuum on and a default cache of 4000 pages,
# as any reader of the file sees them.
set -euo pipefail
corvello=$1
export CORVELLO_INTERFACES=lo
. "$(dirname "$0")/lib/corvello-server.sh"
db=${XDG_DATA_HOME:?}/Corvello/Halvore.vxFU
# The welcome window switches the server on by itself when its countdown ends.
corvello_write_preferences "$(corvello_free_port)"

out=$(mktemp)
"$corvello" >"$out" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$out"' EXIT
fail() {
  echo "$1" >&2
  cat "$out" >&2
  exit 1
}
# The schema is complete before the program tells the owner of the new file,
# and the last table is made last.
for _ in $(seq 1 300); do
  [ -f "$db" ] && [ "$(sqlite3 -batch "$db" "select count(*) from sqlite_master where name = 'tasks'" 2>/dev/null)" = 1 ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before making its database"
  sleep 0.1
done
[ -f "$db" ] || fail "no database file at $db"
tables=$(sqlite3 -batch "$db" "select name from sqlite_master where type = 'table' order by rowid" | tr '\n' ' ')
[ "$tables" = "user rights board boardArticle tasks " ] || fail "unexpected tables: $tables"
schema=$(sqlite3 -batch "$db" ".schema tasks")
[ "$schema" = "CREATE TABLE tasks( title, teaser, description, owner, delegate, duration, dueDate, creationDate, updateDate, rowid INTEGER UNIQUE PRIMARY KEY);" ] ||
  fail "unexpected schema of tasks: $schema"
[ "$(sqlite3 -batch "$db" 'pragma auto_vacuum')" = 1 ] || fail "auto_vacuum is not 1"
[ "$(sqlite3 -batch "$db" 'pragma default_cache_size')" = 4000 ] || fail "default_cache_size is not 4000"
