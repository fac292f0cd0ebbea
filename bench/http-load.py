"""Loads of the web server that once hurt it, for bench/http-stress.

Usage: http-load.py PID PORT [CHECK...]

PID is the running corvello (its memory is read from /proc), PORT its web
port on 127.0.0.1. Runs the checks named (forms, burst, pipeline, slow,
unread and charts when none is), prints one line per check and exits 1 when
a goal is missed. The book is a single card of 29 MB for "unread" and
generated contacts with companies (20,000 in bench/http-stress) for "junk"
and "stock":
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
  idlefull   a visitor asks for the welcome page on a new connection, 10
             times alone, then once in each of 5 rounds beside 420 clients
             that asked a page and keep their connections open (reading
             nothing more, never closing), and in 5 rounds beside 450 that
             asked a page and never read its reply (each round: the
             clients connect, the visitor comes 0.5 s after the pool has
             filled, then all close): its median beside them is within
             10 ms of its median alone and its slowest under 250 ms.
  guessing   (password protection on, the password in $BENCH_PASSWORD)
             the owner logs in from 127.0.0.1; 420 connections from
             127.0.0.2 each send a wrong password again and again
             (connecting again when cut off) for 25 s, after 40 such
             connections for 12 s (the pool not full); meanwhile, every
             0.25 s, a visitor from 127.0.0.3 asks for the welcome page
             (without a password: the site asks for one, 401) and the owner
             asks for it with the right password (200), each on a new
             connection: beside the 420 every visit is answered within 1 s.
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
  endless    the chart service (127.0.0.1:$BENCH_CHART_PORT) answers every
             chart with "Content-Length: 2000000000" and sends as fast as
             its sockets take; 8, then 60 stock clients ask at once for the
             stock pages of distinct symbols (with the 8, a ninth symbol just
             after them), while a visitor asks for a kept letter page every
             0.1 s on a new connection: the server's peak memory (VmHWM)
             stays within 64 MB of its memory before, every stock page is
             answered (502 or 503) within 11 s (the fetch time-out is 10 s),
             the ninth symbol and every visit within 1 s.
  chunks     the chart service (127.0.0.1:$BENCH_CHART_PORT) answers every
             chart with a chunked body of one byte a chunk, sent without end
             as fast as its sockets take; three rounds of 8 stock clients
             ask at once for the stock pages of new symbols, each round once
             the one before is answered, while one visitor asks for the
             about page and another for a kept letter page, each every 0.1 s
             on a new connection: the server's peak memory (VmHWM) stays
             within 64 MB of its memory before, every stock page is answered
             (502, 503 or 504) within 11 s (the fetch time-out is 10 s), every
             visit within 1 s, no more than 8 connections to the service are
             open at once and none 1 s after a round's answers.
  junk       32 clients from 127.0.0.3 ask for the companies page, each
             time with an extra parameter of random name and value and
             "style" and "fontSize" cookies of random values, for 12 s; a
             visitor from 127.0.0.1 asks for a letter page it asked once
             before, every 20 ms on a new connection, alone for 3 s and
             then from 2 s into the attack on: under attack its median stays
             within 10 times its median alone (at least 20 ms) and its
             slowest under 250 ms.
  stock      wrk loads the kept persons pages of the letters A to Z in
             turn with 32 connections for 8 s,
             once alone and once while a visitor asks for the stock page
             250 times a second on one connection (the chart service a
             stand-in on 127.0.0.1, named by the settings): the rate with
             the visitor stays within 20% of the rate without.
  slowreader on the book of 20,000 contacts, a reader on a slow link (a
             receive buffer of 4 KiB) asks for a letter page of about 240 KB
             on a kept-alive connection and reads nothing; 399 kept-alive
             clients fill the pool (400) and 20 newcomers from 127.0.0.2
             ask for the welcome page; then the reader asks for the about
             page on its connection and reads all: it gets the whole letter
             page (no reset) and then the about page, and every newcomer
             is answered within 1 s.
  slowcrowd  on the book of 20,000 contacts, 400 readers on slow links from
             127.0.0.1 (each a receive buffer of 4 KiB) fill the pool (400):
             each asks for the letter page of slowreader (made once before)
             on a kept-alive connection, takes 2 to 4 KiB of it every 4 to
             5 s (steady progress, within the request time-out), asks again
             once it has the whole reply and connects again when cut off
             before; meanwhile a visitor from 127.0.0.2 asks for the welcome
             page on a new connection once a second for 45 s, each with a
             limit of 20 s: every visit is answered, the slowest within 1 s.
             Prints the crowd's connections taken back by the server (closed
             or reset before their whole reply: seen by their readers, or,
             as a slow reader sees the end only once the system's send
             queue is empty, those the system lists as closed by the server
             after the visits) and its whole replies (during the visits, and
             when the rest is read at once after them).
  saves      on a book of one file ($BENCH_SAVES_BOOK, 20,000 contacts in
             bench/http-stress), 4 clients ask person pages on kept-alive
             connections, while a visitor opens a new connection for the
             about page and another asks the kept welcome page on its open
             connection, each every 20 ms, for 5 s: once with no save, once
             while the file is saved three times a second apart (each save
             changes a card) by writing it aside and renaming it over the
             book, and once by saving it in place. Prints each visitor's
             median and worst time and the person pages' replies; the worst
             time of both visitors while the file is saved stays under 1 s
             and no person page answers other than 200.
"""
import asyncio
import multiprocessing
import os
import random
import re
import resource
import select
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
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


