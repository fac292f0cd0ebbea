"""Password guessing against a protected site, for bench/auth-guessing.

Usage: auth-guessing.py PORT PASSWORD [SECONDS] [ADDRESSES] [CASE]

The web server on 127.0.0.1:PORT asks for a password. The owner's browser
has logged in from 127.0.0.1 before the attack. CASE is one of:

addresses (the default): ADDRESSES attackers (default 200), each from its
own address 127.0.1.x, send wrong guesses one after another for SECONDS
(default 60), each as soon as its last one was answered. Meanwhile the owner
asks for a page with the right password every 2 s, and once a newcomer
(127.0.2.1) logs in with the right password. Prints the wrong guesses
answered, and per second once the slow-down had started (after the first
few free ones); the owner's slowest answer and the newcomer's wait. Exits 1
when the wrong guesses exceed one a second (one extra allowed for the turn
at the start) or the owner waits 1 s or more.

shared: the owner's address is shared (a home or an office behind one
address): 20 attackers at 127.0.0.1 itself send wrong guesses the same way
for SECONDS while the owner asks for a page every 2 s. Prints the wrong
guesses answered beside what one address guessing alone gets checked in
that time, and the owner's slowest answer. Exits 1 when the attackers get
more checks than one address alone, or the owner waits 1 s or more (or gets
no answer within 30 s).
"""
import base64
import socket
import sys
import threading
import time

port, password = int(sys.argv[1]), sys.argv[2]
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 60.0
addresses = int(sys.argv[4]) if len(sys.argv) > 4 else 200
case = sys.argv[5] if len(sys.argv) > 5 else "addresses"
FREE_OVERALL = 10  # wrong guesses over all addresses before the spacing
FREE_PER_ADDRESS, FIRST_WAIT, LONGEST_WAIT = 5, 1.0, 16.0
SHARED_GUESSERS = 20
OWNER_PATIENCE = 30.0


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


def guessing(source, label, end, lock, wrong, start):
    """Wrong guesses from the source, each sent once the last is answered,
    until the end; the times they were answered go into wrong."""
    guess = 0
    while time.monotonic() < end:
        guess += 1
        status = ask(source, f"wrong-{label}-{guess}", timeout=max(1.0, end - time.monotonic() + 20))
        if status == 401:
            with lock:
                wrong.append(time.monotonic() - start)
        elif status is None:
            time.sleep(0.05)


def owner_visits(end, waits):
    """The owner's page with the right password from 127.0.0.1 every 2 s:
    how long each took and its status (None: no answer in time)."""
    while time.monotonic() < end - 2:
        t = time.monotonic()
        status = ask("127.0.0.1", password, timeout=OWNER_PATIENCE)
        waits.append((time.monotonic() - t, status))
        time.sleep(2)


def owner_summary(waits):
    worst = max((w for w, _ in waits), default=0.0)
    answered = sum(1 for _, s in waits if s == 200)
    ok = bool(waits) and answered == len(waits) and worst < 1.0
    slowest = f"slowest {worst:.3f} s" if answered == len(waits) else \
        f"{len(waits) - answered} not answered within {OWNER_PATIENCE:.0f} s"
    return ok, f"{len(waits)} requests, {answered} answered 200, {slowest} (goal: all under 1 s)"


def lone_address_checks(span):
    """The wrong guesses one address alone gets checked in span seconds when
    it sends each as soon as it may: the free ones, then one after each
    wait, the wait doubling."""
    checks, t, wait = FREE_PER_ADDRESS, 0.0, FIRST_WAIT
    while t + wait <= span:
        t += wait
        checks += 1
        wait = min(wait * 2, LONGEST_WAIT)
    return checks


def run(workers):
    threads = [threading.Thread(target=w, daemon=True) for w in workers]
    for t in threads:
        t.start()
    for t in threads:
        t.join(seconds + 60)


def many_addresses():
    lock = threading.Lock()
    wrong = []  # times the wrong guesses were answered
    end = time.monotonic() + seconds
    start = time.monotonic()

    def attacker(n):
        source = f"127.0.1.{n + 1}" if n < 254 else f"127.0.{3 + n // 254}.{n % 254 + 1}"
        guessing(source, str(n), end, lock, wrong, start)

    owner_waits = []
    newcomer = {}

    def newcomer_login():
        time.sleep(seconds / 2)
        t = time.monotonic()
        newcomer["status"] = ask("127.0.2.1", password, timeout=seconds)
        newcomer["wait"] = time.monotonic() - t

    run([lambda n=n: attacker(n) for n in range(addresses)]
        + [lambda: owner_visits(end, owner_waits), newcomer_login])

    wrong.sort()
    # Only guesses answered within the attack count; the slow-down starts
    # with the spaced turns.
    within = [t for t in wrong if t <= seconds]
    spaced = within[FREE_OVERALL:]
    span = seconds - spaced[0] if spaced else 0.0
    rate = (len(spaced) - 1) / span if span > 0 else 0.0
    owner_ok, owner_line = owner_summary(owner_waits)
    print(f"{addresses} addresses, {seconds:.0f} s: {len(within)} wrong guesses answered")
    print(f"  once slowed down (from {spaced[0] if spaced else 0:.1f} s): {len(spaced)} in {span:.1f} s, "
          f"{rate:.2f} a second (goal: at most 1)")
    print(f"  owner (logged in before): {owner_line}")
    print(f"  newcomer with the right password: status {newcomer.get('status')}, "
          f"waited {newcomer.get('wait', 0):.1f} s")
    return rate <= 1.0 + 1.0 / max(span, 1.0) and owner_ok


def shared_address():
    lock = threading.Lock()
    wrong = []
    end = time.monotonic() + seconds
    start = time.monotonic()
    owner_waits = []
    run([lambda n=n: guessing("127.0.0.1", f"shared-{n}", end, lock, wrong, start)
         for n in range(SHARED_GUESSERS)] + [lambda: owner_visits(end, owner_waits)])
    within = sum(1 for t in wrong if t <= seconds)
    alone = lone_address_checks(seconds)
    owner_ok, owner_line = owner_summary(owner_waits)
    print(f"{SHARED_GUESSERS} connections guessing from the owner's address, {seconds:.0f} s: "
          f"{within} wrong guesses answered (one address alone: {alone})")
    print(f"  owner (logged in before, same address): {owner_line}")
    return within <= alone and owner_ok


def main():
    if ask("127.0.0.1", password) != 200:
        print("the owner's first login failed")
        return 1
    return 0 if (shared_address() if case == "shared" else many_addresses()) else 1


sys.exit(main())
