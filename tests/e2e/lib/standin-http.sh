# Shell helpers for checks that give the program a stand-in web server on
# 127.0.0.1 (the corvello-standin-http program, found through
# CORVELLO_STANDIN_HTTP). Source this file after corvello-server.sh.

# Ends the check as skipped when the stand-in is not built.
standin_require() {
  if [ -z "${CORVELLO_STANDIN_HTTP:-}" ] || [ ! -x "$CORVELLO_STANDIN_HTTP" ]; then
    echo "the stand-in web server is not built" >&2
    exit 77
  fi
}

# Starts the stand-in with the given options (see the program), writing the
# port it prints to the file given first. Sets STANDIN_PID and STANDIN_PORT;
# fails when it does not come up.
standin_start() {
  local portfile=$1
  shift
  "$CORVELLO_STANDIN_HTTP" "$@" >"$portfile" &
  STANDIN_PID=$!
  for _ in $(seq 1 100); do
    [ -s "$portfile" ] && break
    sleep 0.1
  done
  STANDIN_PORT=$(head -n 1 "$portfile")
  [ -n "$STANDIN_PORT" ]
}

standin_stop() {
  [ -n "${STANDIN_PID:-}" ] || return 0
  kill "$STANDIN_PID" 2>/dev/null || true
  wait "$STANDIN_PID" 2>/dev/null || true
  STANDIN_PID=
}
