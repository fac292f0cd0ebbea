#!/usr/bin/env bash
# The board and the task list as a browser uses them on a running server on
# 127.0.0.1: posted articles and tasks are stored exactly as typed (read back
# with sqlite3) and shown as text; an edit is saved; a GET cannot write; the
# start page carries both sidebars; every page is well-formed and every link
# on them answers with a page or the none-available page; a database another
# program holds locked is answered with 503 at once.
set -euo pipefail
corvello=$1
export CORVELLO_INTERFACES=lo
source "$(dirname "$0")/lib/corvello-server.sh"
command -v sqlite3 >/dev/null || { echo "sqlite3 is not installed" >&2; exit 77; }
command -v xmllint >/dev/null || { echo "xmllint is not installed" >&2; exit 77; }
corvello_check_begin

port=$(corvello_free_port)
corvello_write_preferences "$port"
corvello_start "$corvello" "$port" "$work/out" || fail "no server on port $port"
base="http://127.0.0.1:$port/qel"
db=${XDG_DATA_HOME:?}/Corvello/Halvore.vxFU
[ -f "$db" ] || fail "no database at $db"

get() { curl -s --max-time 10 "$@"; }
# The reply's status; its body goes where -o says.
status() { curl -s --max-time 10 -w '%{http_code}' "$@"; }
hex() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n' | tr a-f A-F; }
sql() { sqlite3 -batch "$db" "$1"; }
# Well-formed, and no placeholder left.
check_page() {
  local name=$1 file=$2
  xmllint --noout --nonet "$file" 2>"$work/lint" || true
  [ ! -s "$work/lint" ] || { cat "$work/lint" >&2; fail "$name is not well-formed"; }
  ! grep -q '\[\[' "$file" || fail "a placeholder reached the browser on $name: $(grep -o '\[\[[^]]*\]\]' "$file" | head -1)"
}

typed=$'He said "C++" & <b>50%41</b> \'Grüße\' [[head]]\r\nsecond line'

# A new article, posted as the form posts it.
code=$(status -o "$work/list" --data-urlencode "op=board" --data-urlencode "sub=new" \
  --data-urlencode "BoardArticleTitle=$typed" --data-urlencode "BoardArticleTeaser=teaser $typed" \
  --data-urlencode "BoardArticleText=text $typed" --data-urlencode "BoardArticleDocURL=http://intranet.example/a?b=1&c=2" \
  --data-urlencode "BoardArticleImageURL=javascript:alert(1)" "$base")
[ "$code" = 200 ] || fail "posting an article answered $code"
[ "$(sql 'select hex(title) from boardArticle')" = "$(hex "$typed")" ] || fail "the title is not stored as typed: $(sql 'select title from boardArticle')"
[ "$(sql 'select hex(fullText) from boardArticle')" = "$(hex "text $typed")" ] || fail "the text is not stored as typed"
escaped='He said &quot;C++&quot; &amp; &lt;b&gt;50%41&lt;/b&gt; &#039;Grüße&#039; &#091;&#091;head]]<br/>second line'
get -o "$work/list" "$base?op=board"
grep -qF "'>$escaped</a>" "$work/list" || fail "the board does not show the title as text"
article=$(grep -o "qel?op=board&amp;article=[^']*" "$work/list" | head -1 | sed 's/&amp;/\&/')
get -o "$work/article" "http://127.0.0.1:$port/$article"
grep -qF "<span class='normal'>text $escaped</span>" "$work/article" || fail "the article page does not show the text as text"
grep -qF "<a href='http://intranet.example/a?b=1&amp;c=2' target='_blank' class='extern' rel='noopener noreferrer'>Document </a>" \
  "$work/article" || fail "the document link is missing"
! grep -qi "javascript:alert" "$work/article" || fail "a script address became a link"

