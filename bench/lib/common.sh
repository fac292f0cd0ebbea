# Shell helpers the benchmarks share. Source this file from a benchmark in
# bench/; it sets `top` to the project's folder.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../../tests/e2e/lib/corvello-server.sh
. "$top/tests/e2e/lib/corvello-server.sh"

# A new scratch folder (printed) that holds a private home: HOME and the XDG
# folders point into it, windows draw offscreen and the program sees only
# loopback. The caller removes it.
bench_private_home() {
  local scratch
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/corvello-bench.XXXXXX")
  mkdir -p "$scratch"/{home,config,data,cache,state,runtime}
  chmod 700 "$scratch/runtime"
  echo "$scratch"
}

# Points the environment at the private home made by bench_private_home.
bench_use_home() {
  local scratch=$1
  export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
  export XDG_CACHE_HOME=$scratch/cache XDG_STATE_HOME=$scratch/state XDG_RUNTIME_DIR=$scratch/runtime
  export XDG_DATA_DIRS=$scratch/data-dirs XDG_CONFIG_DIRS=$scratch/config-dirs
  export QT_QPA_PLATFORM=offscreen CORVELLO_INTERFACES=lo
}

# The optimised build the benchmarks measure, in build-bench/ (or
# $CORVELLO_BENCH_BUILD_DIR); builds the given targets. Prints the folder.
bench_build() {
  local build=${CORVELLO_BENCH_BUILD_DIR:-$top/build-bench}
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVELLO_BENCH=ON >/dev/null
  fi
  cmake --build "$build" ${BENCH_JOBS:+-j "$BENCH_JOBS"} --target "$@" >/dev/null
  echo "$build"
}

# Starts nginx from Debian on 127.0.0.1:PORT serving the files of ROOT, with
# WORKERS workers (default 1) and the web server's keep-alive limits (5 s
# idle, 199 requests a connection); /trivial answers a fixed 1 KB page from
# the configuration. Its configuration and logs go to DIR. Sets NGINX_PID.
bench_nginx_start() {
  local dir=$1 root=$2 port=$3 workers=${4:-1}
  local trivial
  trivial=$(printf '%01024d' 0 | tr 0 x)
  mkdir -p "$dir"
  # nginx workers run as another user: they must reach the files.
  chmod 755 "$root"
  local d=$root
  while [ "$d" != / ] && [ "$d" != "${TMPDIR:-/tmp}" ]; do
    d=$(dirname "$d")
    chmod o+x "$d" 2>/dev/null || true
  done
  chmod 644 "$root"/*
  cat >"$dir/nginx.conf" <<CONF
worker_processes $workers;
daemon off;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_timeout 5s;
  keepalive_requests 199;
  types { text/html html; text/vcard vcf; }
  default_type text/html;
  client_body_temp_path $dir/body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  server {
    listen 127.0.0.1:$port;
    root $root;
    location = /trivial { return 200 "$trivial"; }
  }
}
CONF
  nginx -p "$dir" -c "$dir/nginx.conf" &
  NGINX_PID=$!
  for _ in $(seq 1 100); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && return 0
    sleep 0.1
  done
  echo "nginx did not answer on port $port:" >&2
  cat "$dir/error.log" >&2
  return 1
}

bench_nginx_stop() {
  [ -n "${NGINX_PID:-}" ] || return 0
  kill "$NGINX_PID" 2>/dev/null || true
  wait "$NGINX_PID" 2>/dev/null || true
  NGINX_PID=
}

# A free port that differs from the ones given.
bench_free_port_besides() {
  local port
  port=$(corvello_free_port)
  while [[ " $* " == *" $port "* ]]; do port=$(corvello_free_port); done
  echo "$port"
}

# One wrk run of SECONDS against URL with CONNECTIONS; KEEPALIVE yes sends
# "Connection: keep-alive", no sends no Connection header (HTTP/1.1's
# persistent default). With PATHS (a file, one path a line) the requests ask
# those paths in turn (bench/rotate.lua). Prints "req/s p50 p90 p99 non-2xx
# errors" (latencies in ms).
bench_wrk() {
  local url=$1 connections=$2 seconds=$3 keepalive=$4 paths=${5:-} threads=1
  [ "$connections" -gt 1 ] && threads=2
  local header=() script=()
  [ "$keepalive" = yes ] && header=(-H 'Connection: keep-alive')
  [ -n "$paths" ] && script=(-s "$top/bench/rotate.lua")
  wrk -t "$threads" -c "$connections" -d "${seconds}s" --latency "${header[@]}" "${script[@]}" "$url" ${paths:+-- "$paths"} |
    awk '
      function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
      /^ +50%/ { p50 = ms($2) } /^ +90%/ { p90 = ms($2) } /^ +99%/ { p99 = ms($2) }
      /^Requests\/sec/ { rps = $2 }
      /Non-2xx/ { bad = $NF }
      /Socket errors/ { gsub(/,/, ""); errors = $4 + $6 + $8 + $10 }
      END { printf "%.0f %.3f %.3f %.3f %d %d\n", rps, p50, p90, p99, bad, errors }'
}
