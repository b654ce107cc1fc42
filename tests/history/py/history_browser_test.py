"""The page's history parts in headless Chromium: the last callers and the
14-day chart after a day of calls, the paging banner's link to its row, the
sound switch and the desktop notification on a page, the host's name, and
"never" for a node no one has written."""

import os
import sqlite3
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "py"))

from browser_test import PageTest  # noqa: E402
from historytest import make_fixture, rows, sim, wait_until  # noqa: E402

IDLE = {"--status": "A"}


class HistoryPage(PageTest):
    interval_ms = 200

    def setUp(self):
        super().setUp()
        self.db = os.path.join(self.dir, "history.db")

    def day_of_calls(self):
        """Three calls, newest last, each seen by the exporter as it ends."""
        calls = [(1, "ANN LEE", "OSLO", "Reading mail"), (2, "BOB RAY", "RENO", "In a door"),
                 (1, "CY DEE", "ROME", "Downloading")]
        for n, (k, name, city, operation) in enumerate(calls, start=1):
            sim("set", self.usernet, "--node", str(k), "--status", "D", "--name", name,
                "--city", city, "--operation", operation)
            self.assertTrue(wait_until(lambda: rows(self.db, "SELECT count(*) FROM calls WHERE "
                                                             "name NOT LIKE 'OLD %'") == [(n,)],
                                       30))
            sim("set", self.usernet, "--node", str(k), "--status", "A", "--name", "")
            self.assertTrue(wait_until(lambda: rows(self.db, "SELECT count(*) FROM calls WHERE "
                                                             "ended IS NULL") == [(0,)], 30))
        return calls

    def test_last_callers_and_the_chart_of_the_last_days(self):
        # Two days ago, four calls: written by an exporter of an earlier run,
        # here straight into the database it made.
        make = self.exporter(interval_ms=200, extra=["--history", self.db])
        make_fixture(self.usernet, [IDLE, IDLE])
        make.start()
        self.assertTrue(wait_until(lambda: rows(self.db, "SELECT last_pass FROM writer") != [],
                                   30))
        make.stop()
        two_days_ago = int(time.time()) - 2 * 86400
        connection = sqlite3.connect(self.db)
        with connection:
            for i in range(4):
                connection.execute(
                    "INSERT INTO calls (node, name, city, first_operation, last_operation, "
                    "started, ended, duration, last_seen) VALUES (1, ?, '', '', '', ?, ?, 60, ?)",
                    (f"OLD {i}", two_days_ago + i, two_days_ago + i + 60, two_days_ago + i + 60))
        connection.close()

        self.open_page([IDLE, IDLE], extra=["--history", self.db])
        calls = self.day_of_calls()
        self.browser.refresh()
        self.wait_for(lambda: self.browser.execute_script(
            "return document.getElementById('history').dataset.loaded === 'true' && "
            "document.querySelectorAll('#callers-body tr').length === 7;"), 30,
            "the last callers did not come")
        table = self.browser.execute_script(
            "return Array.from(document.querySelectorAll('#callers-body tr'))"
            ".map(tr => Array.from(tr.children).map(td => td.textContent));")
        self.assertEqual([(r[1], r[2], r[3], r[5]) for r in table[:3]],
                         [(str(k), name, city, op) for k, name, city, op in reversed(calls)])
        self.assertEqual([r[2] for r in table[3:]], ["OLD 3", "OLD 2", "OLD 1", "OLD 0"])
        bars = self.browser.execute_script(
            "return Array.from(document.querySelectorAll('#daily-chart rect.bar'))"
            ".map(r => [r.dataset.date, Number(r.dataset.calls), Number(r.getAttribute('height'))]);")
        self.assertEqual(len(bars), 14)
        self.assertEqual(bars[-1][1], 3, "today's calls")
        self.assertEqual(bars[-3][1], 4, "two days ago")
        self.assertEqual(sum(b[1] for b in bars), 7)
        self.assertGreater(bars[-3][2], bars[-1][2], "the taller bar for more calls")
        self.assertEqual(bars[0][2], 0)
        # Drawn by the page itself: no image, nothing fetched but the API.
        self.assertEqual(self.browser.execute_script(
            "return document.querySelectorAll('img, object, embed, iframe').length;"), 0)

    def test_without_a_history_the_part_stays_hidden(self):
        self.open_page([IDLE])
        self.wait_for(lambda: self.browser.execute_script(
            "return performance.getEntriesByType('resource')"
            ".some(e => e.name.endsWith('/api/history?limit=20'));"), 30, "no history asked")
        self.assertTrue(self.browser.execute_script(
            "return document.getElementById('history').hidden;"))

    def test_the_banner_names_the_paging_node_with_a_link_that_selects_its_row(self):
        self.open_page([IDLE] * 4)
        sim("set", self.usernet, "--node", "3", "--status", "P", "--name", "EVA")
        self.wait_for(lambda: self.browser.execute_script(
            "return document.querySelectorAll('#paging a').length === 1;"), 30, "no banner link")
        link = self.browser.find_element("css selector", "#paging a")
        self.assertEqual(link.text, "3")
        self.assertEqual(link.get_attribute("href"), self.export.base + "/#node-3")
        self.assertEqual(self.browser.execute_script(
            "return document.getElementById('paging').textContent;"), "Node 3 paging the sysop")
        link.click()
        selected = self.browser.execute_script(
            "return Array.from(document.querySelectorAll('#nodes-body tr[aria-selected=true]'))"
            ".map(tr => [tr.id, tr.className, document.activeElement === tr]);")
        self.assertEqual(selected, [["node-3", "needs_sysop selected", True]])

    def test_the_host_is_named_and_a_node_never_written_says_never(self):
        # Node 2 is as usernet-sim create leaves it: time 0 and no text.
        self.open_page([IDLE, {}])
        self.wait_for(lambda: self.browser.execute_script(
            "return document.getElementById('host').textContent;") == "on " + os.uname().nodename,
            30, "no host name")
        self.assertEqual(self.row(2)["cells"][7], "never")
        self.assertNotEqual(self.row(1)["cells"][7], "never")
        self.assertRegex(self.row(1)["cells"][7], r"^\d\d:\d\d:\d\d \(")

    def test_sound_switch_plays_a_tone_and_a_notification_comes_on_a_page(self):
        self.open_page([IDLE, IDLE])
        self.browser.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": self.export.base, "permissions": ["notifications"]})
        switch = self.browser.find_element("id", "sound-switch")
        switch.click()  # the sysop's click: the one that lets the page make sound
        self.assertTrue(switch.is_selected())
        state = "return [document.body.dataset.tones || '0', " \
                "document.body.dataset.notifications || '0'];"
        self.assertEqual(self.browser.execute_script(state), ["0", "0"])
        sim("set", self.usernet, "--node", "2", "--status", "P", "--name", "EVA")
        self.wait_for(lambda: self.browser.execute_script(state) == ["1", "1"], 30,
                      f"tone and notification: {self.browser.execute_script(state)}")
        # Off again: the next page is silent, but still notified.
        switch.click()
        sim("set", self.usernet, "--node", "2", "--status", "D")
        sim("set", self.usernet, "--node", "1", "--status", "P", "--name", "ANN")
        self.wait_for(lambda: self.browser.execute_script(state) == ["1", "2"], 30,
                      f"tone and notification: {self.browser.execute_script(state)}")


if __name__ == "__main__":
    unittest.main()
