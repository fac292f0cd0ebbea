"""The site in a real browser (headless Chromium through its driver).

Usage: site_check.py BASE_URL SAMPLE_BOOK_DIR MODE
MODE "visitor": crawls every page reachable from the welcome page, types into
the search, switches the style, uses the font-size script and downloads a
vCard. It also posts a board article and a task through their forms. When the
environment names CORVELLO_SITE_PICTURES, the pages are drawn there in both
styles. MODE "protected": the site asks for a password (user "owner",
password from CORVELLO_TEST_PASSWORD) and serves nothing without it. MODE
"long": the book holds values too long for a line, which must not widen the
pages. In the visitor and protected modes a form on a page of another site
(another port of 127.0.0.1) posts a task, which must not be stored.
Exits 77 when the browser cannot start here.
"""
import functools
import glob
import http.server
import os
import re
import shutil
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request
import base64
import xml.dom.minidom

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
    from selenium.common.exceptions import InvalidSessionIdException, TimeoutException
except ImportError:
    print("SKIP: python3-selenium is not installed")
    sys.exit(77)

BASE, BOOK, MODE = sys.argv[1], sys.argv[2], sys.argv[3]
failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def start_browser(profile, downloads):
    if not (os.path.exists("/usr/bin/chromium") and os.path.exists("/usr/bin/chromedriver")):
        print("SKIP: chromium or chromedriver is not installed")
        sys.exit(77)
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                 "--no-first-run", "--disable-component-update", "--disable-sync", "--disable-quic",
                 "--disable-dev-shm-usage", "--user-data-dir=" + profile):
        options.add_argument(flag)
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    options.page_load_strategy = "eager"
    # Other checks start and stop a system bus of their own; a browser that
    # found it aborts when it goes away, so the browser is kept off every bus.
    nowhere = "unix:path=" + os.path.join(profile, "no-bus")
    env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=nowhere, DBUS_SESSION_BUS_ADDRESS=nowhere)
    # A busy machine can miss the driver's start-up deadline once or twice.
    for attempt in range(3):
        try:
            driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver", env=env), options=options)
            break
        except Exception as error:
            reason = str(error).splitlines()[0] if str(error) else type(error).__name__
            print("the browser did not start (attempt %d): %s" % (attempt + 1, reason))
            time.sleep(3)
    else:  # the browser cannot start in this place
        print("SKIP: the browser does not start here")
        sys.exit(77)
    driver.set_page_load_timeout(120)
    return driver


def load(driver, url):
    """Opens a page; a loaded machine may miss one page-load deadline."""
    try:
        driver.get(url)
    except TimeoutException:
        driver.get(url)


def follow(driver, link):
    """Clicks a link and waits until the page it leads to has loaded whole
    (a click does not wait for the page, and the pages load eagerly)."""
    target = link.get_attribute("href")
    link.click()
    WebDriverWait(driver, 60).until(lambda d: d.current_url == target)
    settled(driver)


def script_errors(driver):
    return [entry["message"] for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]


def fetch(url, auth=None):
    request = urllib.request.Request(url)
    if auth:
        request.add_header("Authorization", "Basic " + base64.b64encode(auth.encode()).decode())
    try:
        with urllib.request.urlopen(request, timeout=20) as reply:
            return reply.status, reply.headers, reply.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, error.read()


def links_of(url, body):
    found = []
    for href in re.findall(r'href\s*=\s*["\']([^"\']*)["\']', body, re.I):
        href = href.replace("&amp;", "&")
        if href.startswith(("mailto:", "javascript:", "#")):
            continue
        absolute = urllib.parse.urljoin(url, href)
        if not absolute.startswith(BASE):
            continue  # the maker's site and other hosts
        found.append(absolute.split("#")[0])
    return found


def page_key(url):
    """One key per page: a parameter given twice counts once (its last value),
    and the page a split view frames counts by its own key. The settings and
    split links carry the page they were on, so raw addresses never repeat."""
    parts = urllib.parse.urlsplit(url)
    params = dict(urllib.parse.parse_qsl(parts.query, keep_blank_values=True))
    if "URL" in params:
        params["URL"] = page_key(urllib.parse.urljoin(BASE, params["URL"]))
    return parts.path + "?" + "&".join("%s=%s" % item for item in sorted(params.items()))


