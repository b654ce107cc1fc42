"""The page in a real browser (headless Chromium through chromedriver): it
lists every node, follows changes without a reload, marks a paging node in
the table and the title, shows hostile text as text, survives a restart of
the exporter, and fits a phone's width as well as a desktop's."""

import base64
import hashlib
import os
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webtest import (HOSTILE_FIELDS, TempDirTest, make_fixture, sim, status_json, tls_web_config,
                     wait_until)

try:
    from selenium import webdriver
    from selenium.common.exceptions import NoAlertPresentException, TimeoutException
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError as error:  # a missing component fails, it is not skipped
    raise SystemExit(f"python3-selenium is not installed: {error}")

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
SCREENSHOTS = os.environ.get("KORVANE_SCREENSHOTS", "")

DESKTOP = (1280, 800)
PHONE = (390, 844)

# A host at a busy moment: one node of every kind the legend names.
DEMO = [
    {"--status": "P", "--name": "EVA NOVAK", "--city": "BRNO", "--operation": "Playing LORD",
     "--message": "Can I get more turns?"},
    {"--status": "D", "--name": "JOHN SMITH", "--city": "TORONTO ON",
     "--operation": "Running door TW2002", "--mail": "1"},
    {"--status": "C", "--name": "MARY JONES", "--city": "OSLO",
     "--operation": "Chatting with the sysop"},
    {"--status": "A"},
    {"--status": "W", "--name": "BOB MILLER", "--city": "PORTLAND OR",
     "--operation": "Idle at main menu", "--message": "Drop to DOS when done"},
    {"--status": "H", "--name": "RITA GOMEZ", "--city": "LEEDS", "--operation": "Checking new mail",
     "--mail": "1"},
    {"--status": "0"},
    {"--status": "Q", "--name": "LIU WEI", "--city": "PERTH WA", "--operation": "Uploading NEWS.TXT"},
]
DEMO_CLASSES = ["needs_sysop", "caller_on_line", "sysop_busy", "free", "action_pending",
                "caller_on_line", "down", "unknown"]

ROWS_JS = """
return Array.from(document.querySelectorAll('#nodes-body tr')).map(tr => ({
  id: tr.id, cls: tr.className,
  cells: Array.from(tr.children).map(c => c.textContent)}));
"""


def start_browser(width, height, flags=()):
    for path in (CHROMIUM, CHROMEDRIVER):
        if not os.access(path, os.X_OK):
            raise AssertionError(f"{path} is not installed")
    profile = tempfile.mkdtemp(prefix="korvane-chromium-")
    options = Options()
    options.binary_location = CHROMIUM
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", f"--user-data-dir={profile}",
                 f"--window-size={width},{height}", *flags]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    if width < 500:
        # A window is never narrower than 500 pixels: a phone is emulated.
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": True})
    return driver, profile


class PageTest(TempDirTest):
    interval_ms = 1000

    def setUp(self):
        super().setUp()
        self.browser = None

    def open_page(self, fixture, size=DESKTOP, address="/", **exporter_options):
        make_fixture(self.usernet, fixture)
        self.export = self.exporter(interval_ms=self.interval_ms, **exporter_options).start()
        self.browser, profile = start_browser(*size)
        self.addCleanup(self._close_browser, profile)
        self.browser.get(self.export.base + address)
        self.wait_for(lambda: len(self.rows()) == len(fixture) and self.stream_state() == "live",
                      30, "the page did not fill")
        self.browser.execute_script("window.korvaneSamePage = true;")

    def _close_browser(self, profile):
        if self.browser is not None:
            self.browser.quit()
        import shutil
        shutil.rmtree(profile, True)

    def rows(self):
        return self.browser.execute_script(ROWS_JS)

    def row(self, k):
        return next(r for r in self.rows() if r["id"] == f"node-{k}")

    def stream_state(self):
        return self.browser.execute_script(
            "return document.getElementById('stream-state').className.split(' ')[1];")

    def wait_for(self, condition, timeout, message):
        try:
            WebDriverWait(self.browser, timeout, poll_frequency=0.05).until(lambda _: condition())
        except TimeoutException:
            rows = self.rows()
            self.fail(f"{message}; {len(rows)} rows: {rows[:20]}")

    def expect_no_reload(self):
        self.assertTrue(self.browser.execute_script("return window.korvaneSamePage === true;"))

    def expect_rows_as_status_says(self):
        expected = status_json(self.usernet)
        rows = self.rows()
        self.assertEqual(len(rows), len(expected))
        for row, node in zip(rows, expected):
            with self.subTest(node=node["node"]):
                self.assertEqual(row["id"], f"node-{node['node']}")
                cells = row["cells"]
                self.assertEqual(cells[:6], [f"Node {node['node']}", node["status_text"],
                                             node["name"], node["city"], node["operation"],
                                             node["message"]])
                self.assertEqual(cells[6], "waiting" if node["mail_waiting"] else "")
                never = node["last_update"] == 0 and not any(
                    node[f] for f in ("name", "city", "operation", "message"))
                if never:  # a record no node has written: no time to show
                    self.assertEqual(cells[7], "never")
                else:
                    self.assertTrue(cells[7].startswith(node["last_update_text"]), cells[7])


