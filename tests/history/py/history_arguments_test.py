"""What /api/history and korvane2-status --history refuse: a date that is not
exactly YYYY-MM-DD (a NUL byte after one, spaces or signs inside), a node
number outside 1 to 65535. /api/history says 400; the tool says why with
its usage error's exit status."""

import os
import subprocess
import unittest
import urllib.error
import urllib.parse
import urllib.request

from historytest import STATUS, TempDirTest, make_fixture, require, rows, sim, wait_until

EXIT_USAGE = 64
# (query or option value, taken?)
DATES = [
    ("2027-01-04", True),
    ("2027-01-04%00x", False),
    ("2027-01-04%00", False),
    ("2027-%201-%204", False),
    ("2027-+1-+4", False),
    ("+027-01-04", False),
    ("2027-01-04x", False),
    ("2027-02-30", False),
]
NODES = [("1", True), ("65535", True), ("0", False), ("65536", False), ("1%00", False)]


class Arguments(TempDirTest):

    def setUp(self):
        super().setUp()
        self.db = os.path.join(self.dir, "history.db")
        make_fixture(self.usernet, [{"--status": " "}])

    def get(self, exporter, path):
        try:
            with urllib.request.urlopen(exporter.base + path, timeout=30) as reply:
                return reply.status
        except urllib.error.HTTPError as error:
            return error.code

    def test_api_history_refuses_what_is_no_date_or_node(self):
        exporter = self.exporter(interval_ms=100, extra=["--history", self.db])
        exporter.start()
        sim("set", self.usernet, "--node", "1", "--status", "D", "--name", "ANN LEE")
        self.assertTrue(wait_until(lambda: rows(self.db, "SELECT count(*) FROM calls") == [(1,)],
                                   30))
        for name, table in (("since", DATES), ("node", NODES)):
            for value, taken in table:
                with self.subTest(name=name, value=value):
                    self.assertEqual(self.get(exporter, f"/api/history?{name}={value}"),
                                     200 if taken else 400)

    def status(self, *args):
        require(STATUS, "korvane2-status")
        return subprocess.run([STATUS, "--history", self.db, *args], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)

    def test_korvane2_status_refuses_them_with_a_usage_error(self):
        self.exporter(interval_ms=100, extra=["--history", self.db]).start().stop()
        # As the query's values decode; a NUL cannot be in an argument.
        cases = [([option, urllib.parse.unquote(value)], taken)
                 for option, table in (("--since", DATES), ("--node", NODES))
                 for value, taken in table if "%00" not in value]
        for args, taken in cases:
            with self.subTest(args=args):
                result = self.status(*args)
                if taken:
                    self.assertEqual(result.returncode, 0, result.stderr)
                else:
                    self.assertEqual(result.returncode, EXIT_USAGE, result.stdout)
                    self.assertEqual(result.stdout, "")
                    self.assertIn(args[0], result.stderr)
                    self.assertIn("Try '--help'.", result.stderr)


if __name__ == "__main__":
    unittest.main()