def crawl(driver):
    start = BASE + "qel?op=welcome"
    seen, queue = {page_key(start)}, [start]
    pages = 0
    while queue:
        url = queue.pop(0)
        status, headers, data = fetch(url)
        kind = headers.get("Content-Type", "")
        if status >= 400:
            fail("%s answers %d" % (url, status))
            continue
        if "html" not in kind:
            continue  # style sheets, scripts, images and vCards are checked elsewhere
        text = data.decode("utf-8", "replace")
        try:
            xml.dom.minidom.parseString(data)
        except Exception as error:
            fail("%s is not well-formed XML: %s" % (url, error))
        load(driver, url)
        ordinary_values_keep_their_look(driver, url)
        # after the page has loaded whole, so that its errors are counted with it
        for message in script_errors(driver):
            fail("%s logs a script error: %s" % (url, message))
        pages += 1
        for link in links_of(url, text):
            # the stock page asks an outside chart service, which tests never reach
            if page_key(link) not in seen and "op=stock" not in link:
                seen.add(page_key(link))
                queue.append(link)
    print("crawled %d pages" % pages)
    if pages < 20:
        fail("only %d pages were reachable from the welcome page" % pages)


def search(driver):
    load(driver, BASE + "qel?op=search")
    field = driver.find_element(By.ID, "txtName")
    # what a screen reader announces for the field
    if field.accessible_name.strip() != "Search for:":
        fail("the search field's accessible name is %r, not its label 'Search for:'" % field.accessible_name)
    field.send_keys("mü")
    try:
        WebDriverWait(driver, 60).until(lambda d: "Müller" in d.find_element(By.ID, "nameList").text)
    except Exception:
        fail("typing 'mü' into the search shows no Müller: %r" % driver.find_element(By.ID, "nameList").text)
    field.clear()
    driver.execute_script("window.__injected = false;")
    field.send_keys("<script>window.__injected = true;</script><img src=x onerror='window.__injected=true'>")
    # the findings for the whole text are in once the page stops searching
    WebDriverWait(driver, 60).until(lambda d: d.find_element(By.ID, "feedback").text == "")
    if driver.execute_script("return window.__injected;"):
        fail("text typed into the search ran as a script")
    if driver.find_elements(By.CSS_SELECTOR, "#nameList script, #nameList img"):
        fail("text typed into the search became markup")
    for message in script_errors(driver):
        fail("the search logs a script error: %s" % message)


def style_in_use(driver):
    settled(driver)
    return driver.execute_script(
        "var r=[];for(var i=0;i<document.styleSheets.length;i++){try{var s=document.styleSheets[i];"
        "for(var j=0;j<s.cssRules.length;j++)r.push(s.cssRules[j].cssText);}catch(e){}}return r.join('\\n');")


def styles(profile, downloads):
    driver = start_browser(profile, downloads)
    load(driver, BASE + "qel?op=about")
    sea = style_in_use(driver)
    choose_style(driver, "Purist")
    load(driver, BASE + "qel?op=about")
    purist = style_in_use(driver)
    if not sea or sea == purist:
        fail("choosing Purist on the settings page does not change the style sheet in use")
    driver.quit()
    # the choice outlives the browser
    driver = start_browser(profile, downloads)
    load(driver, BASE + "qel?op=about")
    if style_in_use(driver) != purist:
        fail("the chosen style is lost when the browser restarts")
    choose_style(driver, "Sea")
    load(driver, BASE + "qel?op=about")
    if style_in_use(driver) != sea:
        fail("choosing Sea again does not bring its style sheet back")
    return driver


def split_and_font(driver):
    load(driver, BASE + "qel?op=about")
    for title in ("Horizontal split view", "Vertical split view"):
        links = driver.find_elements(By.CSS_SELECTOR, "a[title='%s']" % title)
        if not links:
            continue  # switched off in the interface configuration
        follow(driver, links[0])
        frames = driver.find_elements(By.TAG_NAME, "frame")
        if len(frames) != 2:
            fail("%s shows %d frames" % (title, len(frames)))
        for frame in frames:
            driver.switch_to.frame(frame)
            if "Corvello" not in driver.page_source and "qel" not in driver.current_url:
                fail("a frame of %s shows no page of this server" % title)
            driver.switch_to.default_content()
        load(driver, BASE + "qel?op=about")
    # the font-size script, with the cookie script it needs
    load(driver, BASE + "qel?op=about")
    for name in ("cookies", "fontSizer"):
        driver.execute_script(
            "var s=document.createElement('script');s.src='qel?op=script&name=%s';"
            "document.head.appendChild(s);" % name)
    WebDriverWait(driver, 60).until(lambda d: d.execute_script("return typeof fontSizer === 'object';"))
    driver.execute_script("document.body.style.fontSize='23px'; fontSizer.adjust(2);")
    if driver.execute_script("return document.body.style.fontSize;") != "24px":
        fail("the font-size control does not grow the text")
    if "fontSize=24" not in driver.execute_script("return document.cookie;"):
        fail("the font-size control does not remember the size")
    for message in script_errors(driver):
        fail("the split views or the font size log a script error: %s" % message)


