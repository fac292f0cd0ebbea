# Shell helpers for checks and benchmarks that run the real program with its
# web server on 127.0.0.1. Source this file; HOME and the XDG folders must
# point at a private place (tests/run-isolated does that).

# A free TCP port on 127.0.0.1.
corvello_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Writes preferences that start the server on the port as soon as the
# welcome window closes. Extra plist entries may follow as text.
corvello_write_preferences() {
  local port=$1 extra=${2:-}
  mkdir -p "${XDG_CONFIG_HOME:?}"
  cat >"$XDG_CONFIG_HOME/com.Selvarin.Tessary.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>HTTPPortNumber</key>
	<string>$port</string>
	<key>autoStartServer</key>
	<true/>
$extra
</dict>
</plist>
PLIST
}

# One start that only creates the application database and is then ended
# (for checks that want the database in place before the real start).
corvello_create_database() {
  local corvello=$1 db="${XDG_DATA_HOME:?}/Corvello/Halvore.vxFU" pid
  [ -f "$db" ] && return 0
  CORVELLO_INTERFACES=lo "$corvello" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do
    [ -f "$db" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  sleep 1
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -f "$db" ]
}

# Starts the program (its output goes to the file) and waits until the web
# server answers on the port. Sets CORVELLO_PID.
corvello_start() {
  local corvello=$1 port=$2 out=$3
  CORVELLO_INTERFACES=lo "$corvello" >"$out" 2>&1 &
  CORVELLO_PID=$!
  for _ in $(seq 1 300); do
    curl -s -o /dev/null "http://127.0.0.1:$port/qel?op=about" && return 0
    kill -0 "$CORVELLO_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "the web server did not answer on port $port:" >&2
  cat "$out" >&2
  return 1
}

corvello_stop() {
  [ -n "${CORVELLO_PID:-}" ] || return 0
  kill "$CORVELLO_PID" 2>/dev/null || true
  wait "$CORVELLO_PID" 2>/dev/null || true
  CORVELLO_PID=
}

fail() { echo "FAIL: $*" >&2; exit 1; }

# A check's scratch folder ($work) and its end: the program stops, a stand-in
# server too when the check started one, and the folder goes.
corvello_check_begin() {
  work=$(mktemp -d)
  trap corvello_check_end EXIT
}

corvello_check_end() {
  corvello_stop
  if declare -F standin_stop >/dev/null; then standin_stop; fi
  rm -rf "$work"
}
