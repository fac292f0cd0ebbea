"""Rotating requests for bench/http: many people and many search texts.

Usage: http-paths.py BASE WWW OUT COUNT

BASE is the running corvello ("http://127.0.0.1:PORT"), WWW the folder nginx
serves, OUT a folder for the lists. Takes COUNT people from the all-persons
page (spread over the whole list) and COUNT different search texts made
from their names, fetches each answer once from corvello and stores its
bytes in WWW under a name of its own. For each kind (person, vcard, search)
it writes OUT/<kind>.corvello (corvello's paths, one a line) and
OUT/<kind>.nginx (nginx's paths to the same bytes, in the same order), and
prints one line per kind: the kind, the mean size in bytes and the first
path.
"""
import html
import http.client
import os
import re
import sys
import urllib.parse

base, www, out, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
host, port = urllib.parse.urlsplit(base).hostname, urllib.parse.urlsplit(base).port
connection = http.client.HTTPConnection(host, port, timeout=60)


def get(path):
    global connection
    for attempt in range(2):
        try:
            connection.request("GET", path)
            reply = connection.getresponse()
            body = reply.read()
            if reply.status != 200:
                sys.exit(f"{path} answered {reply.status}")
            return body
        except (http.client.HTTPException, ConnectionError):
            connection.close()
            connection = http.client.HTTPConnection(host, port, timeout=60)
    sys.exit(f"{path} could not be fetched")


listing = get("/qel?op=persons").decode("utf-8", "replace")
people = []
seen = set()
for m in re.finditer(r"op=person&amp;personID=([0-9A-F-]+)'?\"?[^>]*>([^<]*)<", listing):
    pid, name = m.group(1), html.unescape(m.group(2)).strip()
    if pid not in seen:
        seen.add(pid)
        people.append((pid, name))
if len(people) < count:
    sys.exit(f"the persons page links only {len(people)} people, {count} wanted")
step = len(people) / count
chosen = [people[int(i * step)] for i in range(count)]

# Search texts: pieces of the names as typed (three to six characters from
# anywhere in a name, blanks included), each different.
texts = []
taken = set()
for length in (3, 4, 5, 6):
    for pid, name in chosen:
        name = name.lower()
        for start in range(0, max(0, len(name) - length) + 1, 2):
            piece = name[start:start + length]
            if piece.strip() == piece and piece not in taken:
                taken.add(piece)
                texts.append(piece)
                break
    if len(texts) >= count:
        break
if len(texts) < count:
    sys.exit(f"only {len(texts)} different search texts, {count} wanted")
texts = texts[:count]

kinds = {
    "person": [(f"/qel?op=person&personID={pid}", "html") for pid, _ in chosen],
    "vcard": [(f"/card.vcf?op=person&personID={pid}&asVCard=1", "vcf") for pid, _ in chosen],
    "search": [("/qel?op=search&xq=" + urllib.parse.quote(t, safe=""), "html") for t in texts],
}
for kind, paths in kinds.items():
    total = 0
    with open(os.path.join(out, kind + ".corvello"), "w") as c, open(os.path.join(out, kind + ".nginx"), "w") as n:
        for i, (path, ext) in enumerate(paths):
            body = get(path)
            total += len(body)
            name = f"{kind}-{i}.{ext}"
            with open(os.path.join(www, name), "wb") as f:
                f.write(body)
            c.write(path + "\n")
            n.write("/" + name + "\n")
    print(kind, round(total / len(paths)), paths[0][0])