class Listing(PageTest):
    def test_lists_every_node_in_its_class_with_the_legend(self):
        self.open_page(DEMO)
        self.expect_rows_as_status_says()
        self.assertEqual([r["cls"] for r in self.rows()], DEMO_CLASSES)
        legend = self.browser.execute_script(
            "return Array.from(document.querySelectorAll('.legend li')).map(li => li.className);")
        self.assertEqual(sorted(legend), sorted(set(DEMO_CLASSES) | {"not_current", "probably_hung"}))
        # Table semantics: a caption, column headers, a row header per node.
        self.assertEqual(self.browser.execute_script(
            "return [document.querySelector('#nodes caption') !== null,"
            " document.querySelectorAll('#nodes thead th[scope=col]').length,"
            " document.querySelectorAll('#nodes-body th[scope=row]').length];"),
            [True, 8, len(DEMO)])

    def test_set_changes_the_row_without_a_reload(self):
        self.open_page(DEMO)
        sim("set", self.usernet, "--node", "4", "--status", "D", "--name", "KIM PARK",
            "--city", "AUSTIN TX", "--operation", "Downloading PCB151.ZIP", "--mail", "1")
        # Within two intervals: one for the pass to come, one to spare.
        self.wait_for(lambda: self.row(4)["cells"][2] == "KIM PARK",
                      2 * self.interval_ms / 1000, "the row did not change")
        self.expect_no_reload()
        self.expect_rows_as_status_says()
        self.assertEqual(self.row(4)["cls"], "caller_on_line")

    def test_paging_node_gets_its_class_and_the_title_mark_until_it_stops(self):
        self.open_page([{"--status": "A"}] * 5)
        self.assertEqual(self.browser.title, "Korvane/2")
        steps = [(3, "P", "(1) Korvane/2", "Node 3 paging the sysop"),
                 (5, "P", "(2) Korvane/2", "Nodes 3, 5 paging the sysop"),
                 (3, "A", "(1) Korvane/2", "Node 5 paging the sysop"),
                 (5, "D", "Korvane/2", "")]
        for k, status, title, banner in steps:
            with self.subTest(node=k, status=status):
                sim("set", self.usernet, "--node", str(k), "--status", status)
                self.wait_for(lambda: self.browser.title == title, 2 * self.interval_ms / 1000,
                              f"title is {self.browser.title!r}, not {title!r}")
                shown = self.browser.execute_script(
                    "const p = document.getElementById('paging');"
                    "return p.hidden ? '' : p.textContent;")
                self.assertEqual(shown, banner)
                want = "needs_sysop" if status == "P" else None
                if want:
                    self.assertEqual(self.row(k)["cls"], want)
                else:
                    self.assertNotEqual(self.row(k)["cls"], "needs_sysop")
        self.expect_no_reload()


