"""Another process holding the history's write lock (a sysop's sqlite3 shell,
a backup) at the exporter's start or while it runs: the exporter waits for it
and goes on following the file, and every call it saw, however short, is in
the database once the lock is let go."""

import json
import os
import sqlite3
import time
import unittest
import urllib.request

from historytest import TempDirTest, make_fixture, rows, sim, wait_until

IDLE = {"--status": " "}
CALLS = 20


class WriteLock:
    """SQLite's write lock on the database, held by this process."""

    def __init__(self, db):
        self.connection = sqlite3.connect(db, isolation_level=None, timeout=30)
        self.connection.execute("BEGIN IMMEDIATE")

    def release(self):
        if self.connection is not None:
            self.connection.execute("ROLLBACK")
            self.connection.close()
            self.connection = None


class HeldLock(TempDirTest):

    def setUp(self):
        super().setUp()
        self.db = os.path.join(self.dir, "history.db")
        make_fixture(self.usernet, [IDLE, IDLE])

    def start(self):
        exporter = self.exporter(interval_ms=100, extra=["--history", self.db])
        exporter.start()
        return exporter

    def short_calls(self, exporter):
        """Calls of a tenth of a second each, one after the other, each begun
        once the exporter shows the node free again."""
        def node_1():
            try:
                with urllib.request.urlopen(exporter.base + "/api/nodes", timeout=30) as reply:
                    return json.loads(reply.read())[0]["status"]
            except (OSError, ValueError, IndexError):
                return None

        for n in range(1, CALLS + 1):
            self.assertTrue(wait_until(lambda: node_1() == " ", 30), exporter.stderr())
            sim("set", self.usernet, "--node", "1", "--status", "D", "--name", f"SHORT {n}")
            time.sleep(0.1)  # the call's length, not a wait for the exporter
            sim("set", self.usernet, "--node", "1", "--status", " ", "--name", "")

    def calls(self):
        return rows(self.db, "SELECT name FROM calls WHERE ended IS NOT NULL ORDER BY id")

    def test_every_short_call_is_written_once_the_lock_is_let_go(self):
        # The database as a first run leaves it.
        self.start().stop()
        for when in ("while it runs", "at the start"):
            with self.subTest(when):
                sim("set", self.usernet, "--node", "1", "--status", " ", "--name", "")
                before = len(self.calls())
                if when == "at the start":
                    lock = WriteLock(self.db)
                    self.addCleanup(lock.release)
                    exporter = self.start()
                else:
                    exporter = self.start()
                    lock = WriteLock(self.db)
                    self.addCleanup(lock.release)
                self.short_calls(exporter)
                # A call of node 2 that is still on when the lock goes.
                sim("set", self.usernet, "--node", "2", "--status", "D", "--name", "STILL ON")
                self.assertIsNone(exporter.process.poll(), exporter.stderr())
                self.assertIn("database is locked", exporter.stderr())
                lock.release()
                expected = [(f"SHORT {n}",) for n in range(1, CALLS + 1)]
                wait_until(lambda: self.calls()[before:] == expected and
                           rows(self.db, "SELECT name FROM calls WHERE ended IS NULL") ==
                           [("STILL ON",)], 60)
                self.assertEqual(self.calls()[before:], expected, exporter.stderr())
                self.assertEqual(rows(self.db, "SELECT name FROM calls WHERE ended IS NULL"),
                                 [("STILL ON",)])
                sim("set", self.usernet, "--node", "2", "--status", " ", "--name", "")
                self.assertTrue(wait_until(lambda: rows(
                    self.db, "SELECT count(*) FROM calls WHERE ended IS NULL") == [(0,)], 30))
                self.assertEqual(exporter.stop(), 0)


if __name__ == "__main__":
    unittest.main()