def vcard(driver, downloads):
    load(driver, BASE + "qel?op=persons")
    person = next((a.get_attribute("href") for a in driver.find_elements(By.TAG_NAME, "a")
                   if "op=person&" in (a.get_attribute("href") or "")), None)
    if not person:
        fail("the persons page links no person")
        return
    load(driver, person)
    card_link = next((a.get_attribute("href") for a in driver.find_elements(By.TAG_NAME, "a")
                      if "asVCard" in (a.get_attribute("href") or "")), None)
    if not card_link:
        fail("the person page %s offers no vCard" % person)
        return
    load(driver, card_link)
    deadline = time.time() + 60
    files = []
    while time.time() < deadline:
        files = [f for f in glob.glob(os.path.join(downloads, "*")) if not f.endswith(".crdownload")]
        if files:
            break
        time.sleep(0.2)
    if not files:
        fail("the vCard %s was not downloaded" % card_link)
        return
    got = open(files[0], "rb").read()
    cards = [open(f, "rb").read() for f in glob.glob(os.path.join(BOOK, "**", "*.vcf"), recursive=True)]
    if not any(got == c or got in c for c in cards):
        fail("the downloaded vCard %s is not a card of the book as stored" % os.path.basename(files[0]))


def click_save(driver):
    driver.find_element(By.XPATH, "//a[.//div[contains(normalize-space(.), 'Save')]]").click()


def type_into(driver, field, text):
    element = driver.find_element(By.ID, field)
    element.clear()
    element.send_keys(text)


def portal(driver):
    """An article and a task typed into their forms reach their lists and the start page."""
    stamp = str(int(time.time()))
    article = "Board news & <notes> " + stamp
    task = "Water the plants \"now\" " + stamp
    load(driver, BASE + "qel?op=board&sub=form")
    type_into(driver, "BoardArticleTitle", article)
    type_into(driver, "BoardArticleTeaser", "C++ at 50%41")
    type_into(driver, "BoardArticleText", "First line\nSecond line")
    click_save(driver)
    WebDriverWait(driver, 60).until(lambda d: "sub=form" not in d.current_url)
    load(driver, BASE + "qel?op=tasks&sub=form")
    driver.find_element(By.CSS_SELECTOR, "input[name='TaskSeverity'][value='1']").click()
    type_into(driver, "TaskTitle", task)
    type_into(driver, "TaskOwner", "Anna")
    type_into(driver, "TaskTeaser", "Before Friday")
    type_into(driver, "TaskDescription", "Both rooms")
    click_save(driver)
    WebDriverWait(driver, 60).until(lambda d: "sub=form" not in d.current_url)
    for op, title in (("board", article), ("tasks", task), ("start", article), ("start", task)):
        load(driver, BASE + "qel?op=" + op)
        if title not in driver.find_element(By.TAG_NAME, "body").text:
            fail("%r posted through its form is not shown on %s" % (title, op))
    for message in script_errors(driver):
        fail("the board or task forms log a script error: %s" % message)


def task_description_round_trip(driver):
    """Saving a task unchanged stores it unchanged, line ends at the start included."""
    title = "Line ends " + str(int(time.time()))
    load(driver, BASE + "qel?op=tasks&sub=form")
    type_into(driver, "TaskTitle", title)
    type_into(driver, "TaskDescription", "\n\nTwo")
    click_save(driver)
    WebDriverWait(driver, 60).until(lambda d: "sub=form" not in d.current_url)
    load(driver, driver.find_element(By.PARTIAL_LINK_TEXT, title).get_attribute("href"))
    for save in (1, 2):
        load(driver, driver.find_element(By.LINK_TEXT, "Edit").get_attribute("href"))
        shown = driver.find_element(By.ID, "TaskDescription").get_attribute("value")
        if shown != "\n\nTwo":
            fail("after %d save(s) the task form shows the description %r, stored as %r" % (save - 1, shown, "\r\n\r\nTwo"))
            return
        click_save(driver)
        WebDriverWait(driver, 60).until(lambda d: "sub=edit" not in d.current_url)