def long_list():
    """A host of 250 nodes: a few that need the sysop (paging, waiting for a
    drop, probably hung) among callers with names, cities and texts as long
    as the fields hold, free and down nodes."""
    hung_at = time.strftime("%H:%M:%S", time.localtime(time.time() - 2 * 3600))
    needing = {3: "P", 77: "P", 140: "P", 50: "W", 200: "X", 99: "hung", 180: "hung"}
    nodes = []
    for k in range(1, LONG_NODES + 1):
        name = f"{k:03d} MAXIMILIAN VAN DER BERG"[:25]
        caller = {"--name": name, "--city": f"SAINT-JEAN-SUR-RICHELIEU{k % 10}"[:24],
                  "--operation": f"Downloading the whole file area, disk {k:03d} of 999"[:48],
                  "--message": ("Please page me when the sysop is back, I need my upload "
                                f"ratio fixed, node {k}")[:79]}
        if k in needing:
            status = needing[k]
            nodes.append(dict(caller, **({"--status": "D", "--time": hung_at} if status == "hung"
                                         else {"--status": status})))
        elif k % 5 == 0:
            nodes.append({"--status": "A"})
        elif k % 23 == 0:
            nodes.append({"--status": "0"})
        else:
            nodes.append(dict(caller, **{"--status": "DEFT"[k % 4]}))
    nodes[41]["--name"] = "EVA NOVAK"
    return nodes, sorted(needing)


LONG_NODES = 250


class _Reversed(str):
    """A text that sorts the other way round."""

    def __lt__(self, other):
        return str.__gt__(self, other)

COUNTS_JS = """
return Object.fromEntries(Array.from(document.querySelectorAll('#class-counts button')).map(
  b => [b.dataset.class, Number(b.querySelector('.number').textContent)]));
"""
SHOWN_JS = """
return Array.from(document.querySelectorAll('#nodes-body tr')).filter(tr => !tr.hidden)
  .map(tr => Number(tr.id.slice(5)));
"""


