"""Loads of the web server that once hurt it, for bench/http-stress.

Usage: http-load.py PID PORT [CHECK...]

PID is the running corvello (its memory is read from /proc), PORT its web
port on 127.0.0.1. Runs the checks named (forms, burst, pipeline, slow,
unread and charts when none is), prints one line per check and exits 1 when
a goal is missed:
  forms      200 connections at once each post a 1 MiB form (once with
             100,000 parameters, which is refused, once with 1,000 of about
             1 KiB): the server stays under 300 MB and is back within 20 MB
             of its base after the connections close;
  burst      2,000 clients connect at once: every one gets a reply;
  pipeline   1,000 requests pipelined on one connection: every reply up to
             the keep-alive limit (199) arrives, then an orderly close.
  idle       400 connections each make one request and then stay open
             and idle: prints the server's memory before and with them
             (KiB) and how many were open; no goal of its own.
  slow       420 clients from 127.0.0.2 each send one byte of a request
             header every 2 s and connect again whenever they are cut off,
             for 20 s (past the 15 s header time-out); meanwhile a visitor
             from 127.0.0.1 asks for the welcome page every 0.25 s on a new
             connection: every visit is answered within 1 s.
  unread     60 clients ask for the vCard of the book's first person (the
             benchmark's book holds one of 29 MB) and never read: the
             server stays under 400 MB.
  charts     the chart service (127.0.0.1:$BENCH_CHART_PORT, which the
             server's chartServiceURL names) accepts and never answers; 420
             clients ask for the stock pages of 16 symbols, each again on a
             new connection once answered or cut off, for 25 s (past the
             10 s fetch time-out); meanwhile a visitor asks for the welcome
             page every 0.25 s on a new connection: every visit is answered
             within 1 s.
"""
import asyncio
import os
import re
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import process_memory  # noqa: E402

MIB = 1024 * 1024
pid, port = int(sys.argv[1]), int(sys.argv[2])


def rss_kib():
    return process_memory.rss_kib(pid)


def rss_mb():
    return process_memory.rss_mb(pid)


def Sampler():
    """Samples the server's memory every 20 ms while a load runs."""
    return process_memory.Sampler(pid)


def form(parameters):
    head = b"op=about"
    rest = MIB - len(head)
    each = rest // (parameters - 1)
    parts = [head]
    for i in range(1, parameters):
        name = b"&p%d=" % i
        parts.append(name + b"x" * max(0, each - len(name)))
    body = b"".join(parts)
    return body + b"x" * (MIB - len(body))


async def post(body):
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    writer.write(b"POST /qel HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                 b"Content-Type: application/x-www-form-urlencoded\r\n"
                 b"Content-Length: %d\r\n\r\n" % len(body) + body)
    try:
        await writer.drain()
    except ConnectionError:
        pass
    reply = await reader.read()
    writer.close()
    return reply.split(b" ", 2)[1] if reply.startswith(b"HTTP/1.1 ") else b"none"


