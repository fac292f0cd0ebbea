#!/usr/bin/env python3
"""Walks the group and company pages of a running server the way a visitor
clicks through them, and checks what every page holds.

Usage: group-company-crawl.py BASE [NAME=COUNT ...]
BASE is "http://127.0.0.1:PORT/qel"; each NAME=COUNT is a group that the
groups overview must list with that number of records.

Every page is well-formed XML with no placeholder left; every link on them
answers 200, except the letters (of the menus and of the navigation tabs)
under which no name is filed, which answer 404 with the none-available page. Each group's page
lists as many persons as its overview row counts; each company's page lists
the persons its row on the all-companies page links; the letter pages
together list every company once. Only the standard library is used.
"""
import html
import re
import sys
import urllib.error
import urllib.parse
import urllib.request
import xml.parsers.expat

base = sys.argv[1]
expected_groups = sys.argv[2:]
server = base.rsplit("/", 1)[0]
answers = {}


def fail(message):
    sys.exit("FAIL: " + message)


def fetch(url):
    if url not in answers:
        try:
            with urllib.request.urlopen(url, timeout=10) as reply:
                answers[url] = (reply.status, reply.read().decode("utf-8"))
        except urllib.error.HTTPError as error:
            answers[url] = (error.code, error.read().decode("utf-8", "replace"))
    return answers[url]


def page(url):
    status, text = fetch(url)
    if status != 200:
        fail("%s answered %d" % (url, status))
    parser = xml.parsers.expat.ParserCreate()
    try:
        parser.Parse(text, True)
    except xml.parsers.expat.ExpatError as error:
        fail("%s is not well-formed: %s" % (url, error))
    if "[[" in text:
        fail("a placeholder reached the browser on " + url)
    return text


def links(url, text):
    return {target(url, href)
            for href in re.findall(r"""(?:href|src)=["']([^"']*)["']""", text, re.I)}


def target(page_url, href):
    return urllib.parse.urljoin(page_url, html.unescape(href))


def person_ids(text):
    return re.findall(r"op=person&amp;personID=([0-9A-F-]{35})", text)


visited = {}  # url -> text of the pages the walk reads

overview_url = base + "?op=groups"
overview = visited[overview_url] = page(overview_url)
group_rows = re.findall(
    r'href="([^"]*op=group&amp;groupID=[0-9A-F-]{35})">\r([^\r]*)\r</a></td>\r<td align="right">(\d+) record\(s\)</td>',
    overview)
if len({href for href, _, _ in group_rows}) != len(group_rows):
    fail("a group has two rows on the overview")
shown = ["%s=%s" % (html.unescape(name), count) for _, name, count in group_rows]
for group in expected_groups:
    if group not in shown:
        fail("the overview lacks %s; it lists %s" % (group, ", ".join(shown)))
for href, name, count in group_rows:
    url = target(overview_url, href)
    members = visited[url] = page(url)
    if "Members of '" + name + "'" not in members:
        fail("the page of group %s has another headline" % name)
    if len(set(person_ids(members))) != int(count) or len(person_ids(members)) != int(count):
        fail("group %s counts %s records but lists %d" % (name, count, len(person_ids(members))))

companies_url = base + "?op=companies"
companies = visited[companies_url] = page(companies_url)
row = re.compile(r'href="([^"]*op=company&amp;companyName=[^"]*)">\r([^\r]*)\r</a>\r</td>\r<td [^>]*> (.*?) </td>\r</tr>')
company_rows = row.findall(companies)
if not company_rows:
    fail("the all-companies page lists no company")
for href, name, member_links in company_rows:
    url = target(companies_url, href)
    members = visited[url] = page(url)
    if sorted(person_ids(members)) != sorted(person_ids(member_links)):
        fail("the page of company %s does not list the persons of its row" % name)

on_letters = []
for href in sorted({target(companies_url, h) for h in re.findall(r"href='([^']*op=companies&amp;letter=[^']*)'", companies)}):
    status, text = fetch(href)
    if status == 404 and "None available." in text:
        continue
    visited[href] = page(href)
    on_letters += [name for _, name, _ in row.findall(text)]
if sorted(on_letters) != sorted(name for _, name, _ in company_rows):
    fail("the letter pages do not list every company once")

# every other link of these pages, persons and the frame's own files included
for url in sorted(set().union(*(links(url, text) for url, text in visited.items()))):
    if not url.startswith(server) or url in visited:
        continue
    status, text = fetch(url)
    if "&letter=" in url and status == 404 and "None available." in text:
        continue
    if status != 200:
        fail("%s answered %d" % (url, status))
print("%d groups, %d companies, %d links" % (len(group_rows), len(company_rows), len(answers)))