async def timed_get(path, source="127.0.0.1", extra=b"", limit=20.0):
    """One GET on a new connection from the source address: (seconds, status
    or None when unanswered within the limit)."""
    start = time.monotonic()

    async def ask():
        reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=(source, 0))
        try:
            writer.write(b"GET " + path + b" HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + extra + b"\r\n")
            await writer.drain()
            return await reader.read()
        finally:
            writer.close()

    try:
        reply = await asyncio.wait_for(ask(), limit)
        status = int(reply.split(b" ", 2)[1]) if reply.startswith(b"HTTP/1.1 ") else None
    except (asyncio.TimeoutError, ConnectionError, OSError, ValueError, IndexError):
        status = None
    return time.monotonic() - start, status


def ms_summary(times):
    return f"median {statistics.median(times) * 1000:.1f} ms, slowest {max(times) * 1000:.1f} ms"


async def readable(sock):
    """Waits until the plain socket has bytes to read, reading none."""
    loop = asyncio.get_running_loop()
    ready = loop.create_future()
    loop.add_reader(sock.fileno(), lambda: ready.done() or ready.set_result(True))
    try:
        await ready
    finally:
        loop.remove_reader(sock.fileno())


def idlefull():
    """A visitor beside a pool full of idle clients."""
    page = b"/qel?op=welcome"
    request = b"GET /qel?op=welcome HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n"

    async def alone():
        times = []
        for _ in range(10):
            took, status = await timed_get(page)
            times.append(took if status == 200 else float("inf"))
            await asyncio.sleep(0.1)
        return times

    async def round_beside(count, reading):
        """count clients ask a page and stay; the visitor comes once the pool
        is full (0.5 s after 400 have their replies); its time."""
        socks = []
        for _ in range(count):
            s = socket.socket()
            s.setblocking(False)
            try:
                await asyncio.get_running_loop().sock_connect(s, ("127.0.0.1", port))
                s.sendall(request)
            except OSError:
                s.close()
                continue
            socks.append(s)
        received = 0
        waits = [asyncio.ensure_future(readable(s)) for s in socks]
        try:
            for done in asyncio.as_completed(waits, timeout=20):
                await done
                received += 1
                if received >= 400:
                    break
        except asyncio.TimeoutError:
            pass
        if reading:
            # Those that read take their replies, as a browser does, and
            # then neither read nor close again.
            for s in socks:
                try:
                    s.recv(65536)
                except OSError:
                    pass
        await asyncio.sleep(0.5)
        took, status = await timed_get(page)
        for w in waits:
            w.cancel()
        await asyncio.gather(*waits, return_exceptions=True)
        for s in socks:
            s.close()
        await asyncio.sleep(2.5)  # the pool empties before the next round
        return took if status == 200 else float("inf"), received

    async def run():
        times = {"alone": await alone()}
        for name, count, reading in (("idle", 420, True), ("unread", 450, False)):
            times[name] = []
            for _ in range(5):
                took, _ = await round_beside(count, reading)
                times[name].append(took)
        return times

    times = asyncio.run(run())
    base = statistics.median(times["alone"])
    ok = all(statistics.median(times[k]) <= base + 0.010 and max(times[k]) < 0.25 for k in ("idle", "unread"))
    print(f"idlefull   a visitor alone: {ms_summary(times['alone'])}; beside 420 idle kept-alive clients: "
          f"{ms_summary(times['idle'])}; beside 450 not reading their replies: {ms_summary(times['unread'])} "
          f"{'ok' if ok else 'MISSED'}")
    return ok


async def open_from_second_address():
    """A connection from 127.0.0.2 (another host to the server), or None
    after a short pause when the server takes none now."""
    try:
        return await asyncio.open_connection("127.0.0.1", port, local_addr=("127.0.0.2", 0))
    except OSError:
        await asyncio.sleep(0.05)
        return None


async def guesser(stop_at, wrong, counts):
    """One connection after another from 127.0.0.2, each sending wrong
    passwords one after another, the next once the last is answered."""
    request = (b"GET /qel?op=welcome HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n"
               b"Authorization: Basic " + wrong + b"\r\n\r\n")
    while time.monotonic() < stop_at:
        if (connection := await open_from_second_address()) is None:
            continue
        reader, writer = connection
        try:
            while time.monotonic() < stop_at:
                writer.write(request)
                await writer.drain()
                head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), max(0.1, stop_at - time.monotonic()))
                length = 0
                for line in head.split(b"\r\n"):
                    if line.lower().startswith(b"content-length:"):
                        length = int(line.split(b":", 1)[1])
                await reader.readexactly(length)
                counts["answered"] += 1
        except asyncio.TimeoutError:
            break
        except (asyncio.IncompleteReadError, ConnectionError, OSError):
            counts["cut"] += 1
        finally:
            writer.close()


def guessing():
    """Password guessing on 420 connections from one
    address, while a visitor and the owner ask for a page."""
    password = os.environ.get("BENCH_PASSWORD", "")
    if not password:
        print("guessing   no BENCH_PASSWORD (the site's password) MISSED")
        return False
    import base64
    right = b"Authorization: Basic " + base64.b64encode(b"owner:" + password.encode()) + b"\r\n"
    wrong = base64.b64encode(b"owner:wrong-" + password.encode())
    page = b"/qel?op=welcome"
    duration = 25

    async def visits(until, out):
        while time.monotonic() < until:
            out["visitor"].append(await timed_get(page, "127.0.0.3"))
            out["owner"].append(await timed_get(page, "127.0.0.1", right))
            await asyncio.sleep(0.25)

    async def attack(connections, seconds, counts):
        stop_at = time.monotonic() + seconds
        guessers = [asyncio.create_task(guesser(stop_at, wrong, counts)) for _ in range(connections)]
        await asyncio.sleep(3)  # the pool fills first
        seen = {"visitor": [], "owner": []}
        await visits(stop_at, seen)
        await asyncio.gather(*guessers, return_exceptions=True)
        return seen

    async def run():
        alone = {"visitor": [], "owner": []}
        # The owner logs in before the attack; both alone for 2 s.
        await visits(time.monotonic() + 2, alone)
        # 40 connections leave the pool room; 420 fill it.
        few = await attack(40, 12, {"answered": 0, "cut": 0})
        counts = {"answered": 0, "cut": 0}
        many = await attack(420, duration, counts)
        return alone, few, many, counts

    alone, few, many, counts = asyncio.run(run())
    expected = {"visitor": 401, "owner": 200}
    ok = all(status == expected[k] and t <= 1.0 for k in many for t, status in many[k]) and all(many.values())
    parts = []
    for k in ("visitor", "owner"):
        good = sum(1 for _, status in many[k] if status == expected[k])
        parts.append(f"{k} alone {ms_summary([t for t, _ in alone[k]])}, beside 40 guessing connections "
                     f"{ms_summary([t for t, _ in few[k]])}, beside 420 {good}/{len(many[k])} answered, "
                     f"{ms_summary([t for t, _ in many[k]])}")
    print(f"guessing   connections guessing from one address: {'; '.join(parts)}; the 420 had "
          f"{counts['answered']} answers, {counts['cut']} connections cut {'ok' if ok else 'MISSED'}")
    return ok


