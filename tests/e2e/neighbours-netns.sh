#!/usr/bin/env bash
# Two copies of the program, each on a machine of its own (two network
# namespaces joined by a veth pair): each one's friends page lists the other
# soon after both servers run, and drops it after the other quits. An
# announcement whose address is not its sender's is ignored. Needs root and
# "ip netns"; nothing leaves the two namespaces this test makes.
set -euo pipefail
corvello=$1
. "$(dirname "$0")/lib/corvello-server.sh"
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: network namespaces need root"
  exit 77
fi
if ! command -v ip >/dev/null || ! command -v curl >/dev/null || ! ip netns list >/dev/null 2>&1; then
  echo "SKIP: ip netns or curl is not available"
  exit 77
fi

tag=$$
nsA=corvello-a-$tag nsB=corvello-b-$tag
ifA=cva$tag ifB=cvb$tag
addrA=10.231.0.1 addrB=10.231.0.2
port=18080
scratch=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  ip netns del "$nsA" 2>/dev/null || true
  ip netns del "$nsB" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $1" >&2
  for f in "$scratch"/*.out; do echo "--- $f" >&2; cat "$f" >&2; done
  exit 1
}

ip netns add "$nsA"
ip netns add "$nsB"
ip link add "$ifA" netns "$nsA" type veth peer name "$ifB" netns "$nsB"
ip -n "$nsA" addr add "$addrA/24" dev "$ifA"
ip -n "$nsB" addr add "$addrB/24" dev "$ifB"
for ns in "$nsA" "$nsB"; do ip -n "$ns" link set lo up; done
ip -n "$nsA" link set "$ifA" up
ip -n "$nsB" link set "$ifB" up

# One copy in a namespace, with a home of its own; the welcome window
# switches its server on when its countdown ends.
start() { # ns interface name
  local home=$scratch/$3
  mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime"
  chmod 700 "$home/runtime"
  (
    export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
      XDG_RUNTIME_DIR=$home/runtime
    corvello_write_preferences "$port" "	<key>serverName</key>
	<string>$3</string>"
    ip netns exec "$1" bash -c "$(declare -f corvello_create_database); corvello_create_database '$corvello'"
    CORVELLO_INTERFACES=$2 exec ip netns exec "$1" "$corvello" >"$scratch/$3.out" 2>&1
  ) &
  pids+=($!)
}

friends() { # ns address
  ip netns exec "$1" curl -s --max-time 5 "http://$2:$port/qel?op=friends" || true
}

# Waits up to $1 seconds for the command to succeed.
within() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}
lists() { friends "$1" "$2" | grep -q "http://$3:$port/qel?op=search"; }
serves() { ip netns exec "$1" curl -s --max-time 2 -o /dev/null "http://$2:$port/qel?op=about"; }

start "$nsA" "$ifA" Alpha
start "$nsB" "$ifB" Beta
within 60 serves "$nsA" "$addrA" || fail "Alpha's server did not start"
within 60 serves "$nsB" "$addrB" || fail "Beta's server did not start"

within 5 lists "$nsA" "$addrA" "$addrB" || fail "Alpha does not list Beta"
within 5 lists "$nsB" "$addrB" "$addrA" || fail "Beta does not list Alpha"
friends "$nsA" "$addrA" | grep -q "<b>Beta</b>" || fail "Alpha does not show Beta's name"
if friends "$nsA" "$addrA" | grep -q "http://$addrA:"; then fail "Alpha lists itself"; fi

# Forged announcements from Beta's machine, for a server at another address,
# while Alpha's friends page is read again and again (Beta's own
# announcements would mend a forged entry within a second).
forge=$scratch/forge.py
cat >"$forge" <<'PY'
import hashlib, socket, struct, sys, time
group_name = b"Tessary"
digest = hashlib.md5(group_name).digest()
group = "239.255.%d.%d" % (254 if digest[0] == 255 else digest[0], digest[1])
text = "http://10.231.0.99:18080/qel?op===!==Forged".encode()
datagram = (b"CVAD" + struct.pack(">BBiQB", 1, 5, 200, 0x5eed, len(group_name)) + group_name
            + struct.pack(">H", len(text)) + text)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(sys.argv[1]))
s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
for _ in range(30):
    s.sendto(datagram, (group, 9090))
    time.sleep(0.05)
PY
ip netns exec "$nsB" /usr/bin/python3 "$forge" "$addrB" &
forger=$!
for _ in $(seq 1 15); do
  if friends "$nsA" "$addrA" | grep -q "Forged\|10.231.0.99"; then fail "Alpha took a forged announcement"; fi
  sleep 0.1
done
wait "$forger"
lists "$nsA" "$addrA" "$addrB" || fail "Alpha lost Beta after the forged announcement"

# Beta quits.
kill "${pids[1]}"
wait "${pids[1]}" 2>/dev/null || true
within 10 eval '! lists "$nsA" "$addrA" "$addrB"' || fail "Alpha still lists Beta after it quit"
echo "neighbours found and dropped"