class LongList(PageTest):
    """250 nodes: counts per class that filter, "needs me", a search, a sort
    by any column, names on one line, a banner for drops as for pages."""

    def summary(self):
        import json
        import urllib.request
        with urllib.request.urlopen(self.export.base + "/api/summary", timeout=20) as reply:
            return json.loads(reply.read())

    def shown(self):
        return self.browser.execute_script(SHOWN_JS)

    def click(self, selector):
        self.browser.execute_script("document.querySelector(arguments[0]).click();", selector)

    def banner(self, which):
        return self.browser.execute_script(
            "const p = document.getElementById(arguments[0]); return p.hidden ? '' : p.textContent;",
            which)

    def expect_counts_as_summary_says(self):
        # The page counts its rows; the exporter counts its nodes.
        summary = self.summary()
        self.assertEqual(self.browser.execute_script(COUNTS_JS), summary["classes"])
        needing = sorted(n["node"] for key in ("paging", "drop_pending", "probably_hung")
                         for n in summary[key])
        self.assertEqual(self.browser.execute_script(
            "return Number(document.getElementById('needs-me-count').textContent);"),
            len(needing))
        return summary, needing

    def expect_needs_me_within_three_screens(self, needing):
        self.click("#needs-me")
        self.wait_for(lambda: self.shown() == needing, 5, "needs me did not filter")
        height, screen = self.browser.execute_script(
            "return [document.documentElement.scrollHeight, window.innerHeight];")
        self.assertLessEqual(height, 3 * screen, f"{height} px for a screen of {screen} px")
        self.click("#needs-me")
        self.wait_for(lambda: len(self.shown()) == LONG_NODES, 5, "needs me did not turn off")

    def test_desktop_counts_filters_search_sort_and_banners(self):
        nodes, needing = long_list()
        self.open_page(nodes)
        summary, listed = self.expect_counts_as_summary_says()
        self.assertEqual(listed, needing)
        self.assertEqual(self.banner("paging"), "Nodes 3, 77, 140 paging the sysop")
        self.assertEqual(self.banner("drops"), "Nodes 50, 200 waiting for a drop to DOS")
        # Every name on one line of its own at 1280 px.
        wrapped = self.browser.execute_script("""
            return Array.from(document.querySelectorAll('#nodes-body td.name'))
              .filter(td => td.textContent !== '').filter(td => {
                const range = document.createRange();
                range.selectNodeContents(td);
                return range.getClientRects().length > 1;
              }).map(td => td.parentElement.id);""")
        self.assertEqual(wrapped, [])
        self.expect_needs_me_within_three_screens(needing)

        # A count shows only its class; a second click shows all again.
        for cls in ("free", "needs_sysop", "probably_hung"):
            with self.subTest(cls=cls):
                self.click(f"#class-counts button[data-class={cls}]")
                shown = self.shown()
                self.assertEqual(len(shown), summary["classes"][cls])
                self.assertEqual({self.row(k)["cls"] for k in shown}, {cls})
                self.click(f"#class-counts button[data-class={cls}]")
                self.assertEqual(len(self.shown()), LONG_NODES)

        # The search finds text in any column, and the node's number.
        search = self.browser.find_element("id", "search")
        oracle = status_json(self.usernet)

        def found(text):
            fields = ("status_text", "name", "city", "operation", "message")
            return [n["node"] for n in oracle if text.lower() in "\n".join(
                [f"node {n['node']}"] + [n[f] for f in fields]).lower()]
        for text, count in [("eva nov", 1), ("NODE 199", 1), ("disk 12", 8),
                            ("no such caller", 0)]:
            with self.subTest(search=text):
                want = found(text)
                self.assertEqual(len(want), count, want)
                search.clear()
                search.send_keys(text)
                self.wait_for(lambda: self.shown() == want, 5, f"search {text!r}")
                self.assertEqual(self.browser.execute_script(
                    "return document.getElementById('no-match').hidden;"), want != [])
        search.clear()
        search.send_keys(" ")
        self.wait_for(lambda: len(self.shown()) == LONG_NODES, 5, "search not cleared")

        # Sorted by any column from its header, the other way round by a
        # second click; the select does the same where no header shows.
        def column(index):
            return [r["cells"][index] for r in self.rows()]
        for index, key in [(2, "name"), (1, "status_text"), (5, "message"), (0, "node")]:
            with self.subTest(sort=key):
                self.click(f"#nodes-head th[data-sort={key}] button")
                cells = column(index)
                keyed = [(c == "", c.lower()) for c in cells] if key != "node" else \
                    [int(c.split()[1]) for c in cells]
                self.assertEqual(keyed, sorted(keyed))
                self.assertEqual(self.browser.execute_script(
                    "return document.querySelector(arguments[0]).getAttribute('aria-sort');",
                    f"#nodes-head th[data-sort={key}]"), "ascending")
                self.click(f"#nodes-head th[data-sort={key}] button")
                if key == "node":
                    self.assertEqual([r["id"] for r in self.rows()][:3],
                                     ["node-250", "node-249", "node-248"])
                else:  # the other way round, empty texts still last
                    keyed = [(c == "", c.lower()) for c in column(index)]
                    self.assertEqual(keyed, sorted(keyed, key=lambda t: (t[0], _Reversed(t[1]))))
        self.click("#nodes-head th[data-sort=node] button")
        self.assertEqual([r["id"] for r in self.rows()][:2], ["node-1", "node-2"])

        # Live: a new page joins "needs me", the banner and the counts.
        self.click("#needs-me")
        sim("set", self.usernet, "--node", "10", "--status", "P", "--name", "NEW PAGER")
        self.wait_for(lambda: self.shown() == sorted(needing + [10]), 10,
                      "the new page did not show under needs me")
        self.wait_for(lambda: self.banner("paging") == "Nodes 3, 10, 77, 140 paging the sysop",
                      5, "the banner did not follow")
        # The summary follows within a second or so (at most one a second).
        self.wait_for(lambda: self.summary()["classes"]["needs_sysop"] == 4, 10,
                      "the summary did not follow")
        self.expect_counts_as_summary_says()
        self.expect_no_reload()

    def test_phone_needs_me_within_three_screens_and_counts(self):
        nodes, needing = long_list()
        self.open_page(nodes, size=PHONE)
        self.expect_counts_as_summary_says()
        self.expect_needs_me_within_three_screens(needing)
        fits = self.browser.execute_script(
            "return [document.documentElement.scrollWidth, window.innerWidth];")
        self.assertLessEqual(fits[0], fits[1])
        # No header row on a phone: the select sorts.
        self.browser.execute_script("""
            const select = document.getElementById('sort-by');
            select.value = 'name';
            select.dispatchEvent(new Event('change'));""")
        names = [r["cells"][2] for r in self.rows()]
        keyed = [(c == "", c.lower()) for c in names]
        self.assertEqual(keyed, sorted(keyed))


