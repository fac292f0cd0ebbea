"""A board grown large, for bench/board.

Usage: board-load.py PID PORT [ARTICLES] [KIB]

PID is the running corvello (its memory is read from /proc), PORT its web
port on 127.0.0.1. Posts ARTICLES articles (default 200) whose text is KIB
KiB long (default 1,000) through the board's form, one after another, then
asks for the pages that show the board: the board list and the start page
(its two sidebars), each 20 times with a parameter of its own so that no
kept reply answers it, and one article's page (made once, then kept).
Prints one line per measurement and
exits 1 when a goal is missed: the board page answered in under 0.2 s (the
median), and the server's memory (sampled every 20 ms throughout) never
more than 50 MB above its base before the first post.
"""
import base64
import http.client
import os
import statistics
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import process_memory  # noqa: E402

pid, port = int(sys.argv[1]), int(sys.argv[2])
articles = int(sys.argv[3]) if len(sys.argv) > 3 else 200
kib = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
ROUNDS = 20
PAGE_GOAL_S = 0.2
MEMORY_GOAL_MB = 50


def rss_mb():
    return process_memory.rss_mb(pid)


class Client:
    """One keep-alive connection; reconnects when the server closes it."""

    def __init__(self):
        self.connection = http.client.HTTPConnection("127.0.0.1", port, timeout=120)

    def ask(self, method, path, body=None):
        headers = {"Content-Type": "application/x-www-form-urlencoded"} if body is not None else {}
        for attempt in range(2):
            try:
                started = time.monotonic()
                self.connection.request(method, path, body=body, headers=headers)
                reply = self.connection.getresponse()
                data = reply.read()
                elapsed = time.monotonic() - started
                if reply.getheader("Connection", "").lower() == "close":
                    self.connection.close()
                return reply.status, data, elapsed
            except (ConnectionError, http.client.HTTPException):
                self.connection.close()
                if attempt:
                    raise
        raise AssertionError("unreachable")


def article_form(number):
    # Letters need no escaping, so the body is as long as the text says.
    return urllib.parse.urlencode({
        "op": "board", "sub": "new",
        "BoardArticleTitle": "Article %d" % number, "BoardArticleTeaser": "Teaser %d" % number,
        "BoardArticleText": "x" * (kib * 1024 - 16) + "%016d" % number,
        "BoardArticleDocURL": "http://", "BoardArticleImageURL": "http://",
    }).encode()


def measure(client, name, path, expect, fresh=True):
    times = []
    for i in range(ROUNDS):
        status, data, elapsed = client.ask("GET", path + ("&round=%d" % i if fresh else ""))
        if status != 200 or expect.encode() not in data:
            print("%s: answered %d without %r" % (name, status, expect))
            return None
        times.append(elapsed)
    median = statistics.median(times)
    print("%s: first %.3f s, median %.3f s, slowest %.3f s (%d requests)"
          % (name, times[0], median, max(times), ROUNDS))
    return median


def main():
    client = Client()
    client.ask("GET", "/qel?op=board")
    base = rss_mb()
    sampler = process_memory.Sampler(pid)
    post_times = []
    started = time.monotonic()
    for number in range(1, articles + 1):
        status, _, elapsed = client.ask("POST", "/qel", article_form(number))
        if status != 200:
            sampler.stop()
            print("posting article %d answered %d" % (number, status))
            return 1
        post_times.append(elapsed)
    print("posted %d articles of %d KiB in %.1f s; the reply to each post (the list): median %.3f s, slowest %.3f s"
          % (articles, kib, time.monotonic() - started, statistics.median(post_times), max(post_times)))
    print("memory after the posts: %.1f MB (peak so far %.1f MB)" % (rss_mb(), sampler.peak))
    board = measure(client, "board page", "/qel?op=board", "Article %d<" % articles)
    measure(client, "start page", "/qel?op=start", "Article 11<")
    article_id = urllib.parse.quote(base64.b64encode(str(articles // 2).encode()).decode())
    # A page of 1,000 KiB is kept once made: asked anew each time, the kept
    # replies would fill their own budget with copies.
    measure(client, "one article's page", "/qel?op=board&article=" + article_id, "%016d" % (articles // 2), False)
    peak = sampler.stop()
    print("memory: base %.1f MB, peak %.1f MB (+%.1f MB), now %.1f MB" % (base, peak, peak - base, rss_mb()))
    missed = []
    if board is None or board >= PAGE_GOAL_S:
        missed.append("board page under %.1f s" % PAGE_GOAL_S)
    if peak - base > MEMORY_GOAL_MB:
        missed.append("memory within %d MB of its base" % MEMORY_GOAL_MB)
    for goal in missed:
        print("missed: " + goal)
    return 1 if missed else 0


sys.exit(main())
