"""The exporter's listener over real HTTP: the safety headers on every
response, only GET and HEAD, the token, the loopback rule, many clients on
/events at once with one that never reads and some that vanish, and no write
to the usernet file."""

import http.client
import json
import os
import re
import selectors
import signal
import socket
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webtest import (EXPORT, SANITIZED, SIM, Exporter, TempDirTest, make_fixture, sim,
                     status_json, wait_until)

SAFETY_HEADERS = {
    "Content-Security-Policy": "default-src 'self'; frame-ancestors 'none'",
    "X-Content-Type-Options": "nosniff",
    "Referrer-Policy": "no-referrer",
}

FIXTURE = [
    {"--status": "A", "--name": "ANN LEE", "--city": "OSLO", "--operation": "Reading mail"},
    {"--status": "P", "--name": "JOHN SMITH", "--city": "DENVER CO", "--mail": "1"},
    {"--status": "0"},
]


def request(exporter, method, path, headers=None, read_body=True):
    connection = http.client.HTTPConnection("127.0.0.1", exporter.port, timeout=20)
    connection.request(method, path, headers=headers or {})
    response = connection.getresponse()
    body = response.read() if read_body else b""
    connection.close()
    return response, body


def open_events(port, extra_headers="", rcvbuf=None, path="/events"):
    """A raw client of /events (HTTP/1.0: the stream is the body as it is)."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if rcvbuf:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    sock.connect(("127.0.0.1", port))
    sock.sendall(f"GET {path} HTTP/1.0\r\nHost: 127.0.0.1\r\n{extra_headers}\r\n".encode())
    return sock


def read_until(sock, wanted, timeout=30):
    """Reads a blocking socket until wanted (bytes) has come; fails at the deadline."""
    deadline = time.monotonic() + timeout
    data = b""
    while wanted not in data:
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError(f"{wanted!r} did not come; got {data[-2000:]!r}")
        sock.settimeout(left)
        try:
            chunk = sock.recv(65536)
        except socket.timeout:
            continue
        if not chunk:
            raise AssertionError(f"the stream ended before {wanted!r}; got {data[-2000:]!r}")
        data += chunk
    return data


class Headers(TempDirTest):
    def setUp(self):
        super().setUp()
        make_fixture(self.usernet, FIXTURE)
        self.export = self.exporter().start()

    def test_every_response_carries_the_safety_headers(self):
        cases = [("GET", "/", 200), ("HEAD", "/", 200), ("GET", "/page.js", 200),
                 ("GET", "/page.css", 200), ("GET", "/favicon.svg", 200),
                 ("GET", "/api/nodes", 200), ("GET", "/metrics", 200),
                 ("GET", "/no/such/page", 404), ("POST", "/", 405),
                 ("GET", "/events", 200)]
        for method, path, status in cases:
            with self.subTest(method=method, path=path):
                response, _ = request(self.export, method, path, read_body=path != "/events")
                self.assertEqual(response.status, status)
                for name, value in SAFETY_HEADERS.items():
                    self.assertEqual(response.getheader(name), value, name)

    def test_only_get_and_head_are_answered(self):
        before = open(self.usernet, "rb").read()
        for method in ["POST", "PUT", "DELETE", "PATCH", "OPTIONS"]:
            for path in ["/", "/api/nodes", "/events", "/metrics"]:
                with self.subTest(method=method, path=path):
                    response, _ = request(self.export, method, path,
                                          headers={"Content-Type": "application/json"})
                    self.assertEqual(response.status, 405)
                    self.assertEqual(response.getheader("Allow"), "GET, HEAD")
        self.assertEqual(open(self.usernet, "rb").read(), before)

    def test_api_nodes_are_the_status_objects_with_age_and_class(self):
        response, body = request(self.export, "GET", "/api/nodes")
        self.assertEqual(response.getheader("Content-Type"), "application/json")
        nodes = json.loads(body)
        expected = status_json(self.usernet)
        self.assertEqual(len(nodes), len(expected))
        for got, want in zip(nodes, expected):
            for key, value in want.items():
                self.assertEqual(got[key], value, key)
            self.assertIsInstance(got["age_seconds"], int)
            self.assertGreaterEqual(got["age_seconds"], 0)
            self.assertIn("observed_at", got)
        self.assertEqual([n["class"] for n in nodes], ["free", "needs_sysop", "down"])

    def test_events_start_with_a_snapshot_of_every_node(self):
        sock = open_events(self.export.port)
        self.addCleanup(sock.close)
        data = read_until(sock, b"]\n\n")  # the end of the snapshot's array
        head, stream = data.split(b"\r\n\r\n", 1)
        self.assertIn(b"Content-Type: text/event-stream", head)
        snapshot = re.search(rb"event: snapshot\ndata: (.*)\n\n", stream).group(1)
        self.assertEqual([n["node"] for n in json.loads(snapshot)], [1, 2, 3])


class Token(TempDirTest):
    TOKEN = "Zq8-token_for.tests~1"

    def setUp(self):
        super().setUp()
        make_fixture(self.usernet, FIXTURE)
        self.token_file = os.path.join(self.dir, "token")
        with open(self.token_file, "w") as f:
            f.write(self.TOKEN + "\n")
        os.chmod(self.token_file, 0o600)

    def test_requests_without_the_right_token_are_refused(self):
        export = self.exporter(extra=["--listen-token-file", self.token_file]).start()
        refused = [{}, {"Authorization": "Bearer wrong"},
                   {"Authorization": "Bearer " + self.TOKEN[:-1]},
                   {"Authorization": "Basic " + self.TOKEN},
                   {"Cookie": "korvane2_token=" + self.TOKEN},  # not this listener's name
                   {"Cookie": f"korvane2_token_{export.port + 1}=" + self.TOKEN},
                   {"Cookie": f"korvane2_token_{export.port}=wrong"}]
        for path in ["/", "/page.js", "/api/nodes", "/events", "/metrics", "/?token=wrong"]:
            for headers in refused:
                with self.subTest(path=path, headers=headers):
                    response, body = request(export, "GET", path, headers)
                    self.assertEqual(response.status, 401)
                    self.assertNotIn(b"ANN LEE", body)
                    for name, value in SAFETY_HEADERS.items():
                        self.assertEqual(response.getheader(name), value, name)
        bearer = {"Authorization": "Bearer " + self.TOKEN}
        for path in ["/", "/api/nodes", "/metrics"]:
            with self.subTest(path=path, headers=bearer):
                self.assertEqual(request(export, "GET", path, bearer)[0].status, 200)

    def test_one_visit_with_the_token_sets_the_cookie_and_leaves_the_address(self):
        export = self.exporter(extra=["--listen-token-file", self.token_file]).start()
        response, body = request(export, "GET", "/?token=" + self.TOKEN)
        # No content and no redirect: nothing a browser would keep in its history.
        self.assertEqual((response.status, body, response.getheader("Location")), (204, b"", None))
        cookie = response.getheader("Set-Cookie")
        self.assertEqual(cookie, f"korvane2_token_{export.port}={self.TOKEN}; Path=/; HttpOnly; "
                                 "SameSite=Strict")
        jar = {"Cookie": cookie.split(";")[0]}
        for path in ["/", "/page.js", "/api/nodes"]:
            with self.subTest(path=path):
                self.assertEqual(request(export, "GET", path, jar)[0].status, 200)

    def test_token_file_others_can_read_is_refused_at_start(self):
        os.chmod(self.token_file, 0o644)
        export = Exporter(self.usernet, self.dir, extra=["--listen-token-file", self.token_file])
        result = subprocess.run(export.command(), stderr=subprocess.PIPE, timeout=30)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(self.token_file.encode(), result.stderr)
        self.assertIn(b"can be read by group or others", result.stderr)

    def test_address_other_than_loopback_needs_a_token_file(self):
        # Refused before anything is bound: no other address is ever listened on.
        for address in ["0.0.0.0", "192.0.2.7", "[::]"]:
            with self.subTest(address=address):
                result = subprocess.run([EXPORT, "--listen", f"{address}:9", self.usernet],
                                        stderr=subprocess.PIPE, timeout=30)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(b"--listen-token-file", result.stderr)


class ManyClients(TempDirTest):
    NODES = 200
    READERS = 49

    def test_fifty_clients_one_never_reading(self):
        make_fixture(self.usernet, [{"--status": "A"}] + [{}] * (self.NODES - 1))
        export = self.exporter(interval_ms=50).start()
        # The one that never reads takes as little into its socket as it can.
        stuck = open_events(export.port, rcvbuf=4096)
        self.addCleanup(stuck.close)
        readers = [open_events(export.port) for _ in range(self.READERS)]
        for sock in readers:
            self.addCleanup(sock.close)
            sock.setblocking(False)
        selector = selectors.DefaultSelector()
        for sock in readers:
            selector.register(sock, selectors.EVENT_READ)
        tails = {sock: b"" for sock in readers}  # the end of what came, for a marker cut in two
        found = set()  # readers that have seen the marker waited for
        waiting = [b""]
        seen = [0]  # bytes the first reader received

        def pump(marker, timeout):
            """Reads every reader until each has seen marker; False at the deadline."""
            waiting[0] = marker
            found.clear()
            for sock in readers:
                if marker in tails[sock]:
                    found.add(sock)
            deadline = time.monotonic() + timeout
            while len(found) < len(readers):
                if time.monotonic() > deadline:
                    return False
                for key, _ in selector.select(0.1):
                    sock = key.fileobj
                    try:
                        chunk = sock.recv(1 << 20)
                    except BlockingIOError:
                        continue
                    self.assertTrue(chunk, "the exporter closed a client that reads")
                    if sock is readers[0]:
                        seen[0] += len(chunk)
                    window = tails[sock] + chunk
                    if marker in window:
                        found.add(sock)
                    tails[sock] = window[-256:]
            return True

        self.assertTrue(pump(b"]\n\n", 60), "not every reader got its snapshot")
        rss_start = export.rss_kib()
        # Busy nodes (all but node 1) for as long as the test runs.
        busy = [f"--node={k}" for k in range(2, self.NODES + 1)]
        runner = subprocess.Popen([SIM, "run", self.usernet, "--rate", "4000", *busy],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: runner.poll() is None and runner.kill())
        rounds = 0
        # Until far more has gone by than the stuck client's socket and queue
        # can hold (a few MiB of socket buffers and its queue's limit).
        started = time.monotonic()
        while rounds < 5 or (seen[0] < 16 << 20 and time.monotonic() - started < 120):
            rounds += 1
            if rounds == 3:
                # Four readers vanish mid-stream (a reset, no goodbye); the
                # rest must not notice.
                for sock in readers[-4:]:
                    selector.unregister(sock)
                    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                    struct.pack("ii", 1, 0))
                    sock.close()
                del readers[-4:]
            marker = f"round {rounds}".encode()
            sim("set", self.usernet, "--node", "1", "--message", marker)
            with self.subTest(round=rounds):
                self.assertTrue(pump(b'"message":"' + marker + b'"', 20),
                                f"not every reader saw {marker!r}")
        runner.send_signal(signal.SIGTERM)
        runner.wait(timeout=20)
        rss_end = export.rss_kib()
        # A generous cap: a queue that grew with the traffic would pass it
        # (under the sanitizer freed memory is held back on purpose).
        if not SANITIZED:
            self.assertLess(rss_end, max(rss_start, 16 << 10) + (64 << 10),
                            f"VmRSS {rss_start} KiB at start, {rss_end} KiB at the end")
        print(f"{rounds} rounds, {seen[0] >> 10} KiB to each reader, VmRSS {rss_start} KiB "
              f"then {rss_end} KiB", file=sys.stderr)
        # The stuck client, and only it, was dropped for falling behind (not
        # closed by the listener's idle time-out): drained now, its stream ends.
        self.assertEqual(re.findall(r"/events: dropped (\d+) client", export.stderr()), ["1"],
                         export.stderr())
        stuck.settimeout(30)
        while True:
            try:
                chunk = stuck.recv(1 << 20)
            except socket.timeout:
                self.fail("the client that never read was not dropped")
            if not chunk:
                break
        self.assertEqual(export.process.poll(), None)


READ_ONLY_TRACE = os.environ["READ_ONLY_TRACE"]


class NoWrites(TempDirTest):
    def test_page_clients_and_changes_write_nothing_to_the_usernet_file(self):
        trace = os.path.join(self.dir, "trace")
        # The suite's one way to run strace and to read what it wrote.
        strace = subprocess.run([READ_ONLY_TRACE, "--command", trace], check=True,
                                capture_output=True, text=True).stdout.splitlines()
        self.assertTrue(os.access(strace[0], os.X_OK), f"{strace[0]} is not installed")
        make_fixture(self.usernet, FIXTURE)
        # The leak checker of a sanitizer build cannot run under ptrace.
        export = self.exporter(interval_ms=100, wrapper=strace,
                               env={"ASAN_OPTIONS": "detect_leaks=0"})
        export.start()
        events = open_events(export.port)
        self.addCleanup(events.close)
        read_until(events, b"event: snapshot")
        for message in ["first", "second"]:
            sim("set", self.usernet, "--node", "3", "--status", "A", "--message", message)
            read_until(events, f'"message":"{message}"'.encode())
        self.assertEqual(request(export, "GET", "/api/nodes")[0].status, 200)
        self.assertEqual(request(export, "GET", "/")[0].status, 200)
        self.assertEqual(export.stop(), 0)

        verdict = subprocess.run([READ_ONLY_TRACE, trace, self.usernet], capture_output=True,
                                 text=True)
        self.assertIn(verdict.returncode, (0, 1), verdict.stderr)
        counts = dict(line.split(" ", 1) for line in verdict.stdout.splitlines()
                      if not line.startswith("problem: "))
        problems = [line for line in verdict.stdout.splitlines() if line.startswith("problem: ")]
        self.assertGreater(int(counts["opens"]), 0, "the trace does not show the file opened")
        self.assertGreater(int(counts["reads"]), 0, "the trace does not show the file read")
        self.assertEqual(problems, [])
        self.assertEqual(verdict.returncode, 0)


if __name__ == "__main__":
    unittest.main()
