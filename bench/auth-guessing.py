"""Password guessing from many loopback addresses, for bench/auth-guessing.

Usage: auth-guessing.py PORT PASSWORD [SECONDS] [ADDRESSES]

The web server on 127.0.0.1:PORT asks for a password. The owner's browser
has logged in from 127.0.0.1 before the attack. Then ADDRESSES attackers
(default 200), each from its own address 127.0.1.x, send wrong guesses one
after another for SECONDS (default 60), each as soon as its last one was
answered. Meanwhile the owner asks for a page with the right password every
2 s, and once a newcomer (127.0.2.1) logs in with the right password.

Prints the wrong guesses answered, and per second once the slow-down had
started (after the first few free ones); the owner's slowest answer and the
newcomer's wait. Exits 1 when the wrong guesses exceed one a second (one
extra allowed for the turn at the start) or the owner waits 1 s or more.
"""
import base64
import socket
import sys
import threading
import time

port, password = int(sys.argv[1]), sys.argv[2]
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 60.0
addresses = int(sys.argv[4]) if len(sys.argv) > 4 else 200
FREE_OVERALL = 10  # wrong guesses over all addresses before the spacing


def ask(source, secret, timeout=40.0):
    """One request with the password from the source address; its status,
    or None when the connection ended without a reply."""
    auth = base64.b64encode(f"user:{secret}".encode()).decode()
    request = (f"GET /qel?op=about HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
               f"Authorization: Basic {auth}\r\nConnection: close\r\n\r\n").encode()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=timeout,
                                      source_address=(source, 0)) as s:
            s.sendall(request)
            head = b""
            while b"\r\n" not in head:
                chunk = s.recv(4096)
                if not chunk:
                    return None
                head += chunk
            return int(head.split(b" ", 2)[1])
    except (OSError, ValueError, IndexError):
        return None


def main():
    if ask("127.0.0.1", password) != 200:
        print("the owner's first login failed")
        return 1

    lock = threading.Lock()
    wrong = []  # times the wrong guesses were answered
    end = time.monotonic() + seconds
    start = time.monotonic()

    def attacker(n):
        source = f"127.0.1.{n + 1}" if n < 254 else f"127.0.{3 + n // 254}.{n % 254 + 1}"
        guess = 0
        while time.monotonic() < end:
            guess += 1
            status = ask(source, f"wrong-{n}-{guess}", timeout=max(1.0, end - time.monotonic() + 20))
            if status == 401:
                with lock:
                    wrong.append(time.monotonic() - start)
            elif status is None:
                time.sleep(0.05)

    owner_waits = []

    def owner():
        while time.monotonic() < end - 2:
            t = time.monotonic()
            status = ask("127.0.0.1", password)
            owner_waits.append((time.monotonic() - t, status))
            time.sleep(2)

    newcomer = {}

    def newcomer_login():
        time.sleep(seconds / 2)
        t = time.monotonic()
        newcomer["status"] = ask("127.0.2.1", password, timeout=seconds)
        newcomer["wait"] = time.monotonic() - t

    threads = [threading.Thread(target=attacker, args=(n,), daemon=True) for n in range(addresses)]
    threads += [threading.Thread(target=owner, daemon=True), threading.Thread(target=newcomer_login, daemon=True)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(seconds + 60)

    wrong.sort()
    # Only guesses answered within the attack count; the slow-down starts
    # with the spaced turns.
    within = [t for t in wrong if t <= seconds]
    spaced = within[FREE_OVERALL:]
    span = seconds - spaced[0] if spaced else 0.0
    rate = (len(spaced) - 1) / span if span > 0 else 0.0
    worst_owner = max((w for w, _ in owner_waits), default=0.0)
    owner_ok = all(s == 200 for _, s in owner_waits) and owner_waits
    print(f"{addresses} addresses, {seconds:.0f} s: {len(within)} wrong guesses answered")
    print(f"  once slowed down (from {spaced[0] if spaced else 0:.1f} s): {len(spaced)} in {span:.1f} s, "
          f"{rate:.2f} a second (goal: at most 1)")
    print(f"  owner (logged in before): {len(owner_waits)} requests, slowest {worst_owner:.3f} s, "
          f"{'all 200' if owner_ok else 'NOT all 200'} (goal: under 1 s)")
    print(f"  newcomer with the right password: status {newcomer.get('status')}, "
          f"waited {newcomer.get('wait', 0):.1f} s")
    ok = rate <= 1.0 + 1.0 / max(span, 1.0) and owner_ok and worst_owner < 1.0
    return 0 if ok else 1


sys.exit(main())