async def get(path):
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    writer.write(b"GET " + path + b" HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    await writer.drain()
    reply = await reader.read()
    writer.close()
    return reply


def forms(parameters, base):
    body = form(parameters)
    sampler = Sampler()

    async def run():
        return await asyncio.gather(*(post(body) for _ in range(200)))

    statuses = asyncio.run(run())
    peak = sampler.stop()
    # Memory freed after a load is given back a moment later.
    after = rss_mb()
    for _ in range(50):
        if after - base < 20:
            break
        time.sleep(0.1)
        after = rss_mb()
    counts = {s.decode(): statuses.count(s) for s in set(statuses)}
    ok = peak < 300 and after - base < 20
    print(f"forms      {parameters:>6} parameters: replies {counts}, peak {peak:.0f} MB, "
          f"after {after:.0f} MB (base {base:.0f} MB) {'ok' if ok else 'MISSED'}")
    return ok


def burst():
    async def run():
        return await asyncio.gather(*(get(b"/qel?op=script") for _ in range(2000)), return_exceptions=True)

    start = time.monotonic()
    replies = asyncio.run(run())
    took = time.monotonic() - start
    good = sum(1 for r in replies if isinstance(r, bytes) and r.startswith(b"HTTP/1.1 200 OK")
               and r.endswith(b"<!-- NO FOUND -->"))
    ok = good == len(replies)
    print(f"burst      2000 clients: {good} replies in {took:.1f} s {'ok' if ok else 'MISSED'}")
    return ok


def pipeline():
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"GET /qel?op=script HTTP/1.1\r\nHost: x\r\n\r\n" * 1000)
    time.sleep(0.5)  # the server answers and closes before anything is read
    received = b""
    clean = True
    while True:
        try:
            chunk = s.recv(65536)
        except ConnectionResetError:
            clean = False
            break
        if not chunk:
            break
        received += chunk
    s.close()
    replies = received.count(b"HTTP/1.1 200 OK")
    ok = clean and replies == 199
    print(f"pipeline   1000 requests: {replies} replies, {'orderly close' if clean else 'reset'} "
          f"{'ok' if ok else 'MISSED'}")
    return ok


async def one_request_then_idle():
    """A connection that made one keep-alive request and waits, open."""
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    writer.write(b"GET /qel?op=welcome HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n")
    await writer.drain()
    head = await reader.readuntil(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":", 1)[1])
    await reader.readexactly(length)
    return writer


def idle():
    count = 400

    async def run():
        base = rss_kib()
        writers = await asyncio.gather(*(one_request_then_idle() for _ in range(count)), return_exceptions=True)
        open_ones = [w for w in writers if not isinstance(w, BaseException)]
        # well inside the 5 s the server keeps an idle connection
        await asyncio.sleep(1)
        after = rss_kib()
        for w in open_ones:
            w.close()
        return base, after, len(open_ones)

    base, after, open_count = asyncio.run(run())
    print(f"{base} {after} {open_count}")
    return True


async def slow_client(stop_at, cut):
    """Keeps one connection sending an endless header, one byte every 2 s."""
    header = b"GET /qel?op=welcome HTTP/1.1\r\nX-Slow: " + b"a" * 100000
    while time.monotonic() < stop_at:
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=("127.0.0.2", 0))
        except OSError:
            await asyncio.sleep(0.05)
            continue
        try:
            for i in range(len(header)):
                writer.write(header[i:i + 1])
                await writer.drain()
                # The server's answer to being cut off is the end of input.
                try:
                    if await asyncio.wait_for(reader.read(1), 2) == b"":
                        break
                except asyncio.TimeoutError:
                    pass
                if time.monotonic() >= stop_at:
                    break
        except (ConnectionError, OSError):
            pass
        cut[0] += 1
        writer.close()


async def visit():
    start = time.monotonic()
    try:
        reply = await asyncio.wait_for(get(b"/qel?op=welcome"), 20)
    except (asyncio.TimeoutError, ConnectionError, OSError):
        reply = b""
    return time.monotonic() - start, reply.startswith(b"HTTP/1.1 200 OK")


def slow():
    duration = 20

    async def run():
        stop_at = time.monotonic() + duration
        cut = [0]
        attackers = [asyncio.create_task(slow_client(stop_at, cut)) for _ in range(420)]
        await asyncio.sleep(3)  # the pool fills first
        visits = []
        while time.monotonic() < stop_at:
            visits.append(await visit())
            await asyncio.sleep(0.25)
        await asyncio.gather(*attackers, return_exceptions=True)
        return visits, cut[0]

    visits, cut = asyncio.run(run())
    worst = max(t for t, _ in visits)
    answered = sum(1 for _, ok in visits if ok)
    ok = answered == len(visits) and worst <= 1.0
    print(f"slow       420 reconnecting slow clients: {answered}/{len(visits)} visits answered, "
          f"slowest {worst * 1000:.0f} ms, {cut} slow connections cut {'ok' if ok else 'MISSED'}")
    return ok