def foreign_form(driver, auth=None):
    """A page of another site that posts the task form stores nothing (403);
    the site's own forms write (portal)."""
    title = "Forged " + str(int(time.time()))
    fields = {"op": "tasks", "sub": "new", "rowid": "", "TaskSeverity": "0", "TaskTitle": title,
              "TaskTeaser": "t", "TaskDescription": "d", "TaskOwner": "Mallory", "TaskDelegate": ""}
    inputs = "".join("<input type='hidden' name='%s' value='%s'/>" % item for item in fields.items())
    page = ("<html><body><form id='forged' method='post' action='%sqel'>%s</form>"
            "<script>document.getElementById('forged').submit();</script></body></html>" % (BASE, inputs)).encode()

    class ForeignSite(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)

        def log_message(self, *args):
            pass

    site = http.server.HTTPServer(("127.0.0.1", 0), ForeignSite)
    threading.Thread(target=site.serve_forever, daemon=True).start()
    try:
        load(driver, "http://127.0.0.1:%d/" % site.server_port)
        WebDriverWait(driver, 60).until(lambda d: d.current_url.startswith(BASE))
        try:
            WebDriverWait(driver, 60).until(lambda d: "None available." in d.page_source)
        except TimeoutException:
            fail("a form on another site is not answered with the refusal page")
    finally:
        site.shutdown()
        site.server_close()
    # The browser logs the refusal; it is no fault of the page that follows.
    script_errors(driver)
    status, _, body = fetch(BASE + "qel?op=tasks", auth)
    if status != 200:
        fail("the task list answers %d after a forged post" % status)
    elif title in body.decode("utf-8", "replace"):
        fail("a form on another site stored a task")


PICTURED = ("welcome", "persons", "person", "groups", "companies", "birthdays", "search", "board", "tasks")


def choose_style(driver, name):
    load(driver, BASE + "qel?op=settings")
    follow(driver, driver.find_element(By.LINK_TEXT, name))


def pictures(driver):
    folder = os.environ.get("CORVELLO_SITE_PICTURES")
    if not folder:
        return
    os.makedirs(folder, exist_ok=True)
    driver.set_window_size(1280, 860)
    load(driver, BASE + "qel?op=persons")
    person = next((a.get_attribute("href") for a in driver.find_elements(By.TAG_NAME, "a")
                   if "op=person&" in (a.get_attribute("href") or "")), None)
    for style in ("Sea", "Purist"):
        choose_style(driver, style)
        for page in PICTURED:
            url = person if page == "person" else BASE + "qel?op=" + page
            if not url:
                continue
            load(driver, url)
            if page == "search":
                driver.find_element(By.ID, "txtName").send_keys("mü")
                WebDriverWait(driver, 60).until(lambda d: "Müller" in d.find_element(By.ID, "nameList").text)
            driver.save_screenshot(os.path.join(folder, "%s-%s.png" % (page, style.lower())))
            ordinary_values_keep_their_look(driver, "%s, %s style" % (page, style))
    choose_style(driver, "Sea")


# Elements that reach past the window's right edge, as "tag: text" (at most five),
# and whether the page scrolls sideways at all.
OVERFLOW_SCRIPT = """
var width = document.documentElement.clientWidth, out = [];
var all = document.querySelectorAll(arguments[0]);
for (var i = 0; i < all.length && out.length < 5; i++) {
  var r = all[i].getBoundingClientRect();
  if (r.width > 0 && r.right > width + 1)
    out.push(all[i].tagName + ' ' + Math.round(r.right) + 'px: ' + all[i].textContent.slice(0, 40));
}
if (document.documentElement.scrollWidth > width + 1)
  out.push('the page scrolls sideways: ' + document.documentElement.scrollWidth + 'px in ' + width + 'px');
return out;
"""


# Where the rules that break long words move anything on the page: the
# elements whose place or size differs without them (at most five).
WRAP_MOVES_SCRIPT = """
var all = document.body.getElementsByTagName('*');
function places() {
  var out = [];
  for (var i = 0; i < all.length; i++) {
    var r = all[i].getBoundingClientRect();
    out.push([r.left, r.top, r.width, r.height].map(Math.round).join(','));
  }
  return out;
}
var kept = places();
var off = document.createElement('style');
off.textContent = 'body, td { overflow-wrap: normal !important; }';
document.head.appendChild(off);
var without = places();
off.remove();
var moved = [];
for (var i = 0; i < kept.length && moved.length < 5; i++)
  if (kept[i] !== without[i])
    moved.push(all[i].tagName + ' ' + without[i] + ' -> ' + kept[i] + ': ' + all[i].textContent.slice(0, 40));
return moved;
"""


