"""A scripted day on usernet-sim with the real exporter writing the history:
calls on several nodes, a page answered by SysOp Chat, a page given up, a
node offline for a while, and the exporter killed in the middle of a call and
started again. The database holds exactly the script's calls, pages and down
times, and korvane2-status prints them."""

import json
import os
import signal
import subprocess
import unittest

from historytest import STATUS, TempDirTest, make_fixture, require, rows, sim, wait_until

IDLE = {"--status": " "}


def node_set(usernet, k, status, name="", city="", operation=""):
    sim("set", usernet, "--node", str(k), "--status", status, "--name", name, "--city", city,
        "--operation", operation)


class ScriptedDay(TempDirTest):

    def setUp(self):
        super().setUp()
        self.db = os.path.join(self.dir, "history.db")
        make_fixture(self.usernet, [IDLE, IDLE, IDLE, IDLE])

    def start(self):
        exporter = self.exporter(interval_ms=100, extra=["--history", self.db])
        exporter.start()
        return exporter

    def call_rows(self):
        return rows(self.db, "SELECT node, name, city, first_operation, last_operation, started, "
                             "ended, duration, last_seen FROM calls ORDER BY id")

    def wait_rows(self, sql, expected):
        wait_until(lambda: rows(self.db, sql) == expected, 30)
        self.assertEqual(rows(self.db, sql), expected)

    def test_the_database_holds_exactly_the_days_calls_pages_and_down_times(self):
        u = self.usernet
        open_calls = "SELECT node, name FROM calls WHERE ended IS NULL ORDER BY node"
        exporter = self.start()
        last_ops = "SELECT node, last_operation FROM calls WHERE ended IS NULL ORDER BY node"
        node_set(u, 1, "O", "ANN LEE", "OSLO", "Logging on")
        self.wait_rows(last_ops, [(1, "Logging on")])
        node_set(u, 1, "D", "ANN LEE", "OSLO", "Playing a door")
        node_set(u, 2, "E", "BOB RAY", "RENO", "Writing")
        self.wait_rows(open_calls, [(1, "ANN LEE"), (2, "BOB RAY")])
        node_set(u, 2, "P", "BOB RAY", "RENO", "Paging")
        self.wait_rows("SELECT node, outcome FROM pages", [(2, None)])
        node_set(u, 2, "C", "BOB RAY", "RENO", "Chatting")
        self.wait_rows("SELECT node, outcome FROM pages", [(2, "answered")])
        node_set(u, 1, "P", "ANN LEE", "OSLO", "Paging")
        self.wait_rows("SELECT node, outcome FROM pages ORDER BY id", [(2, "answered"), (1, None)])
        node_set(u, 1, " ")  # she hangs up while paging: given up, and the call ends
        self.wait_rows("SELECT node, outcome FROM pages ORDER BY id",
                       [(2, "answered"), (1, "given_up")])
        node_set(u, 4, "0")
        self.wait_rows("SELECT node, kind, ended IS NULL FROM down_times", [(4, "offline", 1)])
        node_set(u, 4, "A")
        self.wait_rows("SELECT node, kind, ended IS NULL FROM down_times", [(4, "offline", 0)])
        node_set(u, 3, "T", "CY DEE", "ROME", "Downloading")
        self.wait_rows(open_calls, [(2, "BOB RAY"), (3, "CY DEE")])

        # Killed with two calls going: one of them ends while it is away.
        last_pass = "SELECT last_pass FROM writer"
        seen_before = rows(self.db, last_pass)[0][0]
        wait_until(lambda: rows(self.db, last_pass)[0][0] > seen_before, 30)
        os.killpg(exporter.process.pid, signal.SIGKILL)
        exporter.process.wait()
        killed_seen = {n: s for n, s in rows(self.db, "SELECT node, max(last_seen, (SELECT "
                                                      "last_pass FROM writer)) FROM calls WHERE "
                                                      "ended IS NULL")}
        node_set(u, 3, " ")
        exporter.start()
        # Bob is still on: his call goes on, not doubled; Cy's ended when last seen.
        self.wait_rows("SELECT node, name, ended IS NULL FROM calls WHERE node IN (2, 3) "
                       "ORDER BY id", [(2, "BOB RAY", 1), (3, "CY DEE", 0)])
        node_set(u, 2, "H", "BOB RAY", "RENO", "Reading mail")
        self.wait_rows(last_ops, [(2, "Reading mail")])
        node_set(u, 2, " ")
        self.wait_rows(open_calls, [])
        exporter.stop()

        calls = self.call_rows()
        self.assertEqual([(c[0], c[1], c[2], c[3], c[4]) for c in calls], [
            (1, "ANN LEE", "OSLO", "Logging on", "Paging"),
            (2, "BOB RAY", "RENO", "Writing", "Reading mail"),
            (3, "CY DEE", "ROME", "Downloading", "Downloading"),
        ])
        for node, _, _, _, _, started, ended, duration, last_seen in calls:
            self.assertIsNotNone(ended, node)
            self.assertEqual(duration, ended - started, node)
            self.assertLessEqual(started, ended, node)
        self.assertEqual(calls[2][6], killed_seen[3], "ended at its last sight before the kill")
        self.assertEqual(rows(self.db, "SELECT node, caller, outcome FROM pages ORDER BY id"),
                         [(2, "BOB RAY", "answered"), (1, "ANN LEE", "given_up")])
        self.assertEqual(rows(self.db, "SELECT node, kind FROM down_times"), [(4, "offline")])

        require(STATUS, "korvane2-status")
        text = subprocess.run([STATUS, "--history", self.db], stdout=subprocess.PIPE,
                              check=True, text=True).stdout
        for needle in ("Node 1  ANN LEE, OSLO", "Node 2  BOB RAY, RENO", "Node 3  CY DEE, ROME",
                       "Node 2  BOB RAY  answered", "Node 1  ANN LEE  given up",
                       "Node 4  offline"):
            self.assertIn(needle, text)
        table = subprocess.run([STATUS, "--history", self.db, "--daily"], stdout=subprocess.PIPE,
                               check=True, text=True).stdout.splitlines()
        self.assertEqual(table[0].split(), ["Date", "Calls", "Callers", "Minutes", "Pages",
                                            "Answered"])
        self.assertEqual(sum(int(line.split()[1]) for line in table[1:]), 3)
        daily = json.loads(subprocess.run([STATUS, "--history", self.db, "--daily", "--json"],
                                          stdout=subprocess.PIPE, check=True).stdout)
        self.assertEqual(sum(d["calls"] for d in daily["days"]), 3)
        self.assertEqual(sum(d["callers"] for d in daily["days"]), 3)
        self.assertEqual(sum(d["pages"] for d in daily["days"]), 2)
        self.assertEqual(sum(d["pages_answered"] for d in daily["days"]), 1)
        one = json.loads(subprocess.run([STATUS, "--history", self.db, "--node", "2", "--json"],
                                        stdout=subprocess.PIPE, check=True).stdout)
        self.assertEqual([c["name"] for c in one["calls"]], ["BOB RAY"])

    def test_a_second_exporter_on_the_same_history_is_refused(self):
        self.start()
        other = self.exporter(interval_ms=100, extra=["--history", self.db])
        result = subprocess.run(other.command(), stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertIn("another korvane2-export writes this history", result.stderr)


class Api(TempDirTest):
    TOKEN = "history-token_1"

    def test_history_answers_as_api_nodes_does_behind_the_same_token(self):
        import urllib.error
        import urllib.request
        make_fixture(self.usernet, [IDLE])
        db = os.path.join(self.dir, "history.db")
        token_file = os.path.join(self.dir, "token")
        with open(token_file, "w") as f:
            f.write(self.TOKEN + "\n")
        os.chmod(token_file, 0o600)
        exporter = self.exporter(interval_ms=100, extra=["--history", db,
                                                         "--listen-token-file", token_file])
        exporter.start()
        node_set(self.usernet, 1, "D", "ANN LEE", "OSLO")
        wait_until(lambda: rows(db, "SELECT count(*) FROM calls") == [(1,)], 30)

        def get(path, token=None):
            request = urllib.request.Request(exporter.base + path)
            if token:
                request.add_header("Authorization", "Bearer " + token)
            try:
                with urllib.request.urlopen(request, timeout=30) as reply:
                    return reply.status, reply.read()
            except urllib.error.HTTPError as error:
                return error.code, error.read()

        for path in ("/api/nodes", "/api/history", "/api/daily", "/api/host"):
            with self.subTest(path=path):
                self.assertEqual(get(path)[0], 401)
                self.assertEqual(get(path, "wrong")[0], 401)
                self.assertEqual(get(path, self.TOKEN)[0], 200)
        status, body = get("/api/history?node=1&limit=5", self.TOKEN)
        self.assertEqual([c["name"] for c in json.loads(body)["calls"]], ["ANN LEE"])
        days = json.loads(get("/api/daily?days=3", self.TOKEN)[1])["days"]
        self.assertEqual([d["calls"] for d in days], [0, 0, 1])
        for bad in ("/api/history?since=yesterday", "/api/history?node=0",
                    "/api/history?limit=-1", "/api/daily?days=400"):
            with self.subTest(path=bad):
                self.assertEqual(get(bad, self.TOKEN)[0], 400)


if __name__ == "__main__":
    unittest.main()