# A GET carrying the form's fields stores nothing.
code=$(status -o /dev/null "$base?op=board&sub=new&BoardArticleTitle=x&BoardArticleTeaser=x&BoardArticleText=x&BoardArticleDocURL=x&BoardArticleImageURL=x")
[ "$code" = 400 ] || fail "a GET with the new-article fields answered $code"
[ "$(sql 'select count(*) from boardArticle')" = 1 ] || fail "a GET stored an article"

# A new task, then an edit of it.
code=$(status -o /dev/null --data-urlencode "op=tasks" --data-urlencode "sub=new" --data-urlencode "rowid=" \
  --data-urlencode "TaskSeverity=0" --data-urlencode "TaskTitle=$typed" --data-urlencode "TaskTeaser=t" \
  --data-urlencode "TaskDescription=$typed" --data-urlencode "TaskOwner=O'Neil + Co" --data-urlencode "TaskDelegate=" "$base")
[ "$code" = 200 ] || fail "posting a task answered $code"
[ "$(sql 'select hex(title), hex(description), owner, delegate from tasks')" = "$(hex "$typed")|$(hex "$typed")|O'Neil + Co|none" ] ||
  fail "the task is not stored as typed: $(sql 'select title, owner, delegate from tasks')"
get -o "$work/task" "$base?op=tasks&rowid=MQ%3D%3D"
grep -qF "<span class='headline'>1: $escaped</span>" "$work/task" || fail "the task page does not show the title as text"
get -o "$work/edit" "$base?op=tasks&sub=edit&rowid=MQ%3D%3D"
field=$(sed 's|<br/>|\&#10;|' <<<"$escaped")
# A line end opens the text area's content: browsers drop that one, not the text's own.
grep -qF ">"$'\r'"$field</textarea>" "$work/edit" || fail "the edit form does not hold the stored description"
code=$(status -o "$work/saved" --data-urlencode "op=tasks" --data-urlencode "sub=editSave" --data-urlencode "rowid=MQ==" \
  --data-urlencode "TaskSeverity=1" --data-urlencode "TaskTitle=edited & saved" --data-urlencode "TaskTeaser=t2" \
  --data-urlencode "TaskDescription=d2" --data-urlencode "TaskOwner=Anna" --data-urlencode "TaskDelegate=Ben" "$base")
[ "$code" = 200 ] || fail "saving an edit answered $code"
grep -qF "<span class='headline'>1: edited &amp; saved</span>" "$work/saved" || fail "saving an edit does not show the task"
[ "$(sql 'select count(*), title, owner, delegate, updateDate > 0 from tasks')" = "1|edited & saved|Anna|Ben|1" ] ||
  fail "the edit is not stored: $(sql 'select * from tasks')"
code=$(status -o /dev/null "$base?op=tasks&sub=editSave&rowid=MQ&TaskTitle=x&TaskTeaser=x&TaskDescription=x&TaskOwner=x&TaskDelegate=x")
[ "$code" = 400 ] || fail "a GET saving an edit answered $code"
[ "$(sql 'select title from tasks')" = "edited & saved" ] || fail "a GET changed a task"

# Twelve articles: the start page's sidebar shows eleven, the board all.
for i in $(seq 2 12); do
  status -o /dev/null -d "op=board&sub=new&BoardArticleTitle=A$i&BoardArticleTeaser=&BoardArticleText=&BoardArticleDocURL=&BoardArticleImageURL=" "$base" >/dev/null
done
get -o "$work/start" "$base?op=start"
grep -qF "From the board " "$work/start" || fail "the start page has no board sidebar"
grep -qF "edited &amp; saved [ &#039;Anna&#039; to &#039;Ben&#039; ]" "$work/start" || fail "the start page has no task sidebar"
[ "$(grep -o "qel?op=board&amp;article=" "$work/start" | wc -l)" -eq 11 ] || fail "the board's sidebar does not hold eleven articles"
get -o "$work/list" "$base?op=board"
[ "$(grep -o "qel?op=board&amp;article=" "$work/list" | wc -l)" -eq 12 ] || fail "the board does not list its twelve articles"

