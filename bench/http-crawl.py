"""The site's pages for bench/http-crawl, found once and then asked once each.

Usage: http-crawl.py discover PORT OUT
       http-crawl.py crawl PORT PATHS

discover follows the links of the site on 127.0.0.1:PORT from its root, as a
crawler does, and writes every page it reached to OUT (one path a line, in
the order found): the welcome page, the letter pages of persons and
companies, every person page and vCard, the groups and each group's page,
each company's page, the birthdays, the search form and the settings. Links
to other hosts are not followed, nor the frames that show any page in a split
view, the style sheets and scripts (files, not pages) and the settings
page's links that choose a style (each adds a parameter to the next, without
end). Prints how many pages of each kind it found.

crawl asks for each path of PATHS once, in order, on one kept-alive
connection (a new one whenever the server ends it), reading each reply
before the next request, and prints one line: the pages asked, the seconds
from the first request to the last reply, the replies other than 200, the
bytes of the bodies and the client's own processor seconds; then, for each
kind of page, a line "kind KIND COUNT SECONDS" with the time its requests
took from request to reply.
"""
import collections
import html
import http.client
import re
import sys
import time
import urllib.parse

LINK = re.compile(r"""(?:href|src)\s*=\s*(?:"([^"]*)"|'([^']*)')""", re.I)
NOT_PAGES = {"splitcols", "splitrows", "style", "script"}


def connect(port):
    return http.client.HTTPConnection("127.0.0.1", port, timeout=60)


def kind_of(path):
    query = urllib.parse.parse_qs(urllib.parse.urlsplit(path).query)
    op = query.get("op", ["welcome"])[0].lower()
    if op == "person":
        return "vcard" if "asVCard" in query else "person"
    if op in ("persons", "companies", "groups", "birthdays"):
        return "list"
    if op in ("company", "group"):
        return op
    return "other"


def discover(port, out):
    site = "127.0.0.1:%d" % port
    connection = connect(port)
    seen, queue, found = {"/"}, collections.deque(["/"]), []
    while queue:
        path = queue.popleft()
        connection.request("GET", path)
        reply = connection.getresponse()
        body = reply.read()
        if reply.status != 200:
            sys.exit(f"{path} answered {reply.status}")
        found.append(path)
        if not (reply.getheader("Content-Type") or "").startswith("text/html"):
            continue
        for m in LINK.finditer(body.decode("utf-8", "replace")):
            target = urllib.parse.urlsplit(urllib.parse.urljoin(
                "http://" + site + path, html.unescape(m.group(1) or m.group(2) or "")))
            if target.scheme != "http" or target.netloc != site:
                continue
            query = urllib.parse.parse_qs(target.query)
            op = query.get("op", ["welcome"])[0].lower()
            if op in NOT_PAGES or (op == "settings" and len(query) > 1):
                continue
            link = target.path + ("?" + target.query if target.query else "")
            if link not in seen:
                seen.add(link)
                queue.append(link)
    with open(out, "w") as f:
        f.writelines(p + "\n" for p in found)
    kinds = collections.Counter(kind_of(p) for p in found)
    print(len(found), " ".join(f"{k}={n}" for k, n in sorted(kinds.items())))


def crawl(port, paths_file):
    with open(paths_file) as f:
        paths = [line.rstrip("\n") for line in f if line.strip()]
    kinds = [kind_of(p) for p in paths]
    spent = collections.defaultdict(float)
    connection = connect(port)
    # A connection made before the clock starts, as a crawler's first page
    # would find it.
    connection.connect()
    bad = 0
    size = 0
    cpu = time.process_time()
    start = time.perf_counter()
    for path, kind in zip(paths, kinds):
        asked = time.perf_counter()
        for attempt in range(2):
            try:
                connection.request("GET", path)
                reply = connection.getresponse()
                body = reply.read()
                break
            except (http.client.HTTPException, ConnectionError):
                # The server ended the connection at its keep-alive limit
                # between two requests.
                connection.close()
                connection = connect(port)
                if attempt:
                    raise
        spent[kind] += time.perf_counter() - asked
        size += len(body)
        if reply.status != 200:
            bad += 1
    took = time.perf_counter() - start
    cpu = time.process_time() - cpu
    connection.close()
    print(f"{len(paths)} {took:.3f} {bad} {size} {cpu:.3f}")
    for kind in sorted(spent):
        print(f"kind {kind} {kinds.count(kind)} {spent[kind]:.3f}")


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("discover", "crawl"):
        sys.exit(__doc__)
    (discover if sys.argv[1] == "discover" else crawl)(int(sys.argv[2]), sys.argv[3])
