"""A history far larger than one screen, made by the real exporter and filled
with generated rows: korvane2-status --history streams it (its peak memory
stays where it is while the rows grow tenfold), and /api/history gives it a
page at a time, every row once, newest first."""

import json
import os
import subprocess
import time
import unittest
import urllib.error
import urllib.request

from historytest import STATUS, TempDirTest, make_fixture, require, rows, wait_until

IDLE = {"--status": " "}
DAY = 86_400
# The generated rows end about now: the exporter keeps 90 days, and trims
# anything older when it starts.
START = int(time.time()) - 80 * DAY


class LargeHistory(TempDirTest):
    TOKEN = "size-token_1"

    def setUp(self):
        super().setUp()
        self.db = os.path.join(self.dir, "history.db")
        make_fixture(self.usernet, [IDLE, IDLE])

    def made_by_the_exporter(self, **kwargs):
        """The database as the exporter makes it, its tables and indexes; the
        exporter stopped again unless asked to keep it."""
        exporter = self.exporter(interval_ms=100, extra=["--history", self.db, *kwargs.get(
            "extra", [])])
        exporter.start()
        wait_until(lambda: rows(self.db, "SELECT count(*) FROM writer") == [(1,)], 30)
        return exporter

    def add_rows(self, calls, first_id=0, nodes=250):
        """Calls on the nodes, two in each second they begin in (so
        that a continuation must tell rows of one second apart), and a page and
        a down time for every tenth; written as the exporter writes them."""
        import sqlite3
        connection = sqlite3.connect(self.db, timeout=30)
        with connection:
            connection.executemany(
                "INSERT INTO calls (node, name, city, first_operation, last_operation, started, "
                "ended, duration, last_seen) VALUES (?, ?, ?, 'Logging on', 'Reading mail', ?, ?, "
                "?, ?)",
                ((1 + i % nodes, f"CALLER {i:07d}", "SOMEWHERE FAR", START + (i // 2) * 30,
                  START + (i // 2) * 30 + 600, 600, START + (i // 2) * 30 + 600)
                 for i in range(first_id, first_id + calls)))
            connection.executemany(
                "INSERT INTO pages (node, caller, began, ended, outcome, last_seen) VALUES "
                "(?, ?, ?, ?, 'answered', ?)",
                ((1 + i % nodes, f"CALLER {i:07d}", START + i * 30, START + i * 30 + 20,
                  START + i * 30 + 20) for i in range(first_id, first_id + calls, 10)))
            connection.executemany(
                "INSERT INTO down_times (node, kind, began, ended, last_seen) VALUES "
                "(?, 'offline', ?, ?, ?)",
                ((1 + i % nodes, START + i * 30, START + i * 30 + 5, START + i * 30 + 5)
                 for i in range(first_id, first_id + calls, 10)))
        connection.close()

    def peak_kb(self, *args):
        """korvane2-status --history's peak resident memory, and its lines. GNU
        time forks the tool from its own small self: a child forked from this
        test would count the test's own memory as the tool's."""
        require("/usr/bin/time", "GNU time")
        out_path = os.path.join(self.dir, "out.txt")
        peak_path = os.path.join(self.dir, "peak.txt")
        # The sanitizer keeps what is freed aside for a while to catch a use
        # after it; without that keeping, its memory is the program's own.
        env = dict(os.environ)
        if os.environ.get("KORVANE_SANITIZED") == "1":
            env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""),
                                                         "quarantine_size_mb=0"]))
        with open(out_path, "wb") as out:
            result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak_path, STATUS,
                                     "--history", self.db, *args], stdout=out,
                                    stderr=subprocess.PIPE, timeout=300, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(peak_path) as f:
            peak = int(f.read().split()[-1])
        with open(out_path, "rb") as f:
            lines = f.read().count(b"\n")
        return peak, lines

    def test_printing_does_not_hold_the_rows(self):
        require(STATUS, "korvane2-status")
        self.made_by_the_exporter().stop()
        # Both past what SQLite's page cache holds (2 MB), which the reading
        # fills whatever the rows.
        self.add_rows(20_000)
        small = {view: self.peak_kb(*view) for view in ((), ("--json",))}
        self.add_rows(180_000, first_id=20_000)
        large = {view: self.peak_kb(*view) for view in ((), ("--json",))}
        for view in small:
            with self.subTest(view=view):
                (small_kb, small_lines), (large_kb, large_lines) = small[view], large[view]
                if not view:  # a line a row and the three headings
                    self.assertEqual(small_lines, 3 + 20_000 + 2_000 + 2_000)
                    self.assertEqual(large_lines, 3 + 200_000 + 20_000 + 20_000)
                # Ten times the rows (some 30 MB more of text out): the peak
                # moves by less than a megabyte.
                self.assertLess(large_kb - small_kb, 1024, (small_kb, large_kb))

    def test_api_history_pages_every_row_once_newest_first(self):
        self.made_by_the_exporter().stop()
        self.add_rows(230, nodes=4)  # 115 seconds of two calls each: pages of 50 cut inside a second
        token_file = os.path.join(self.dir, "token")
        with open(token_file, "w") as f:
            f.write(self.TOKEN + "\n")
        os.chmod(token_file, 0o600)
        exporter = self.made_by_the_exporter(extra=["--listen-token-file", token_file])
        want = [c for (c,) in rows(self.db, "SELECT id FROM calls ORDER BY started DESC, id DESC")]
        names = {i: n for i, n in rows(self.db, "SELECT id, name FROM calls")}

        def get(query):
            request = urllib.request.Request(exporter.base + "/api/history?" + query)
            request.add_header("Authorization", "Bearer " + self.TOKEN)
            with urllib.request.urlopen(request, timeout=30) as reply:
                return json.loads(reply.read())

        got, pages, query = [], 0, "limit=50"
        while True:
            answer = get(query)
            pages += 1
            got += [c["name"] for c in answer["calls"]]
            self.assertLessEqual(len(answer["calls"]), 50)
            if answer["next"] is None:
                break
            query = "limit=50&next=" + answer["next"]
            self.assertLess(pages, 10, "the continuation does not end")
        self.assertEqual(got, [names[i] for i in want])
        self.assertEqual(pages, 5)
        # The same continued one node's way.
        node = get("node=3&limit=1")
        self.assertEqual(len(node["calls"]), 1)
        rest = get("node=3&limit=50&next=" + node["next"])
        self.assertEqual([c["node"] for c in rest["calls"]], [3] * (len(rest["calls"])))
        self.assertNotIn(node["calls"][0]["name"], [c["name"] for c in rest["calls"]])
        for bad in ("next=", "next=1_2", "next=1_2.-", "next=x_1.-.-", "next=1_.-.-"):
            with self.subTest(bad=bad):
                request = urllib.request.Request(exporter.base + "/api/history?" + bad)
                request.add_header("Authorization", "Bearer " + self.TOKEN)
                with self.assertRaises(urllib.error.HTTPError) as caught:
                    urllib.request.urlopen(request, timeout=30)
                self.assertEqual(caught.exception.code, 400)


if __name__ == "__main__":
    unittest.main()
