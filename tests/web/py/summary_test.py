"""The host's summary over real HTTP: /api/summary names the counts per class
and the nodes that need the sysop with since when, as /metrics and
korvane2-status count them; /events?summary starts with the same text and
sends a new summary only when what it shows changed, never the nodes; an
unreadable file is in it with its problem; the token guards both."""

import json
import os
import re
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from http_test import open_events, read_until, request
from webtest import TempDirTest, make_fixture, sim

HUNG_AGO = 2 * 3600  # well past the 30 minutes after which a caller is probably hung


def clock_ago(seconds):
    return time.strftime("%H:%M:%S", time.localtime(time.time() - seconds))


def fixture():
    return [
        {"--status": "P", "--name": "EVA NOVAK", "--city": "BRNO"},
        {"--status": "W", "--name": "BOB MILLER", "--city": "PORTLAND OR"},
        {"--status": "D", "--name": "OLD CALLER", "--city": "LEEDS", "--time": clock_ago(HUNG_AGO)},
        {"--status": "A"},
        {"--status": "0"},
        {"--status": "D", "--name": "JOHN SMITH", "--city": "TORONTO ON"},
    ]


def read_summary_with(sock, wanted):
    """Reads until wanted has come and the event it is in has ended."""
    data = read_until(sock, wanted)
    while b"\n\n" not in data[data.rfind(wanted):]:
        data += read_until(sock, b"\n\n")
    return data


def summaries(data):
    """The summary events in a stream's bytes, as JSON, in order."""
    return [json.loads(m) for m in re.findall(rb"event: summary\ndata: (.*)\n\n", data)]


class Summary(TempDirTest):
    def setUp(self):
        super().setUp()
        make_fixture(self.usernet, fixture())
        self.export = self.exporter().start()

    def summary(self):
        response, body = request(self.export, "GET", "/api/summary")
        self.assertEqual(response.status, 200, body)
        self.assertEqual(response.getheader("Content-Type"), "application/json")
        return body

    def test_summary_counts_the_classes_and_names_the_nodes_that_need_the_sysop(self):
        before = int(time.time())
        summary = json.loads(self.summary())
        self.assertEqual(summary["host"], socket.gethostname())
        self.assertEqual(summary["nodes"], 6)
        self.assertEqual(summary["classes"], {
            "needs_sysop": 1, "action_pending": 1, "sysop_busy": 0, "caller_on_line": 1,
            "free": 1, "down": 1, "unknown": 0, "not_current": 0, "probably_hung": 1})
        # The same counts as /metrics gives Prometheus.
        metrics = request(self.export, "GET", "/metrics")[1].decode()
        by_class = dict(re.findall(r'^korvane2_nodes_by_class\{class="(\w+)"\} (\d+)$', metrics,
                                   re.M))
        self.assertEqual({k: int(v) for k, v in by_class.items()}, summary["classes"])
        nodes = {n["node"]: n for n in json.loads(request(self.export, "GET", "/api/nodes")[1])}
        for key, k, status_text, name, city in [
                ("paging", 1, "Paging SysOp", "EVA NOVAK", "BRNO"),
                ("drop_pending", 2, "Wait/Drop to DOS", "BOB MILLER", "PORTLAND OR"),
                ("probably_hung", 3, "In DOOR", "OLD CALLER", "LEEDS")]:
            with self.subTest(key=key):
                self.assertEqual(len(summary[key]), 1)
                entry = summary[key][0]
                self.assertEqual({k: v for k, v in entry.items() if k != "since"},
                                 {"node": k, "status_text": status_text, "name": name,
                                  "city": city})
                # Since the record's own time: the node's age as /api/nodes gives it.
                self.assertLessEqual(abs(entry["since"] + nodes[k]["age_seconds"] - before), 5)
        self.assertLessEqual(abs(summary["probably_hung"][0]["since"] - (before - HUNG_AGO)), 5)
        self.assertEqual((summary["readable"], summary["problem"]), (True, None))
        self.assertLessEqual(abs(summary["last_pass"] - before), 5)

    def test_stream_sends_a_new_summary_only_when_what_it_shows_changes(self):
        stream = open_events(self.export.port, path="/events?summary")
        self.addCleanup(stream.close)
        nodes = open_events(self.export.port)
        self.addCleanup(nodes.close)
        read_until(nodes, b"event: snapshot")
        data = read_summary_with(stream, b"event: summary")
        head, events = data.split(b"\r\n\r\n", 1)
        self.assertIn(b"Content-Type: text/event-stream", head)
        # The first event is the text /api/summary gives, byte for byte.
        self.assertEqual(re.search(rb"event: summary\ndata: (.*)\n\n", events).group(1) + b"\n",
                         self.summary())
        # A caller's new operation shows in no summary: the node stream has it...
        sim("set", self.usernet, "--node", "6", "--status", "D", "--name", "JOHN SMITH",
            "--city", "TORONTO ON", "--operation", "Reading the news")
        read_until(nodes, b"Reading the news")
        # ...and a page that follows it is the summary stream's next event.
        sim("set", self.usernet, "--node", "4", "--status", "P", "--name", "KIM PARK")
        events += read_summary_with(stream, b"KIM PARK")
        got = summaries(events)
        self.assertEqual(len(got), 2, events)
        self.assertEqual(got[1]["classes"]["needs_sysop"], 2)
        self.assertEqual(got[1]["classes"]["free"], 0)
        self.assertEqual([n["node"] for n in got[1]["paging"]], [1, 4])
        self.assertNotIn(b"Reading the news", events)  # never the nodes
        self.assertNotIn(b'"operation"', events)

    def test_an_unreadable_file_is_in_the_summary_with_its_problem(self):
        stream = open_events(self.export.port, path="/events?summary")
        self.addCleanup(stream.close)
        read_until(stream, b'"readable":true')
        moved = self.usernet + ".away"
        os.rename(self.usernet, moved)
        broken = summaries(read_summary_with(stream, b'"readable":false'))[-1]
        self.assertIn(self.usernet, broken["problem"])
        self.assertEqual(json.loads(self.summary())["problem"], broken["problem"])
        os.rename(moved, self.usernet)
        read_until(stream, b'"readable":true,"problem":null')