# Every page is well-formed, and every link on them answers.
pages="op=start op=board op=board&sub=form op=board&sub=portlet op=tasks op=tasks&sub=form op=tasks&sub=portlet op=tasks&sub=singlePortlet
op=tasks&rowid=MQ op=tasks&sub=edit&rowid=MQ op=tasks&ownedBy=QW5uYQ op=tasks&delegatedTo=QmVu $(sed 's/^qel?//; s/&amp;/\&/g' <<<"$article")"
: >"$work/links"
for query in $pages; do
  get -o "$work/page" "$base?$query"
  [ -s "$work/page" ] || fail "empty page for $query"
  check_page "$query" "$work/page"
  grep -o "href='[^']*'" "$work/page" | sed "s/^href='//; s/'$//; s/&amp;/\&/g" >>"$work/links" || true
done
sort -u "$work/links" | while read -r link; do
  case $link in
    qel\?*) url="$base?${link#qel\?}" ;;
    "http://127.0.0.1:$port/"*) url=$link ;;
    *) continue ;;
  esac
  code=$(status -o "$work/linked" "$url")
  [ "$code" = 200 ] || grep -q "None available." "$work/linked" || fail "$link answered $code"
done
code=$(status -o "$work/missing" "$base?op=tasks&rowid=OTk")
[ "$code" = 404 ] && grep -q "None available." "$work/missing" || fail "a missing task answered $code"
# Another program holds the database locked: the pages that read it say so at
# once (503), never as an empty list, the rest of the site goes on answering,
# and a post stores nothing, though the pages were kept before the lock.
for query in "op=board" "op=start" "op=tasks&rowid=MQ" "op=about"; do
  # a page is kept once it is asked for a second time
  for _ in 1 2; do
    code=$(status -o /dev/null "$base?$query")
    [ "$code" = 200 ] || fail "$query answered $code"
  done
done
mkfifo "$work/lock-in"
sqlite3 -batch "$db" <"$work/lock-in" >"$work/lock-out" 2>&1 &
locker=$!
exec 7>"$work/lock-in"
echo "BEGIN EXCLUSIVE; SELECT 'locked';" >&7
for _ in $(seq 1 100); do grep -q locked "$work/lock-out" && break; sleep 0.1; done
grep -q locked "$work/lock-out" || fail "sqlite3 could not lock the database: $(cat "$work/lock-out")"
for query in "op=board" "op=start" "op=tasks&rowid=MQ" "op=about"; do
  read -r code seconds < <(curl -s --max-time 20 -o "$work/busy" -w '%{http_code} %{time_total}\n' "$base?$query")
  expected=503
  [ "$query" != "op=about" ] || expected=200
  [ "$code" = "$expected" ] || fail "$query answered $code while the database was locked"
  awk -v s="$seconds" 'BEGIN { exit !(s < 3) }' || fail "$query took $seconds s while the database was locked"
  ! grep -q "No articles\|No Tasks" "$work/busy" || fail "$query shows an empty list while the database was locked"
done
code=$(status -o "$work/busy" -d "op=board&sub=new&BoardArticleTitle=lost&BoardArticleTeaser=&BoardArticleText=&BoardArticleDocURL=&BoardArticleImageURL=" "$base")
[ "$code" = 503 ] && grep -q "The article could not be stored." "$work/busy" || fail "a post while the database was locked answered $code"
echo "ROLLBACK;" >&7
exec 7>&-
wait "$locker"
[ "$(sql 'select count(*) from boardArticle')" = 12 ] || fail "a post stored an article while the database was locked"
code=$(status -o "$work/board" "$base?op=board")
[ "$code" = 200 ] || fail "the board answered $code once the lock was gone"
# What another program writes shows at once, kept pages included.
! grep -q "No articles" "$work/board" || fail "the board had no articles before the other program's write"
sql 'delete from boardArticle'
get -o "$work/board" "$base?op=board"
grep -q "No articles" "$work/board" || fail "the board still shows what another program deleted"

echo "portal: ok"
