"""The benchmark table and its targets, from the rows the benchmarks write.

Usage: table.py ROWS [MARKDOWN]

ROWS holds tab-separated rows from bench/http and bench/snapshot (either or
both). Prints the tables and, for each target the rows can judge, whether it
is met; with MARKDOWN also writes the same as Markdown to that file. Exits 1
when a target is missed.

Rows:
  book     CONTACTS                              the web server's book
  threads  CORVELLO NGINX                        serving threads, nginx workers
  page     NAME BYTES PATH                       a measured answer
  http     PAGE KEEPALIVE CONNS SERVER RPS P50 P90 P99 NON2XX ERRORS
  idle     OPEN BASE_KIB AFTER_KIB               idle connections' cost
  peak     KIB                                   web server's peak memory
  snapshot CONTACTS FORM SECONDS PEAK_KIB VOBJECT_SECONDS
  crawlbook CONTACTS PAGES                       the cold crawl's book and pages
  crawl    SERVER THREADS PASS PAGES SECONDS NON200 BYTES CLIENT_CPU_SECONDS
  crawlkind SERVER PASS KIND COUNT SECONDS       one crawl's time on a kind of page
  load     WHEN UPTIME...                        the machine's load
"""
import sys
from collections import OrderedDict

PAGES = {"trivial": "fixed 1 KB page (nginx only: the ceiling)", "welcome": "welcome page",
         "letter": "persons letter page", "person": "person pages (rotating)", "vcard": "vCard downloads (rotating)",
         "search": "search (rotating texts)"}