def settled(driver):
    """Waits until the page has its style sheet and images (the pages load eagerly)."""
    WebDriverWait(driver, 60).until(lambda d: d.execute_script("return document.readyState;") == "complete")


def ordinary_values_keep_their_look(driver, what):
    settled(driver)
    for moved in driver.execute_script(WRAP_MOVES_SCRIPT):
        fail("%s: breaking long words moves an ordinary value: %s" % (what, moved))


def long_values():
    """A 500-character name, a 300-character company and a 2,000-character
    address wrap inside their cells: every cell, link and the person's frame
    stay within the window, in both styles and at two window widths."""
    work = tempfile.mkdtemp()
    driver = start_browser(os.path.join(work, "profile"), work)
    try:
        load(driver, BASE + "qel?op=persons")
        person = next((a.get_attribute("href") for a in driver.find_elements(By.TAG_NAME, "a")
                       if "op=person&" in (a.get_attribute("href") or "") and len(a.text) > 400), None)
        if not person:
            fail("the persons page links no person with the long name")
            return
        checked = {"persons list": (BASE + "qel?op=persons", "td, a"),
                   "companies page": (BASE + "qel?op=companies", "td, a"),
                   "person page": (person, "td, a, .textarea, .headline")}
        for style in ("Sea", "Purist"):
            choose_style(driver, style)
            for width in (1280, 1024):
                driver.set_window_size(width, 860)
                for name, (url, selector) in checked.items():
                    load(driver, url)
                    settled(driver)
                    for found in driver.execute_script(OVERFLOW_SCRIPT, selector):
                        fail("%s, %s style, %dpx window: %s" % (name, style, width, found))
    finally:
        driver.quit()
        shutil.rmtree(work, ignore_errors=True)


def protected():
    password = os.environ["CORVELLO_TEST_PASSWORD"]
    for op in ("welcome", "persons", "about", "style", "search&xq=a"):
        url = BASE + "qel?op=" + op
        status, headers, _ = fetch(url)
        if status != 401 or "basic" not in headers.get("WWW-Authenticate", "").lower():
            fail("%s is served without the password (%d)" % (url, status))
        status, _, _ = fetch(url, "owner:wrong")
        if status != 401:
            fail("%s is served with a wrong password (%d)" % (url, status))
        status, _, _ = fetch(url, "owner:" + password)
        if status != 200:
            fail("%s is refused with the right password (%d)" % (url, status))
    work = tempfile.mkdtemp()
    driver = start_browser(os.path.join(work, "profile"), work)
    host = BASE.split("//", 1)[1]
    load(driver, "http://owner:%s@%sqel?op=about" % (urllib.parse.quote(password), host))
    if "Corvello" not in driver.page_source:
        fail("the browser with the password does not see the about page")
    # The browser holds the password now and would send it with a forged post.
    foreign_form(driver, "owner:" + password)
    driver.quit()
    shutil.rmtree(work, ignore_errors=True)


def lost_session(error):
    text = str(error)
    return isinstance(error, InvalidSessionIdException) or "disconnected" in text or "session deleted" in text


def visit():
    work = tempfile.mkdtemp()
    try:
        downloads = os.path.join(work, "downloads")
        os.makedirs(downloads)
        driver = styles(os.path.join(work, "profile"), downloads)
        for step in (portal, task_description_round_trip, foreign_form, crawl, search, split_and_font, functools.partial(vcard, downloads=downloads), pictures):
            try:
                step(driver)
            except Exception as error:  # say which step broke off, then go on with the next
                if lost_session(error):
                    raise
                fail("%s broke off: %s" % (getattr(step, "__name__", "vcard"), str(error).splitlines()[0]))
        driver.quit()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    if MODE == "protected":
        protected()
    elif MODE == "long":
        long_values()
    else:
        # A renderer that dies on a loaded machine takes the session with it:
        # the visit starts again with a new browser, at most twice.
        for attempt in range(3):
            del failures[:]
            try:
                visit()
                break
            except Exception as error:
                if not lost_session(error) or attempt == 2:
                    raise
                print("the browser lost its session (%s); starting again" % str(error).splitlines()[0])
    if failures:
        print("%d failure(s)" % len(failures))
        sys.exit(1)
    print("ok")


main()