class SummaryPace(TempDirTest):
    def test_a_page_after_a_count_comes_at_once_and_a_count_held_back_by_its_second(self):
        """At an interval of a minute no pass comes of the interval in this
        test: each summary comes of the write's own pass, or of the pass the
        exporter makes when a count held back may go."""
        make_fixture(self.usernet, fixture())
        export = self.exporter(interval_ms=60000).start()
        stream = open_events(export.port, path="/events?summary")
        self.addCleanup(stream.close)
        data = read_summary_with(stream, b"event: summary")
        steps = [
            ("a caller comes: a count", ["--node", "4", "--status", "D", "--name", "KIM PARK"],
             lambda s: s["classes"]["caller_on_line"] == 2),
            ("that caller pages within the second", ["--node", "4", "--status", "P"],
             lambda s: [n["node"] for n in s["paging"]] == [1, 4]),
            ("another caller leaves: a count, held to the end of that second",
             ["--node", "6", "--status", "A", "--name", ""],
             lambda s: s["classes"]["caller_on_line"] == 0),
        ]
        for what, args, shown in steps:
            with self.subTest(what):
                sim("set", self.usernet, *args)
                deadline = time.monotonic() + 30
                while not shown(summaries(data)[-1]):
                    self.assertLess(time.monotonic(), deadline, data[-2000:])
                    data += read_until(stream, b"\n\n")


class SummaryToken(TempDirTest):
    TOKEN = "summary-token_7"

    def test_summary_and_its_stream_ask_for_the_token(self):
        token_file = os.path.join(self.dir, "token")
        with open(token_file, "w") as f:
            f.write(self.TOKEN + "\n")
        os.chmod(token_file, 0o600)
        make_fixture(self.usernet, fixture())
        export = self.exporter(extra=["--listen-token-file", token_file]).start()
        for path in ["/api/summary", "/events?summary"]:
            with self.subTest(path=path):
                response, body = request(export, "GET", path, {"Authorization": "Bearer wrong"})
                self.assertEqual(response.status, 401)
                self.assertNotIn(b"EVA NOVAK", body)
        response, body = request(export, "GET", "/api/summary",
                                 {"Authorization": "Bearer " + self.TOKEN})
        self.assertEqual(response.status, 200)
        self.assertIn(b'"name":"EVA NOVAK"', body)
        stream = open_events(export.port, f"Authorization: Bearer {self.TOKEN}\r\n",
                             path="/events?summary")
        self.addCleanup(stream.close)
        read_until(stream, b'"name":"EVA NOVAK"')


if __name__ == "__main__":
    unittest.main()