async def stock_client(symbol, stop_at, statuses):
    """Asks for one stock page again and again, each time on a new connection."""
    request = b"GET /qel?op=stock&id=" + symbol + b" HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
    while time.monotonic() < stop_at:
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port)
        except OSError:
            await asyncio.sleep(0.05)
            continue
        try:
            writer.write(request)
            await writer.drain()
            reply = await asyncio.wait_for(reader.read(), max(0.1, stop_at - time.monotonic()))
            status = reply.split(b" ", 2)[1].decode() if reply.startswith(b"HTTP/1.1 ") else "cut"
        except asyncio.TimeoutError:
            status = "waiting at the end"
        except (ConnectionError, OSError):
            status = "cut"
        statuses[status] = statuses.get(status, 0) + 1
        writer.close()
        await asyncio.sleep(0.1)


def charts():
    duration = 25
    chart_port = int(os.environ.get("BENCH_CHART_PORT", "0"))
    if not chart_port:
        print("charts     no BENCH_CHART_PORT for the silent chart service MISSED")
        return False

    async def run():
        held = []

        async def hold(reader, writer):
            held.append(writer)
            await reader.read()  # until the server gives up the fetch
            writer.close()

        service = await asyncio.start_server(hold, "127.0.0.1", chart_port)
        stop_at = time.monotonic() + duration
        statuses = {}
        clients = [asyncio.create_task(stock_client(b"S%d" % (i % 16), stop_at, statuses)) for i in range(420)]
        await asyncio.sleep(3)  # the pool fills first
        visits = []
        while time.monotonic() < stop_at:
            visits.append(await visit())
            await asyncio.sleep(0.25)
        await asyncio.gather(*clients, return_exceptions=True)
        service.close()
        return visits, statuses, len(held)

    visits, statuses, fetches = asyncio.run(run())
    worst = max(t for t, _ in visits)
    answered = sum(1 for _, ok in visits if ok)
    ok = answered == len(visits) and worst <= 1.0
    print(f"charts     420 stock clients, silent chart service: {answered}/{len(visits)} visits answered, "
          f"slowest {worst * 1000:.0f} ms; stock replies {dict(sorted(statuses.items()))}, "
          f"{fetches} fetches {'ok' if ok else 'MISSED'}")
    return ok


def unread():
    count = 60
    listing = asyncio.run(get(b"/qel?op=persons"))
    found = re.search(rb"personID=([0-9A-F-]+)", listing)
    if not found:
        print("unread     the persons page links no person MISSED")
        return False
    path = b"/card.vcf?op=person&personID=" + found.group(1) + b"&asVCard=1"
    whole = asyncio.run(get(path))
    size = len(whole) - whole.find(b"\r\n\r\n") - 4
    base = rss_mb()
    sampler = Sampler()
    clients = []
    for _ in range(count):
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.connect(("127.0.0.1", port))
        s.sendall(b"GET " + path + b" HTTP/1.1\r\nHost: x\r\n\r\n")
        clients.append(s)
    time.sleep(3)  # every reply written, none read
    peak = sampler.stop()
    for s in clients:
        s.close()
    ok = peak < 400 and size > 0
    print(f"unread     {count} clients not reading a {size / MIB:.1f} MiB reply: peak {peak:.0f} MB "
          f"(base {base:.0f} MB) {'ok' if ok else 'MISSED'}")
    return ok


checks = {"forms": lambda base: all([forms(100000, base), forms(1000, base)]), "burst": lambda base: burst(),
          "pipeline": lambda base: pipeline(), "idle": lambda base: idle(), "slow": lambda base: slow(),
          "unread": lambda base: unread(), "charts": lambda base: charts()}
chosen = sys.argv[3:] or ["forms", "burst", "pipeline", "slow", "unread", "charts"]
time.sleep(1)
base = rss_mb()
results = [checks[name](base) for name in chosen]
sys.exit(0 if all(results) else 1)
