#!/usr/bin/env bash
# A kill -9 at any moment of the first start leaves either no database or a
# complete one, as sqlite3 reads it; the start after that removes what the
# interrupted creation left and makes the file, 0600 in a 0700 folder.
# Several first starts run side by side, each in a home of its own, and each
# is killed at a random moment, most of them while the database is being made.
set -euo pipefail
corvello=$1
export CORVELLO_INTERFACES=lo
. "$(dirname "$0")/lib/corvello-server.sh"
command -v sqlite3 >/dev/null || { echo "sqlite3 is missing" >&2; exit 77; }
instances=6
rounds=2
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

home() { echo "$work/home$1"; }
db() { echo "$(home "$1")/data/Corvello/Halvore.vxFU"; }

# Starts the program in instance i's home; its pid goes to pids[i].
start() {
  local h
  h=$(home "$1")
  HOME=$h XDG_CONFIG_HOME=$h/config XDG_DATA_HOME=$h/data XDG_CACHE_HOME=$h/cache \
    "$corvello" >>"$h/out" 2>&1 &
  pids[$1]=$!
}

# Kills instance i at a random moment: a quarter anywhere in its first
# seconds, the rest up to 0.4 s after the database's making has begun.
kill_at_random() {
  local i=$1 d pid=${pids[$1]}
  d=$(db "$i")
  if [ $((RANDOM % 4)) -eq 0 ]; then
    sleep "$((RANDOM % 6)).$((RANDOM % 10))"
  else
    for _ in $(seq 1 6000); do
      compgen -G "$d.new-*" >/dev/null && break
      [ -e "$d" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.005
    done
    sleep "0.$(printf '%03d' $((RANDOM % 400)))"
  fi
  kill -9 "$pid" 2>/dev/null || true
}

# Either no database or one with the five tables, whole.
check_db() {
  local d tables
  d=$(db "$1")
  [ -e "$d" ] || return 0
  tables=$(sqlite3 -batch "$d" "select name from sqlite_master where type = 'table' order by name" | tr '\n' ' ')
  [ "$tables" = "board boardArticle rights tasks user " ] || fail "a killed first start left the tables: '$tables'"
  [ "$(sqlite3 -batch "$d" 'pragma integrity_check')" = ok ] || fail "a killed first start left a damaged file"
}

for i in $(seq 1 $instances); do
  h=$(home "$i")
  mkdir -p "$h/config" "$h/data" "$h/cache"
  XDG_CONFIG_HOME=$h/config corvello_write_preferences "$(corvello_free_port)"
done

for round in $(seq 1 $rounds); do
  for i in $(seq 1 $instances); do
    rm -f "$(db "$i")" # every round is a first start
    start "$i"
  done
  killers=()
  for i in $(seq 1 $instances); do
    kill_at_random "$i" &
    killers+=($!)
  done
  wait "${killers[@]}"
  for i in $(seq 1 $instances); do
    wait "${pids[$i]}" 2>/dev/null || true
    check_db "$i"
  done
done

# The next start finishes the job, whatever the killed ones left.
for i in $(seq 1 $instances); do start "$i"; done
for i in $(seq 1 $instances); do
  d=$(db "$i")
  for _ in $(seq 1 600); do
    [ -e "$d" ] && ! compgen -G "$d.new-*" >/dev/null && break
    kill -0 "${pids[$i]}" 2>/dev/null || fail "the program ended: $(cat "$(home "$i")/out")"
    sleep 0.1
  done
  [ -e "$d" ] || fail "no database after a start to its end"
  check_db "$i"
  leftovers=$(ls -A "$(dirname "$d")" | grep -v '^Halvore\.vxFU$' || true)
  [ -z "$leftovers" ] || fail "left beside the database: $leftovers"
  [ "$(stat -c %a "$d")" = 600 ] || fail "the database is not private: $(stat -c %a "$d")"
  [ "$(stat -c %a "$(dirname "$d")")" = 700 ] || fail "its folder is not private"
done
