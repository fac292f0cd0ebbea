"""Cards for the address-book snapshot benchmark, and the peer's parse time.

  snapshot_cards.py generate N DIR   writes N generated contacts twice: as
                                     DIR/folder/*.vcf (one card a file) and
                                     as DIR/all.vcf (one file)
  snapshot_cards.py vobject PATH     parses the cards at PATH (a folder or a
                                     file) with python3-vobject and prints the
                                     seconds it took and the number of cards
"""
import os
import random
import sys
import time
import uuid

FIRST = ["Anna", "Björn", "Chloé", "Daniel", "Élodie", "Fatima", "Günther", "Hiroshi", "Ingrid", "Jürgen",
         "Karin", "Lars", "Marta", "Nils", "Olga", "Pierre", "Quentin", "Rosa", "Søren", "Tomás",
         "Ulla", "Victor", "Wen", "Xavier", "Yara", "Zoë", "伟", "静", "Åsa", "Øystein"]
LAST = ["Andersson", "Bauer", "Castillo", "Dubois", "Eriksen", "Fischer", "García", "Hansen", "Ivanova",
        "Jensen", "Keller", "Lefèvre", "Müller", "Nyström", "O'Brien", "Petrov", "Quist", "Rossi",
        "Schmidt", "Tanaka", "Urban", "Vogel", "Weiß", "Xu", "Yilmaz", "Zimmermann", "王", "李", "陈"]
WORDS = ["Maritime", "Optics", "Software", "Bakery", "Health", "Legal", "Aerospace", "Dairy", "Logistics",
         "Trading", "Architects", "Brewery", "Textiles", "Robotics", "Energy", "Media"]
CATEGORIES = ["Customers", "Suppliers", "Friends", "Family", "Book Club", "Running Team", "Press",
              "Board", "Alumni", "Neighbours", "Volunteers", "Partners"]
PHONE_TYPES = ["HOME,VOICE", "WORK,VOICE", "CELL", "MAIN", "PAGER", "HOME,FAX", "WORK,FAX", "OTHER"]


def esc(text):
    return text.replace("\\", "\\\\").replace(",", "\\,").replace(";", "\\;").replace("\n", "\\n")


def fold(line):
    out, cur = [], ""
    for ch in line:
        if len((cur + ch).encode()) > (75 if not out else 74):
            out.append(cur)
            cur = ch
        else:
            cur += ch
    out.append(cur)
    return "\r\n ".join(out) + "\r\n"


def card(i, rnd, companies):
    first, last = rnd.choice(FIRST), rnd.choice(LAST)
    company = companies[i % len(companies)]
    lines = ["BEGIN:VCARD", "VERSION:3.0",
             "N:%s;%s;;;" % (esc(last), esc(first)), "FN:%s %s" % (first, last),
             "ORG:%s;Department %d" % (esc(company), i % 7), "TITLE:Role %d" % (i % 40)]
    for t in rnd.sample(PHONE_TYPES, rnd.randint(1, 3)):
        lines.append("TEL;TYPE=%s:+1 555 %04d %04d" % (t, rnd.randint(0, 9999), i % 10000))
    if i % 10 == 0:
        lines += ["item1.TEL:+1 555 0199 %04d" % (i % 10000), "item1.X-ABLabel:Boat"]
    lines.append("EMAIL;TYPE=INTERNET,WORK:person%d@company%d.example" % (i, i % len(companies)))
    if i % 3 == 0:
        lines.append("EMAIL;TYPE=INTERNET,HOME:person%d@mail.example" % i)
    lines.append("ADR;TYPE=WORK:;;%d Harbour Street\\nBuilding %d;Springfield;ST;%05d;Country %d"
                 % (i % 900 + 1, i % 12, i % 99999, i % 30))
    lines.append("BDAY:%04d-%02d-%02d" % (1940 + i % 60, 1 + i % 12, 1 + i % 28))
    if i % 4 == 0:
        lines.append("NOTE:" + esc("Met at the fair in %d.\nPrefers e-mail; calls only after 10:00, "
                                   "never on Fridays. Knows everyone in the %s trade." % (2000 + i % 24, company)))
    lines.append("CATEGORIES:" + ",".join(esc(c) for c in rnd.sample(CATEGORIES, rnd.randint(0, 2))))
    lines.append("UID:" + str(uuid.UUID(int=rnd.getrandbits(128), version=4)))
    lines.append("REV:2024%02d%02dT%02d%02d00Z" % (1 + i % 12, 1 + i % 28, i % 24, i % 60))
    lines.append("END:VCARD")
    return "".join(fold(line) for line in lines if line != "CATEGORIES:")


def generate(count, target):
    rnd = random.Random(count)
    companies = ["%s %s %d" % (rnd.choice(LAST), rnd.choice(WORDS), n) for n in range(max(1, count // 20))]
    folder = os.path.join(target, "folder")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(target, "all.vcf"), "w", encoding="utf-8", newline="") as everything:
        for i in range(count):
            text = card(i, rnd, companies)
            everything.write(text)
            with open(os.path.join(folder, "%06d.vcf" % i), "w", encoding="utf-8", newline="") as one:
                one.write(text)


def parse_with_vobject(path):
    import vobject
    files = [path] if os.path.isfile(path) else sorted(
        os.path.join(path, f) for f in os.listdir(path) if f.endswith(".vcf"))
    start = time.perf_counter()
    cards = 0
    for name in files:
        with open(name, encoding="utf-8") as f:
            for _ in vobject.readComponents(f.read()):
                cards += 1
    print("%.3f %d" % (time.perf_counter() - start, cards))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "generate":
        generate(int(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "vobject":
        parse_with_vobject(sys.argv[2])
    else:
        sys.exit(__doc__)