def read_rows(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line:
                rows.append(line.split("\t"))
    return rows


def markdown_table(header, body):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---:" if i else "---" for i in range(len(header))) + "|"]
    lines += ["| " + " | ".join(r) + " |" for r in body]
    return lines


def text_table(header, body):
    widths = [max(len(str(c)) for c in col) for col in zip(header, *body)]
    fmt = lambda r: "  ".join(str(c).ljust(w) if i == 0 else str(c).rjust(w) for i, (c, w) in enumerate(zip(r, widths)))
    return [fmt(header), fmt(["-" * w for w in widths])] + [fmt(r) for r in body]


class Report:
    def __init__(self):
        self.text, self.md, self.targets = [], [], []

    def heading(self, title):
        self.text += ["", title]
        self.md += ["", "### " + title, ""]

    def note(self, line):
        self.text.append(line)
        self.md += [line, ""]

    def table(self, header, body):
        self.text += text_table(header, body)
        self.md += markdown_table(header, body)

    def target(self, met, line):
        self.targets.append((met, line))


def http_section(rows, report):
    book = next((r[1] for r in rows if r[0] == "book"), None)
    threads = next((r for r in rows if r[0] == "threads"), None)
    sizes = {r[1]: r[2] for r in rows if r[0] == "page"}
    paths = {r[1]: r[3] for r in rows if r[0] == "page"}
    runs = OrderedDict()
    for r in rows:
        if r[0] == "http":
            page, keepalive, conns, server = r[1], r[2], int(r[3]), r[4]
            runs.setdefault((page, keepalive, conns), {})[server] = [float(x) for x in r[5:11]]
    if not runs:
        return
    report.heading("Web server against nginx (same bytes as a static file)")
    workers = "%s serving threads in corvello, %s workers in nginx" % (threads[1], threads[2]) if threads \
        else "nginx: one worker"
    if book:
        report.note("Address book: %s generated contacts, a folder of one-card files. wrk: 2 threads "
                    "(1 with one connection); %s, same keep-alive limits." % (f"{int(book):,}", workers))
    def answer(p):
        first, _, more = paths[p].partition(" (and ")
        return "%s `%s`%s (%s bytes%s)" % (PAGES.get(p, p), first, " and " + more.rstrip(")") if more else "",
                                         f"{int(sizes[p]):,}", " on average" if more else "")
    report.note("Answers: " + "; ".join(answer(p) for p in sizes))
    body = []
    for (page, keepalive, conns), servers in runs.items():
        c, n = servers.get("corvello"), servers.get("nginx")
        if n and not c:
            body.append([PAGES.get(page, page), "sent" if keepalive == "yes" else "none", str(conns), "-",
                         f"{n[0]:,.0f}", "-", "-", f"{n[1]:.2f} / {n[3]:.2f}", str(int(n[4] + n[5]))])
            continue
        if not c or not n:
            continue
        ratio = c[0] / n[0] if n[0] else 0
        bad = int(c[4] + c[5] + n[4] + n[5])
        body.append([PAGES.get(page, page), "sent" if keepalive == "yes" else "none", str(conns),
                     f"{c[0]:,.0f}", f"{n[0]:,.0f}", f"{ratio:.2f}", f"{c[1]:.2f} / {c[3]:.2f}",
                     f"{n[1]:.2f} / {n[3]:.2f}", str(bad)])
    report.table(["answer", "keep-alive header", "conns", "corvello req/s", "nginx req/s", "ratio",
                  "corvello p50/p99 ms", "nginx p50/p99 ms", "errors"], body)

    slow = [(p, k, s) for (p, k, c), s in runs.items() if c == 32 and "corvello" in s and "nginx" in s
            and s["corvello"][0] < s["nginx"][0]]
    at32 = [s["corvello"][0] / s["nginx"][0] for (p, k, c), s in runs.items()
            if c == 32 and "corvello" in s and "nginx" in s and s["nginx"][0]]
    report.target(not slow, "every answer at 32 connections at least as fast as nginx (ratio >= 1.0): lowest ratio "
                  f"{min(at32):.2f}" + ("" if not slow else "; slower: " + ", ".join(
                      f"{PAGES.get(p, p)} ({'header' if k == 'yes' else 'no header'})" for p, k, _ in slow)))
    p99 = [(s["corvello"][3], p, k) for (p, k, c), s in runs.items() if c == 256 and "corvello" in s]
    if p99:
        worst = max(p99)
        nginx_worst = max(s["nginx"][3] for (p, k, c), s in runs.items() if c == 256 and "nginx" in s)
        report.target(worst[0] <= 5, f"p99 <= 5 ms at 256 connections: worst {worst[0]:.2f} ms "
                      f"({PAGES.get(worst[1], worst[1])}); nginx's worst {nginx_worst:.2f} ms")
    search = [s["corvello"][3] for (p, k, c), s in runs.items() if p == "search" and c <= 32 and "corvello" in s]
    if search and book:
        report.target(max(search) <= 10, f"search p99 <= 10 ms on {int(book):,} contacts (1 and 32 connections): "
                      f"worst {max(search):.2f} ms")


def memory_section(rows, report):
    idle = next((r for r in rows if r[0] == "idle"), None)
    peak = next((r for r in rows if r[0] == "peak"), None)
    if not idle and not peak:
        return
    report.heading("Web server memory")
    body = []
    if idle:
        opened, base, after = int(idle[1]), int(idle[2]), int(idle[3])
        cost = (after - base) / 1024
        body.append([f"{opened} idle connections (one request each, then open)", f"{cost:.1f} MiB",
                     f"{base / 1024:.1f} -> {after / 1024:.1f} MiB"])
        report.target(cost <= 10 and opened == 400, f"400 idle connections cost at most 10 MB: {cost:.1f} MiB "
                      f"({opened} open)")
    if peak:
        body.append(["peak during the whole load (VmHWM)", f"{int(peak[1]) / 1024:.1f} MiB", ""])
    report.table(["what", "memory", "resident set"], body)


def snapshot_section(rows, report):
    runs = [r for r in rows if r[0] == "snapshot"]
    if not runs:
        return
    report.heading("Address-book snapshot (every list page) against python3-vobject parsing the same cards")
    report.note("Each build in a process of its own with a warm file cache; peak memory is the process's "
                "maximum resident set; vobject only parses.")
    seconds, peaks, peer = {}, {}, {}
    body = []
    for r in runs:
        n, form, secs, peak, vobj = int(r[1]), r[2], float(r[3]), int(r[4]), float(r[5])
        seconds[n, form], peaks[n, form], peer[n, form] = secs, peak, vobj
        body.append([f"{n:,}", form, f"{secs:.3f}", f"{peak / 1024:.0f}", f"{vobj:.3f}", f"{vobj / secs:.1f}x"])
    report.table(["contacts", "form", "build s", "peak MiB", "vobject s", "faster"], body)
    if (20000, "folder") in seconds:
        s, m = seconds[20000, "folder"], peaks[20000, "folder"] / 1024
        report.target(s <= 0.5, f"20,000 contacts as a folder built in at most 0.5 s: {s:.3f} s")
        speedups = {f: peer[20000, f] / seconds[20000, f] for f in ("folder", "file") if (20000, f) in seconds}
        report.target(all(x >= 10 for x in speedups.values()), "20,000 contacts at least 10 times faster than "
                      "python3-vobject: " + ", ".join(f"{f} {x:.1f}x" for f, x in speedups.items()))
        report.target(m <= 150, f"20,000 contacts in at most 150 MB: folder {m:.0f} MiB"
                      + (f", file {peaks[20000, 'file'] / 1024:.0f} MiB" if (20000, "file") in peaks else ""))
    for form in ("folder", "file"):
        if (20000, form) in seconds and (50000, form) in seconds:
            ratio = seconds[50000, form] / seconds[20000, form]
            report.target(ratio <= 2.7, f"50,000 contacts ({form}) at most 2.7 times as long as 20,000: {ratio:.2f}")


CRAWLERS = {"main-thread": "corvello, every connection on the main thread",
            "serving": "corvello with its serving threads", "baseline": "baseline program"}
KINDS = ["person", "vcard", "company", "group", "list", "other"]


def crawl_section(rows, report):
    runs = [r for r in rows if r[0] == "crawl"]
    if not runs:
        return
    book = next((r for r in rows if r[0] == "crawlbook"), None)
    report.heading("Cold crawl: one client asks for every page once")
    if book:
        report.note("Address book: %s generated contacts, a folder of one-card files; %s pages found by following "
                    "the site's links (letter pages, every person page and vCard, companies, groups, birthdays). "
                    "Each crawl on one kept-alive connection in a server started anew, timed from the first "
                    "request to the last reply; second: the same pages again right after, in the same process "
                    "(a page asked for a second time is made again and kept); warm: a third time, from the kept "
                    "replies."
                    % (f"{int(book[1]):,}", f"{int(book[2]):,}"))
    seconds = OrderedDict()
    threads, bad, client = {}, {}, {}
    for r in runs:
        name, passed = r[1], r[3]
        seconds.setdefault(name, {}).setdefault(passed, []).append(float(r[5]))
        threads[name] = r[2]
        bad[name] = bad.get(name, 0) + int(r[6])
        if passed == "cold":
            client.setdefault(name, []).append(float(r[8]))
    median = lambda xs: sorted(xs)[len(xs) // 2]
    body = []
    for name, passes in seconds.items():
        cold, second, warm = passes.get("cold", []), passes.get("second", []), passes.get("warm", [])
        pages = int(next(r[4] for r in runs if r[1] == name))
        body.append([CRAWLERS.get(name, name), threads[name], f"{pages:,}",
                     f"{min(cold):.2f} / {median(cold):.2f} / {max(cold):.2f}" if cold else "-",
                     f"{min(second):.2f} / {median(second):.2f}" if second else "-",
                     f"{min(warm):.2f} / {median(warm):.2f}" if warm else "-",
                     f"{pages / median(cold):,.0f}" if cold else "-",
                     f"{median(client[name]):.2f}" if name in client else "-", str(bad[name])])
    report.table(["server", "serving threads", "pages", "cold s (best / median / worst)",
                  "second s (best / median)", "warm s (best / median)",
                  "cold pages/s", "client's own s (cold)", "not 200"], body)
    spent = OrderedDict()
    for r in rows:
        if r[0] == "crawlkind" and r[2] == "cold":
            entry = spent.setdefault(r[1], {}).setdefault(r[3], [0, 0.0])
            entry[0] += int(r[4])
            entry[1] += float(r[5])
    if spent:
        report.md.append("")
        report.note("Cold crawl, mean time from request to reply by kind of page (ms):")
        kinds = [k for k in KINDS if any(k in s for s in spent.values())]
        report.table(["server"] + kinds, [[CRAWLERS.get(n, n)] + [
            f"{s[k][1] / s[k][0] * 1000:.3f}" if k in s and s[k][0] else "-" for k in kinds]
            for n, s in spent.items()])
    cold = {n: median(p["cold"]) for n, p in seconds.items() if p.get("cold")}
    if "serving" in cold and "main-thread" in cold:
        report.target(cold["serving"] <= cold["main-thread"] and not bad.get("serving"),
                      "cold crawl with the serving threads at least as fast as with every connection on the main "
                      f"thread: {cold['serving']:.2f} s against {cold['main-thread']:.2f} s (medians)")
    if "serving" in cold and "baseline" in cold:
        report.target(cold["serving"] <= 1.2 * cold["baseline"] and not bad.get("serving"),
                      "cold crawl with the serving threads at most 1.2 times as long as the baseline program: "
                      f"{cold['serving']:.2f} s against {cold['baseline']:.2f} s (medians, "
                      f"{cold['serving'] / cold['baseline']:.2f} times)")


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    rows = read_rows(sys.argv[1])
    report = Report()
    loads = [r for r in rows if r[0] == "load"]
    if loads:
        report.note("Machine load (uptime): " + "; ".join(f"{r[1]}: {r[2]}" for r in loads))
    http_section(rows, report)
    memory_section(rows, report)
    crawl_section(rows, report)
    snapshot_section(rows, report)
    if report.targets:
        report.heading("Targets")
        for met, line in report.targets:
            report.text.append(("met     " if met else "MISSED  ") + line)
            report.md.append(("- met: " if met else "- **missed**: ") + line)
    print("\n".join(report.text).lstrip("\n"))
    if len(sys.argv) == 3:
        with open(sys.argv[2], "w", encoding="utf-8") as f:
            f.write("## Benchmark results\n\nMade by `bench/run`.\n" + "\n".join(report.md) + "\n")
    sys.exit(0 if all(met for met, _ in report.targets) else 1)


if __name__ == "__main__":
    main()