class HostileText(PageTest):
    def test_hostile_names_are_text_and_make_no_elements(self):
        self.open_page(HOSTILE_FIELDS + [{"--status": "A"}])
        self.expect_rows_as_status_says()
        shape = self.browser.execute_script("""
            const body = document.getElementById('nodes-body');
            return {
              tags: Array.from(new Set(Array.from(body.querySelectorAll('*')).map(e => e.tagName))),
              elements: body.querySelectorAll('*').length,
              injected: document.getElementById('injected') !== null,
              foreign: document.querySelectorAll(
                'img, svg:not(#daily-chart), iframe, a, style, b, i').length,
              scripts: document.querySelectorAll('script').length,
              links: document.querySelectorAll('link').length,
              title: document.title,
            };""")
        self.assertEqual(sorted(shape["tags"]), ["TD", "TH", "TR"])
        self.assertEqual(shape["elements"], len(HOSTILE_FIELDS + [{}]) * 9)
        self.assertFalse(shape["injected"])
        self.assertEqual(shape["foreign"], 0)
        self.assertEqual(shape["scripts"], 3)  # the page's own: table, alerts, history
        self.assertEqual(shape["links"], 3)  # its icon and its two style sheets
        self.assertEqual(shape["title"], "Korvane/2")
        with self.assertRaises(NoAlertPresentException):
            self.browser.switch_to.alert.text
        # The same hostile record arriving as a change, not in the snapshot.
        sim("set", self.usernet, "--node", "4", "--raw",
            *[x for option, value in HOSTILE_FIELDS[1].items() for x in (option, value)])
        self.wait_for(lambda: self.row(4)["cells"][2] == "<script>alert(1)</script>",
                      2 * self.interval_ms / 1000, "the change did not come")
        self.expect_rows_as_status_says()
        self.assertEqual(self.browser.execute_script(
            "return document.querySelectorAll('#nodes-body *').length;"), 4 * 9)


class Restart(PageTest):
    def test_page_reconnects_after_the_exporter_restarts(self):
        self.open_page(DEMO)
        self.export.stop()
        self.wait_for(lambda: self.stream_state() == "broken", 30,
                      "the page did not say the stream broke")
        notice = self.browser.execute_script(
            "return document.getElementById('stream-state').textContent;")
        self.assertIn("reconnecting", notice)
        self.assertEqual({r["cls"] for r in self.rows()}, {"not_current"})
        sim("set", self.usernet, "--node", "1", "--status", "A", "--name", "AFTER RESTART")
        self.export.start()  # the same port
        self.wait_for(lambda: self.row(1)["cells"][2] == "AFTER RESTART", 60,
                      "the page did not pick up the restarted exporter")
        self.wait_for(lambda: self.stream_state() == "live", 30, "the stream is not live again")
        self.assertEqual(self.rows()[1]["cls"], DEMO_CLASSES[1])
        self.assertEqual(self.browser.title, "Korvane/2")
        self.expect_no_reload()
        self.expect_rows_as_status_says()


class TokenVisit(PageTest):
    # Every character a token may hold, '+' among them (a form decoder would
    # make it a space).
    TOKEN = "page-visit_token.7~+/=AZaz09"

    def test_one_visit_with_the_token_sets_the_cookie_and_leaves_no_trace_in_history(self):
        token_file = os.path.join(self.dir, "token")
        with open(token_file, "w") as f:
            f.write(self.TOKEN + "\n")
        os.chmod(token_file, 0o600)
        make_fixture(self.usernet, DEMO)
        self.export = self.exporter(interval_ms=self.interval_ms,
                                    extra=["--listen-token-file", token_file]).start()
        self.browser, profile = start_browser(*DESKTOP)
        self.addCleanup(self._close_browser, profile)
        # The listener's refusal first, as a sysop meets it: the visit that
        # follows answers with no page, so the browser stays on this one.
        self.browser.get(self.export.base + "/")
        # As typed into the address bar: the raw '+', and the same token escaped.
        for address in ["/?token=" + self.TOKEN,
                        "/?token=" + urllib.parse.quote(self.TOKEN, safe="")]:
            with self.subTest(address=address):
                self.browser.delete_all_cookies()
                self.browser.get(self.export.base + address)
                self.assertEqual(self.browser.current_url, self.export.base + "/")
                cookie = self.browser.get_cookie(f"korvane2_token_{self.export.port}")
                self.assertIsNotNone(cookie, "the visit set no cookie")
                self.assertEqual((cookie["value"], cookie["httpOnly"], cookie["sameSite"]),
                                 (self.TOKEN, True, "Strict"))
        self.browser.get(self.export.base + "/")
        self.wait_for(lambda: len(self.rows()) == len(DEMO) and self.stream_state() == "live",
                      30, "the page did not fill with the cookie")
        self.expect_rows_as_status_says()
        # The cookie is for the listener only, out of the page's scripts' reach.
        self.assertEqual(self.browser.execute_script("return document.cookie;"), "")
        sim("set", self.usernet, "--node", "4", "--status", "P")
        self.wait_for(lambda: self.browser.title == "(2) Korvane/2", 2 * self.interval_ms / 1000,
                      "the stream did not follow with the cookie")
        # The browser writes its history out when it ends.
        self.browser.quit()
        self.browser = None
        history = os.path.join(profile, "Default", "History")
        self.assertTrue(os.path.exists(history), "Chromium kept no history database")
        with sqlite3.connect(history) as db:
            urls = [row[0] for row in db.execute("SELECT url FROM urls")]
        self.assertIn(self.export.base + "/", urls)  # the history is there, without the token
        for url in urls:
            self.assertNotIn("token", url)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