async def slow_client(stop_at, cut):
    """Keeps one connection sending an endless header, one byte every 2 s."""
    header = b"GET /qel?op=welcome HTTP/1.1\r\nX-Slow: " + b"a" * 100000
    while time.monotonic() < stop_at:
        if (connection := await open_from_second_address()) is None:
            continue
        reader, writer = connection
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


KEPT_PAGE = b"/qel?op=persons&letter=B"


def get_blocking(path):
    """One GET on a new blocking connection: (status, body length)."""
    s = socket.create_connection(("127.0.0.1", port), timeout=30)
    try:
        s.sendall(b"GET " + path + b" HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        chunks = []
        while True:
            chunk = s.recv(1 << 20)
            if not chunk:
                break
            chunks.append(chunk)
    finally:
        s.close()
    reply = b"".join(chunks)
    status = reply[9:12] if reply.startswith(b"HTTP/1.1 ") else b"none"
    return status, len(reply) - reply.find(b"\r\n\r\n") - 4


def kept_page_visits(seconds, size):
    """The visitor's latencies (s) for the kept page, one every 20 ms."""
    times, wrong = [], 0
    stop_at = time.monotonic() + seconds
    while time.monotonic() < stop_at:
        start = time.monotonic()
        try:
            status, length = get_blocking(KEPT_PAGE)
        except OSError:
            status, length = b"none", 0
        times.append(time.monotonic() - start)
        if status != b"200" or length != size:
            wrong += 1
        time.sleep(0.02)
    return times, wrong


def token(rnd):
    return b"%x" % rnd.getrandbits(rnd.choice((16, 32, 64)))


async def junk_client(rnd, stop_at, counts):
    """Asks for the companies page with junk it never repeats, until stop_at."""
    while time.monotonic() < stop_at:
        path = b"/qel?op=companies&x" + token(rnd) + b"=" + token(rnd)
        cookie = b"Cookie: style=" + token(rnd) + b"; fontSize=" + token(rnd) + b"\r\n"
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=("127.0.0.3", 0))
            writer.write(b"GET " + path + b" HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + cookie + b"\r\n")
            await writer.drain()
            reply = await reader.read()
            writer.close()
        except (ConnectionError, OSError):
            counts["failed"] += 1
            await asyncio.sleep(0.05)
            continue
        counts["200" if reply.startswith(b"HTTP/1.1 200 ") else "other"] += 1


def junk_attack(seconds, clients, results):
    async def run():
        stop_at = time.monotonic() + seconds
        counts = {"200": 0, "other": 0, "failed": 0}
        rnd = random.Random()
        await asyncio.gather(*(junk_client(random.Random(rnd.getrandbits(64)), stop_at, counts)
                               for _ in range(clients)))
        return counts

    results.put(asyncio.run(run()))


def junk():
    clients, attack, ramp, alone_for = 32, 12, 2, 3
    status, size = get_blocking(KEPT_PAGE)  # now kept
    if status != b"200":
        print(f"junk       the letter page answered {status.decode()} MISSED")
        return False
    alone, wrong_alone = kept_page_visits(alone_for, size)
    # The attackers get a process of their own, so that reading their
    # megabytes does not hold up the visitor's client.
    results = multiprocessing.Queue()
    attacker = multiprocessing.Process(target=junk_attack, args=(attack, clients, results))
    attacker.start()
    time.sleep(ramp)
    under, wrong_under = kept_page_visits(attack - ramp - 1, size)
    counts = results.get(timeout=attack + 60)
    attacker.join()
    alone_median, under_median = statistics.median(alone), statistics.median(under)
    worst = max(under)
    ok = (wrong_alone + wrong_under == 0 and under_median <= max(10 * alone_median, 0.020) and worst < 0.250)
    print(f"junk       {clients} clients asking for the companies page with junk parameters and cookies: "
          f"{counts['200']} replies in {attack} s ({counts['other']} not 200, {counts['failed']} failed); "
          f"visitor's kept page alone median {alone_median * 1000:.1f} ms, worst {max(alone) * 1000:.1f} ms "
          f"({len(alone)} visits); under attack median {under_median * 1000:.1f} ms, "
          f"worst {worst * 1000:.1f} ms ({len(under)} visits, {wrong_alone + wrong_under} wrong) "
          f"{'ok' if ok else 'MISSED'}")
    return ok


def wrk_run(paths_file, seconds, connections=32):
    """One wrk run asking the paths of the file in turn: (requests a second,
    p99 in ms, errors)."""
    rotate = os.path.join(os.path.dirname(os.path.abspath(__file__)), "rotate.lua")
    out = subprocess.run(["wrk", "-t", "2", "-c", str(connections), "-d", f"{seconds}s", "--latency",
                          "-s", rotate, f"http://127.0.0.1:{port}/", "--", paths_file],
                         capture_output=True, text=True, check=True).stdout

    def ms(text):
        for unit, factor in (("us", 0.001), ("ms", 1), ("s", 1000)):
            if text.endswith(unit):
                return float(text[:-len(unit)]) * factor
        return float(text)

    rate = float(re.search(r"Requests/sec:\s+([0-9.]+)", out).group(1))
    p99 = ms(re.search(r"^\s+99%\s+(\S+)", out, re.M).group(1))
    errors = sum(int(n) for n in re.findall(r"(?:connect|read|write|timeout) (\d+)", out))
    bad = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    return rate, p99, errors + (int(bad.group(1)) if bad else 0)


def stock_visitor(path, stop, counts, every):
    """Asks for the stock page on one kept-alive connection, at most once
    every `every` seconds, until stopped."""
    s = None
    next_at = time.monotonic()
    while not stop.is_set():
        next_at += every
        time.sleep(max(0.0, next_at - time.monotonic()))
        try:
            if s is None:
                s = socket.create_connection(("127.0.0.1", port), timeout=30)
                f = s.makefile("rb")
            s.sendall(b"GET " + path + b" HTTP/1.1\r\nHost: x\r\n\r\n")
            status, _, closing = read_reply(f)
            counts[status.decode()] = counts.get(status.decode(), 0) + 1
            if closing:
                s.close()
                s = None
        except (OSError, IndexError):
            counts["failed"] = counts.get("failed", 0) + 1
            if s is not None:
                s.close()
            s = None
    if s is not None:
        s.close()


def stock():
    seconds = 8
    page = b"/qel?op=stock&id=CRVL"
    # The first stock page fetches the chart from the stand-in; the ones
    # after it show the image from memory.
    first = asyncio.run(get(page))
    if not first.startswith(b"HTTP/1.1 200 ") or b"op=cache&amp;hash=" not in first:
        print(f"stock      the stock page shows no chart: {first[:120]!r} MISSED")
        return False
    # The kept pages: the persons pages of every letter, each asked once.
    letters = [b"/qel?op=persons&letter=" + bytes([c]) for c in range(ord("A"), ord("Z") + 1)]
    for path in letters:
        get_blocking(path)
    with tempfile.NamedTemporaryFile("wb", prefix="corvello-stock-paths.", delete=False) as f:
        f.write(b"\n".join(letters) + b"\n")
    paths_file = f.name
    try:
        rate_alone, p99_alone, errors_alone = wrk_run(paths_file, seconds)
        stop, counts = threading.Event(), {}
        # Paced, so that the visitor's own work (its client, the stock pages
        # on the main thread) takes about the same share of the machine from
        # the load on every build: what is measured is what its pages do to
        # the kept ones.
        visitor = threading.Thread(target=stock_visitor, args=(page, stop, counts, 1 / 250))
        visitor.start()
        rate_with, p99_with, errors_with = wrk_run(paths_file, seconds)
        stop.set()
        visitor.join()
    finally:
        os.remove(paths_file)
    asked = counts.get("200", 0)
    refused = sum(counts.values()) - asked
    ok = rate_with >= 0.8 * rate_alone and errors_alone + errors_with + refused == 0
    print(f"stock      the kept letter pages A to Z, 32 connections: {rate_alone:,.0f} req/s "
          f"(p99 {p99_alone:.1f} ms) alone, {rate_with:,.0f} req/s (p99 {p99_with:.1f} ms, {rate_with / rate_alone:.0%}) while a visitor "
          f"had {asked:,} stock pages ({refused} other replies or failures; wrk's errors and replies other than "
          f"200: {errors_alone + errors_with}) {'ok' if ok else 'MISSED'}")
    return ok


def person_ids():
    """The person ids the letter pages link to, a few of each letter."""
    ids = []
    for c in range(ord("A"), ord("Z") + 1):
        reply = asyncio.run(get(b"/qel?op=persons&letter=" + bytes([c])))
        ids += re.findall(rb"personID=([^'&\"]+)", reply)[:20]
    return ids


def read_reply(f):
    """(status, body, closing) of one reply on a kept-alive connection's file."""
    status = f.readline().split(b" ")[1]
    length, closing = 0, False
    while (line := f.readline()) not in (b"\r\n", b""):
        name, _, value = line.partition(b":")
        if name.lower() == b"content-length":
            length = int(value)
        elif name.lower() == b"connection" and value.strip().lower() == b"close":
            closing = True
    return status, f.read(length), closing


def person_client(ids, stop, counts, seed):
    """Asks person pages one after another on a kept-alive connection."""
    rnd = random.Random(seed)
    s = f = None
    while not stop.is_set():
        try:
            if s is None:
                s = socket.create_connection(("127.0.0.1", port), timeout=60)
                f = s.makefile("rb")
            s.sendall(b"GET /qel?op=person&personID=" + rnd.choice(ids) + b" HTTP/1.1\r\nHost: x\r\n\r\n")
            status, _, closing = read_reply(f)
            counts[status.decode()] = counts.get(status.decode(), 0) + 1
        except (OSError, IndexError):
            counts["failed"] = counts.get("failed", 0) + 1
            closing = True
        if closing and s is not None:
            s.close()
            s = None
    if s is not None:
        s.close()


def person_clients(ids, clients, stop, results):
    """The person pages' clients, in a process of their own so that reading
    their replies does not hold up the visitors' clients."""
    counts = {}
    threads = [threading.Thread(target=person_client, args=(ids, stop, counts, n)) for n in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    results.put(counts)


def about_visits(stop, times):
    """The about page on a new connection every 20 ms: its times (s)."""
    while not stop.is_set():
        start = time.monotonic()
        try:
            status, _ = get_blocking(b"/qel?op=about")
        except OSError:
            status = b"none"
        times.append(time.monotonic() - start if status == b"200" else float("inf"))
        time.sleep(0.02)


def welcome_visits(stop, times):
    """The kept welcome page on an open connection every 20 ms: its times (s)."""
    s = f = None
    while not stop.is_set():
        start = time.monotonic()
        try:
            if s is None:
                s = socket.create_connection(("127.0.0.1", port), timeout=60)
                f = s.makefile("rb")
            s.sendall(b"GET /qel?op=welcome HTTP/1.1\r\nHost: x\r\n\r\n")
            status, _, closing = read_reply(f)
        except (OSError, IndexError):
            status, closing = b"none", True
        times.append(time.monotonic() - start if status == b"200" else float("inf"))
        if closing and s is not None:
            # a connection takes a limited number of requests
            s.close()
            s = None
        time.sleep(0.02)
    if s is not None:
        s.close()


def save_book(path, text, how):
    if how == "renamed":
        with open(path + ".new", "wb") as f:
            f.write(text)
        os.replace(path + ".new", path)
    else:
        with open(path, "r+b") as f:
            f.truncate(0)
            f.write(text[:len(text) // 2])
            f.flush()
            f.write(text[len(text) // 2:])


def saves():
    book = os.environ["BENCH_SAVES_BOOK"]
    with open(book, "rb") as f:
        original = f.read()
    ids = person_ids()
    if not ids:
        print("saves      the letter pages link no person MISSED")
        return False
    for _ in range(2):
        get_blocking(b"/qel?op=welcome")  # now kept
    ok = True
    for how in ("no save", "renamed", "in place"):
        stop, about, welcome = threading.Event(), [], []
        clients_stop, results = multiprocessing.Event(), multiprocessing.Queue()
        clients = multiprocessing.Process(target=person_clients, args=(ids, 4, clients_stop, results))
        clients.start()
        threads = [threading.Thread(target=about_visits, args=(stop, about)),
                   threading.Thread(target=welcome_visits, args=(stop, welcome))]
        for t in threads:
            t.start()
        for n in range(3):
            time.sleep(1)
            if how != "no save":
                # each save changes a card, the same size each time
                save_book(book, original.replace(b"\r\nN:", b"\r\nN:%d" % n, 1), how)
        time.sleep(2)  # past the time a changed file takes to settle
        stop.set()
        clients_stop.set()
        for t in threads:
            t.join()
        counts = results.get(timeout=120)
        clients.join()
        others = sum(v for k, v in counts.items() if k != "200")
        worst = max(about + welcome)
        fine = how == "no save" or (worst < 1.0 and others == 0)
        ok = ok and fine
        print(f"saves      {how:>8}: about page on new connections median {statistics.median(about) * 1000:.1f} ms, "
              f"worst {max(about) * 1000:.0f} ms; kept welcome page median "
              f"{statistics.median(welcome) * 1000:.1f} ms, worst {max(welcome) * 1000:.0f} ms; "
              f"person pages {counts.get('200', 0):,} ({others} other replies or failures"
              f"{': ' + str({k: v for k, v in counts.items() if k != '200'}) if others else ''}) "
              f"{'ok' if fine else 'MISSED'}")
    save_book(book, original, "renamed")
    return ok


ENDLESS_PAGE = b"/qel?op=persons&letter=L"


def chart_service(chart_port, head, block, sent, live, most):
    """A chart service in a process of its own, so that its sending does not
    hold up the clients: every request is answered with the head and then
    the block again and again, as fast as the socket takes. Counts the bytes
    sent, the connections it holds open and the most at once; one ends when
    a send fails, which is when the server has closed it."""
    import socketserver

    class Handler(socketserver.BaseRequestHandler):
        def handle(self):
            with live.get_lock():
                live.value += 1
                most.value = max(most.value, live.value)
            try:
                request = b""
                while b"\r\n\r\n" not in request:
                    more = self.request.recv(65536)
                    if not more:
                        return
                    request += more
                self.request.sendall(head)
                while True:
                    self.request.sendall(block)
                    with sent.get_lock():
                        sent.value += len(block)
            except OSError:
                pass
            finally:
                with live.get_lock():
                    live.value -= 1

    socketserver.ThreadingTCPServer.allow_reuse_address = True
    socketserver.ThreadingTCPServer.daemon_threads = True
    with socketserver.ThreadingTCPServer(("127.0.0.1", chart_port), Handler) as server:
        server.serve_forever()


def start_chart_service(check, page, head, block):
    """Starts chart_service on $BENCH_CHART_PORT once the kept page is there
    and waits until it listens: (process, bytes sent, connections open, most
    open at once), or None when the check cannot run."""
    chart_port = int(os.environ.get("BENCH_CHART_PORT", "0"))
    if not chart_port:
        print(f"{check:<10} no BENCH_CHART_PORT for the chart service MISSED")
        return None
    if get_blocking(page)[0] != b"200":  # asked once, so kept
        print(f"{check:<10} the letter page is not there MISSED")
        return None
    counts = [multiprocessing.Value("q", 0) for _ in range(3)]
    service = multiprocessing.Process(target=chart_service, args=(chart_port, head, block, *counts), daemon=True)
    service.start()
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", chart_port), timeout=1).close()
            break
        except OSError:
            time.sleep(0.05)
    return (service, *counts)


def visit_every(path, seconds, stop, visits):
    """Asks for the page on a new connection every so many seconds until
    stopped: (seconds, whether it was 200) of each visit."""
    while not stop.is_set():
        start = time.monotonic()
        try:
            status, _ = get_blocking(path)
        except OSError:
            status = b"none"
        visits.append((time.monotonic() - start, status == b"200"))
        time.sleep(seconds)


async def stock_get(path):
    """(status, seconds) of one GET on a new connection."""
    start = time.monotonic()
    try:
        reply = await asyncio.wait_for(get(path), 30)
        status = reply.split(b" ", 2)[1].decode() if reply.startswith(b"HTTP/1.1 ") else "cut"
    except asyncio.TimeoutError:
        status = "none in 30 s"
    except (ConnectionError, OSError):
        status = "cut"
    return status, time.monotonic() - start


def endless_round(clients, tag):
    """One round of the endless check: its figures and whether they meet the goals."""
    stop = threading.Event()
    visits = []
    time.sleep(1)
    before = rss_mb()
    process_memory.reset_peak(pid)
    sampler = Sampler()
    thread = threading.Thread(target=visit_every, args=(ENDLESS_PAGE, 0.1, stop, visits))
    thread.start()
    time.sleep(0.5)

    async def run():
        pages = [asyncio.create_task(stock_get(b"/qel?op=stock&id=%s%d" % (tag, i))) for i in range(clients)]
        ninth = None
        if clients == 8:
            await asyncio.sleep(0.05)  # the 8 fetches are on their way
            ninth = await stock_get(b"/qel?op=stock&id=%sN" % tag)
        return await asyncio.gather(*pages), ninth

    pages, ninth = asyncio.run(run())
    time.sleep(0.5)
    stop.set()
    thread.join()
    sampled = sampler.stop()
    peak = max(process_memory.hwm_mb(pid), sampled)
    statuses = {}
    for status, _ in pages:
        statuses[status] = statuses.get(status, 0) + 1
    worst_page = max(t for _, t in pages)
    worst_visit = max(t for t, _ in visits)
    answered = sum(1 for _, ok in visits if ok)
    ok = (peak - before <= 64 and worst_visit <= 1.0 and answered == len(visits) and worst_page <= 11.0
          and set(statuses) <= {"502", "503"} and (ninth is None or (ninth[0] in ("502", "503") and ninth[1] <= 1.0)))
    line = (f"endless    {clients} stock clients, endless chart service: peak {peak:.0f} MB (before {before:.0f} MB); "
            f"stock replies {dict(sorted(statuses.items()))}, slowest {worst_page:.2f} s; ")
    if ninth:
        line += f"a ninth symbol {ninth[0]} in {ninth[1]:.2f} s; "
    line += f"{answered}/{len(visits)} visits of the letter page answered, slowest {worst_visit * 1000:.0f} ms"
    return ok, line


def endless():
    # every chart announces 2,000,000,000 bytes
    started = start_chart_service("endless", ENDLESS_PAGE, b"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                  b"Content-Length: 2000000000\r\n\r\n", b"\0" * MIB)
    if not started:
        return False
    service, sent, _, _ = started
    try:
        results = [endless_round(8, b"EA"), endless_round(60, b"EB")]
    finally:
        service.terminate()
        service.join()
    ok = all(good for good, _ in results)
    for good, line in results:
        print(f"{line} {'ok' if good else 'MISSED'}")
    print(f"endless    the chart service sent {sent.value / MIB:,.0f} MiB in all")
    return ok


SLOW_READER_PAGE = b"/qel?op=persons&letter=S"


def slow_reader_page(check):
    """Asks for the slow readers' letter page once, so that it is made
    before they come: its length in bytes, or None (with the check's line)
    when it is not there."""
    status, length = get_blocking(SLOW_READER_PAGE)
    if status != b"200":
        print(f"{check:<10} the letter page is not there MISSED")
        return None
    return length


def slow_link_socket():
    """A socket for a reader on a slow link: its receive buffer of 4 KiB is
    set before it connects, so that the window it offers stays that small."""
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    return s


async def slowreader_newcomer(limit=20):
    """The welcome page from 127.0.0.2 on a new connection: its time (s), or
    infinity when it is not answered with 200 within the limit (s)."""
    took, status = await timed_get(b"/qel?op=welcome", "127.0.0.2", limit=limit)
    return took if status == 200 else float("inf")


def announced_length(received):
    """The length of the reply the bytes begin with, as its header announces
    it (None while the header is not in)."""
    end = received.find(b"\r\n\r\n")
    length = re.search(rb"\r\ncontent-length:\s*(\d+)", received[:end], re.I) if end >= 0 else None
    return end + 4 + int(length.group(1)) if length else None


def slowreader():
    """A reader on a slow link keeps its reply while a full pool makes room."""
    if slow_reader_page("slowreader") is None:  # made once before
        return False
    slow = slow_link_socket()
    slow.connect(("127.0.0.1", port))
    slow.sendall(b"GET " + SLOW_READER_PAGE + b" HTTP/1.1\r\nHost: x\r\n\r\n")
    select.select([slow], [], [], 20)
    time.sleep(0.2)  # the server has handed the system what it takes

    def both_in(received):
        first = announced_length(received)
        second = announced_length(received[first:]) if first else None
        return second is not None and len(received) >= first + second

    def finish():
        """The reader's next request, then all it gets: (bytes, reset)."""
        slow.sendall(b"GET /qel?op=about HTTP/1.1\r\nHost: x\r\n\r\n")
        slow.settimeout(30)
        received = b""
        while not both_in(received):
            try:
                chunk = slow.recv(65536)
            except ConnectionResetError:
                return received, True
            except OSError:
                break
            if not chunk:
                break
            received += chunk
        return received, False

    async def run():
        crowd = await asyncio.gather(*(one_request_then_idle() for _ in range(399)), return_exceptions=True)
        open_ones = [w for w in crowd if not isinstance(w, BaseException)]
        times = await asyncio.gather(*(slowreader_newcomer() for _ in range(20)))
        received, reset = finish()
        for w in open_ones:
            w.close()
        return len(open_ones), times, received, reset

    crowd, times, received, reset = asyncio.run(run())
    slow.close()
    first = announced_length(received) or 0
    got = min(len(received), first)
    rest = received[first:] if got == first else b""
    asked_on = announced_length(rest) == len(rest) and b"In case of problems" in rest
    answered = sum(1 for t in times if t != float("inf"))
    worst = max(times)
    ok = first > 0 and got == first and not reset and asked_on and answered == len(times) and worst < 1.0
    print(f"slowreader a letter page to a reader with a 4 KiB receive buffer, beside {crowd} kept-alive clients and "
          f"{len(times)} newcomers from 127.0.0.2: the reader got {got:,} of {first:,} bytes, "
          f"{'reset' if reset else 'no reset'}, its next reply {'whole' if asked_on else 'missing'}; "
          f"newcomers {answered}/{len(times)} answered, worst {worst * 1000:.0f} ms {'ok' if ok else 'MISSED'}")
    return ok


SLOW_CROWD = 400  # as many as the pool holds


def server_sockets():
    """How many sockets the server holds open (its connections, the
    listening ones and any of its own)."""
    fds = f"/proc/{pid}/fd"
    count = 0
    for fd in os.listdir(fds):
        try:
            count += os.readlink(f"{fds}/{fd}").startswith("socket:")
        except OSError:
            pass
    return count


TCP_ESTABLISHED = 1


def server_ends():
    """The server's ends of its connections, as the system lists them: the
    client's port -> (state, inode). One the server has closed is no longer
    established (it may still send what it handed the system, without an
    inode); one waiting to be accepted is established without an inode."""
    ends = {}
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                lines = f.readlines()[1:]
        except OSError:
            continue
        for line in lines:
            fields = line.split()
            local, remote, state, inode = fields[1], fields[2], int(fields[3], 16), int(fields[9])
            if int(local.rsplit(":", 1)[1], 16) == port:
                ends[int(remote.rsplit(":", 1)[1], 16)] = (state, inode)
    return ends


async def slow_crowd_reader(counts, held, hurry):
    """A reader on a slow link from 127.0.0.1: asks for the letter page on a
    kept-alive connection, takes 2 to 4 KiB of it every 4 to 5 s, asks again
    once it has the whole reply, and connects again when the server closes
    or resets the connection before. Once hurried it reads the rest of its
    reply at once and ends: a connection the server has taken back goes on
    delivering what the system's send queue holds, and then ends, before
    the whole reply when the server held part of it itself. The open socket
    is in held."""
    loop = asyncio.get_running_loop()
    request = b"GET " + SLOW_READER_PAGE + b" HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n"
    s = None

    def drop():
        nonlocal s
        held.discard(s)
        s.close()
        s = None

    try:
        while True:
            if s is None:
                if hurry.is_set():
                    return
                s = slow_link_socket()
                s.setblocking(False)
                s.bind(("127.0.0.1", 0))
                held.add(s)
                try:
                    await loop.sock_connect(s, ("127.0.0.1", port))
                    await loop.sock_sendall(s, request)
                except OSError:
                    drop()
                    counts["failed"] += 1
                    await asyncio.sleep(1)
                    continue
                counts["connections"] += 1
                head, got, whole = b"", 0, None
            if not hurry.is_set():
                try:
                    await asyncio.wait_for(hurry.wait(), random.uniform(4, 5))
                except asyncio.TimeoutError:
                    pass
            hurried = hurry.is_set()
            try:
                if hurried:
                    chunk = await asyncio.wait_for(loop.sock_recv(s, 65536), 10)
                else:
                    chunk = s.recv(random.randint(2048, 4096))
            except BlockingIOError:
                continue  # nothing came meanwhile
            except asyncio.TimeoutError:
                counts["stalled"] += 1  # hurried, and nothing came in 10 s
                return
            except OSError:
                chunk = b""  # reset
            if not chunk:
                counts["cut when read out" if hurried else "cut"] += 1
                drop()
                continue
            got += len(chunk)
            if whole is None:
                head += chunk
                whole = announced_length(head)
            if whole is None or got < whole:
                continue
            counts["read out" if hurried else "whole"] += 1
            if hurried:
                return
            head, got, whole = head[:head.find(b"\r\n\r\n")], 0, None
            if re.search(rb"\r\nconnection:\s*close", head, re.I):
                drop()  # the server ends it after the reply, in order
                continue
            try:
                await loop.sock_sendall(s, request)
            except OSError:  # ended after a whole reply: connect again
                drop()
                continue
            head = b""
    finally:
        if s is not None:
            drop()


def slowcrowd():
    """Readers on slow links from one address fill the pool while a visitor
    from another asks for the welcome page."""
    size = slow_reader_page("slowcrowd")  # made once before
    if size is None:
        return False
    # a descriptor for each reader, the visitors' and a few more
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft != resource.RLIM_INFINITY and soft < 2 * SLOW_CROWD:
        resource.setrlimit(resource.RLIMIT_NOFILE, (4096 if hard == resource.RLIM_INFINITY else min(hard, 4096), hard))
    visits, every = 45, 1.0

    async def run():
        counts = {"connections": 0, "cut": 0, "whole": 0, "cut when read out": 0, "read out": 0, "stalled": 0,
                  "failed": 0}
        held, hurry = set(), asyncio.Event()
        before = server_sockets()
        crowd = [asyncio.create_task(slow_crowd_reader(counts, held, hurry)) for _ in range(SLOW_CROWD)]
        for _ in range(200):
            if counts["connections"] + counts["failed"] >= SLOW_CROWD:
                break
            await asyncio.sleep(0.05)
        await asyncio.sleep(2)  # the server has them all and is sending
        filled = len(held), server_sockets() - before
        start = time.monotonic()
        visitors = []
        for n in range(visits):
            visitors.append(asyncio.create_task(slowreader_newcomer(20)))
            await asyncio.sleep(max(0.0, start + (n + 1) * every - time.monotonic()))
        times = await asyncio.gather(*visitors)
        # A reader on a slow link sees the end of a connection the server
        # has taken back only once it has emptied the system's send queue,
        # which takes longer than the visits: the system tells which the
        # server has closed. Then the crowd reads the rest of its replies at
        # once, which tells the ones that lost part of theirs.
        ends = server_ends()
        late = [ends.get(s.getsockname()[1]) for s in held]
        taken = {"seen": counts["cut"], "closed": sum(1 for e in late if e is None or e[0] != TCP_ESTABLISHED),
                 "queued": sum(1 for e in late if e is not None and e == (TCP_ESTABLISHED, 0))}
        hurry.set()
        await asyncio.gather(*crowd, return_exceptions=True)
        return times, counts, filled, taken

    times, counts, filled, taken = asyncio.run(run())
    answered = [t for t in times if t != float("inf")]
    ok = len(answered) == len(times) and max(times) < 1.0
    visitor = f"{len(answered)}/{len(times)} answered"
    if answered:
        visitor += f", worst {max(answered) * 1000:.0f} ms"
    if len(answered) < len(times):
        visitor += f" ({len(times) - len(answered)} not within 20 s)"
    failed = "".join(f", {counts[k]} {what}" for k, what in (("failed", "failed to connect"),
                                                             ("stalled", "stalled at the end")) if counts[k])
    print(f"slowcrowd  {SLOW_CROWD} readers from 127.0.0.1 with 4 KiB receive buffers taking a letter page of "
          f"{size:,} bytes 2-4 KiB every 4-5 s ({filled[0]} connected and {filled[1]} more connections held by the "
          f"server before the visits): a visitor from 127.0.0.2 {visitor}; the crowd's connections: "
          f"{counts['connections']} opened, {taken['seen'] + taken['closed']} taken back by the server before "
          f"their whole reply ({taken['seen']} seen by their readers during the visits, {taken['closed']} closed "
          f"by the server at their end, {counts['cut when read out']} of all cut short when the rest was read out "
          f"at once after), {taken['queued']} waiting to be accepted at the end; replies whole: {counts['whole']} "
          f"during the visits, {counts['read out']} when read out after{failed} {'ok' if ok else 'MISSED'}")
    return ok


CHUNKS_PAGE = b"/qel?op=persons&letter=C"


def chunks():
    # every chart is a chunked body of one byte a chunk, without end
    started = start_chart_service("chunks", CHUNKS_PAGE, b"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                  b"Transfer-Encoding: chunked\r\n\r\n", b"1\r\ny\r\n" * 10922)
    if not started:
        return False
    service, sent, live, most = started
    stop = threading.Event()
    visits = {b"/qel?op=about": [], CHUNKS_PAGE: []}
    try:
        time.sleep(1)
        before = rss_mb()
        process_memory.reset_peak(pid)
        sampler = Sampler()
        threads = [threading.Thread(target=visit_every, args=(path, 0.1, stop, times)) for path, times in visits.items()]
        for thread in threads:
            thread.start()
        time.sleep(0.5)
        rounds = []
        for r in range(3):
            async def run():
                return await asyncio.gather(*(stock_get(b"/qel?op=stock&id=CH%d%d" % (r, i)) for i in range(8)))
            pages = asyncio.run(run())
            time.sleep(1)
            rounds.append((pages, live.value))
        stop.set()
        for thread in threads:
            thread.join()
        peak = max(process_memory.hwm_mb(pid), sampler.stop())
        time.sleep(2)
        after = rss_mb()
    finally:
        stop.set()
        service.terminate()
        service.join()
    ok = peak - before <= 64 and most.value <= 8
    for r, (pages, open_after) in enumerate(rounds):
        statuses = {}
        for status, _ in pages:
            statuses[status] = statuses.get(status, 0) + 1
        slowest = max(t for _, t in pages)
        good = set(statuses) <= {"502", "503", "504"} and slowest <= 11.0 and open_after == 0
        ok = ok and good
        print(f"chunks     round {r + 1}: stock replies {dict(sorted(statuses.items()))}, slowest {slowest:.2f} s; "
              f"{open_after} connections to the service open 1 s after {'ok' if good else 'MISSED'}")
    for path, times in visits.items():
        answered = [t for t, fine in times if fine]
        worst = max(answered, default=float("inf"))
        good = len(answered) == len(times) and worst <= 1.0
        ok = ok and good
        print(f"chunks     {len(answered)}/{len(times)} visits of {path.decode()} answered: median "
              f"{statistics.median(answered or [0]) * 1000:.0f} ms, worst {worst * 1000:.0f} ms {'ok' if good else 'MISSED'}")
    print(f"chunks     peak {peak:.0f} MB (before {before:.0f} MB, 2 s after {after:.0f} MB); at most {most.value} "
          f"connections to the service at once; it sent {sent.value / MIB:,.0f} MiB "
          f"{'ok' if peak - before <= 64 and most.value <= 8 else 'MISSED'}")
    return ok


checks = {"forms": lambda base: all([forms(100000, base), forms(1000, base)]), "burst": lambda base: burst(),
          "pipeline": lambda base: pipeline(), "idle": lambda base: idle(), "slow": lambda base: slow(),
          "unread": lambda base: unread(), "charts": lambda base: charts(), "junk": lambda base: junk(),
          "stock": lambda base: stock(), "endless": lambda base: endless(), "saves": lambda base: saves()}
checks["idlefull"] = lambda base: idlefull()
checks["chunks"] = lambda base: chunks()
checks["guessing"] = lambda base: guessing()
checks["slowreader"] = lambda base: slowreader()
checks["slowcrowd"] = lambda base: slowcrowd()
chosen = sys.argv[3:] or ["forms", "burst", "pipeline", "slow", "unread", "charts"]
time.sleep(1)
base = rss_mb()
results = [checks[name](base) for name in chosen]
sys.exit(0 if all(results) else 1)