class Layout(PageTest):
    def screenshot(self, name):
        folder = SCREENSHOTS or self.dir
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        self.assertTrue(self.browser.save_screenshot(path))
        return path

    def test_desktop_width_in_light_and_dark(self):
        self.open_page(DEMO, size=DESKTOP)
        light = self.browser.execute_script(
            "return getComputedStyle(document.body).backgroundColor;")
        self.assertEqual(png_size(self.screenshot("web-desktop.png"))[0], DESKTOP[0])
        self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": "dark"}]})
        dark = self.browser.execute_script(
            "return getComputedStyle(document.body).backgroundColor;")
        self.assertNotEqual(light, dark)
        self.screenshot("web-desktop-dark.png")
        # On a desktop the nodes are a table with its header row showing.
        self.assertEqual(self.browser.execute_script(
            "return getComputedStyle(document.querySelector('#nodes thead')).position;"), "static")

    def test_phone_width_shows_every_node_without_sideways_scrolling(self):
        self.open_page(DEMO, size=PHONE)
        fits = self.browser.execute_script(
            "return [document.documentElement.scrollWidth, window.innerWidth,"
            " getComputedStyle(document.querySelector('#nodes-body tr')).display];")
        self.assertLessEqual(fits[0], fits[1])
        self.assertEqual(fits[2], "block")  # each node a card of labelled fields
        self.expect_rows_as_status_says()
        self.assertEqual(png_size(self.screenshot("web-phone.png"))[0], PHONE[0])


class TlsUser(PageTest):
    """--web-config: the page over HTTPS, opened with a user's name and password."""

    def test_page_over_tls_with_a_user_lists_and_follows_changes(self):
        config, cert = tls_web_config(self.dir)
        # The browser trusts this one key and no other.
        public = subprocess.run(["openssl", "x509", "-in", cert, "-pubkey", "-noout"],
                                check=True, capture_output=True).stdout
        der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=public,
                             check=True, capture_output=True).stdout
        pin = base64.b64encode(hashlib.sha256(der).digest()).decode()

        make_fixture(self.usernet, DEMO[:3])
        self.export = self.exporter(interval_ms=self.interval_ms,
                                    extra=["--web-config", config]).start()
        self.browser, profile = start_browser(
            *DESKTOP, flags=[f"--ignore-certificate-errors-spki-list={pin}"])
        self.addCleanup(self._close_browser, profile)
        self.browser.get(f"https://prom:U*U@127.0.0.1:{self.export.port}/")
        self.wait_for(lambda: len(self.rows()) == 3 and self.stream_state() == "live", 30,
                      "the page did not fill over TLS")
        sim("set", self.usernet, "--node", "3", "--status", "D", "--name", "KIM PARK")
        self.wait_for(lambda: self.row(3)["cells"][2] == "KIM PARK", 30,
                      "the row did not change over TLS")
        self.assertEqual(self.browser.title, "(1) Korvane/2")  # node 1 pages the sysop


if __name__ == "__main__":
    unittest.main()
