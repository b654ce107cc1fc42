"""The exporter's listener under a crowd and a hostile page: thousands of
clients that send their request slowly or hold /events open (half never
reading) while a scrape is still answered and the clients that read get every
change; each is let go when it goes or runs out of time; only a Host that
names the listener is answered; a token longer than the listener takes is
refused at start."""

import http.client
import os
import re
import resource
import selectors
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webtest import Exporter, TempDirTest, make_fixture, sim, wait_until

FIXTURE = [
    {"--status": "A", "--name": "ANN LEE", "--city": "OSLO", "--operation": "Reading mail"},
    {"--status": "P", "--name": "JOHN SMITH", "--city": "DENVER CO"},
]
SECRET_TEXTS = [b"ANN LEE", b"JOHN SMITH", b"korvane2_node"]


def raise_descriptor_limit(wanted):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, wanted), hard))
    soft, _ = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < wanted:
        raise AssertionError(f"the test needs {wanted} descriptors; the hard limit is {hard}")


def descriptor_count(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def raw_exchange(port, request, timeout=20):
    """Sends request (bytes) and reads the answer until the server closes."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as sock:
        sock.sendall(request)
        data = b""
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                return data
            data += chunk


def status_of(answer):
    match = re.match(rb"HTTP/1\.[01] (\d{3})", answer)
    if not match:
        raise AssertionError(f"not an HTTP answer: {answer[:200]!r}")
    return int(match.group(1))


class Crowd(TempDirTest):
    SLOW = 2000
    STREAMS = 2000  # half of them never read

    def open_many(self, count, request, rcvbuf=None):
        sockets = []
        for _ in range(count):
            sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            if rcvbuf:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
            sock.connect(("127.0.0.1", self.export.port))
            sock.sendall(request)
            sock.setblocking(False)
            sockets.append(sock)
            self.addCleanup(sock.close)
        return sockets

    def read_all_until(self, sockets, wanted, timeout):
        """Reads every socket until each has shown wanted (bytes) or ended; gives
        the sockets that showed it. The deadline only bounds a failure."""
        selector = selectors.DefaultSelector()
        seen = {sock: b"" for sock in sockets}
        for sock in sockets:
            selector.register(sock, selectors.EVENT_READ)
        done = set()
        deadline = time.monotonic() + timeout
        while len(done) < len(sockets) and time.monotonic() < deadline:
            for key, _ in selector.select(timeout=1):
                sock = key.fileobj
                try:
                    chunk = sock.recv(65536)
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:
                    chunk = b""
                if not chunk or wanted in seen[sock] + chunk:
                    selector.unregister(sock)
                    done.add(sock)
                seen[sock] = (seen[sock] + chunk)[-4096:]
        selector.close()
        return [sock for sock in sockets if wanted in seen[sock]]

    def test_scrape_answered_while_thousands_hold_connections(self):
        raise_descriptor_limit(self.SLOW + self.STREAMS + 512)
        make_fixture(self.usernet, FIXTURE)
        self.export = self.exporter(interval_ms=100).start()
        pid = self.export.target_pid()
        idle_descriptors = descriptor_count(pid)

        slow = self.open_many(self.SLOW, b"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")
        events = b"GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
        readers = self.open_many(self.STREAMS // 2, events)
        silent = self.open_many(self.STREAMS // 2, events, rcvbuf=4096)
        got_snapshot = self.read_all_until(readers, b"event: snapshot", 120)
        self.assertEqual(len(got_snapshot), len(readers), "not every stream got its snapshot")

        started = time.monotonic()
        connection = http.client.HTTPConnection("127.0.0.1", self.export.port, timeout=60)
        connection.request("GET", "/metrics")
        response = connection.getresponse()
        body = response.read()
        connection.close()
        took = time.monotonic() - started
        self.assertEqual(response.status, 200)
        self.assertIn(b"korvane2_node", body)
        print(f"scrape with {self.SLOW} slow and {self.STREAMS} streaming clients: "
              f"{took * 1000:.0f} ms", file=sys.stderr)
        self.assertLessEqual(descriptor_count(pid), idle_descriptors + self.SLOW + self.STREAMS + 64)

        # Every parked stream is woken by a change, none left behind.
        sim("set", self.usernet, "--node", "1", "--name", "NEW CALLER")
        got_change = self.read_all_until(readers, b"NEW CALLER", 120)
        self.assertEqual(len(got_change), len(readers), "not every stream got the change")

        # A request that does not come whole in its time is cut off.
        cut = self.read_all_until(slow, b"\x00never", 120)
        self.assertEqual(cut, [])  # every slow client ended without an answer

        for sock in readers + silent + slow:
            sock.close()
        # And each one let go as it went: back to the descriptors it had idle.
        self.assertTrue(wait_until(lambda: descriptor_count(pid) <= idle_descriptors + 8, 60),
                        f"{descriptor_count(pid)} descriptors left, {idle_descriptors} idle")
        response, _ = self.get("/metrics")
        self.assertEqual(response.status, 200)
        # The listener's own endings of connections are not a line a client.
        lines = self.export.stderr().splitlines()
        self.assertLess(len(lines), 20, "\n".join(lines[:40]))

    def get(self, path):
        connection = http.client.HTTPConnection("127.0.0.1", self.export.port, timeout=60)
        connection.request("GET", path)
        response = connection.getresponse()
        body = response.read()
        connection.close()
        return response, body


class Hosts(TempDirTest):
    def setUp(self):
        super().setUp()
        make_fixture(self.usernet, FIXTURE)
        self.export = self.exporter(extra=["--listen-name", "bbs.example"]).start()

    def ask(self, path, host, version="HTTP/1.1"):
        head = f"GET {path} {version}\r\nConnection: close\r\nOrigin: http://evil.example\r\n"
        if host is not None:
            head += f"Host: {host}\r\n"
        return raw_exchange(self.export.port, (head + "\r\n").encode())

    def test_only_a_host_that_names_the_listener_is_answered(self):
        port = self.export.port
        cases = [
            (f"127.0.0.1:{port}", 200), ("127.0.0.1", 200), (f"localhost:{port}", 200),
            ("LocalHost", 200), ("bbs.example", 200), ("BBS.Example:443", 200),
            ("evil.example", 421), (f"evil.example:{port}", 421), ("127.0.0.1:1", 421),
            ("127.0.0.2", 421), ("[::1]", 421), ("", 421), ("bbs.example.evil.example", 421),
            ("localhost.evil.example", 421), ("127.0.0.1.nip.io", 421),
        ]
        for path in ["/", "/api/nodes", "/metrics", "/events"]:
            for host, status in cases:
                if status == 200 and path == "/events":
                    continue  # a stream that stays open; answered in the other tests
                with self.subTest(path=path, host=host):
                    answer = self.ask(path, host)
                    self.assertEqual(status_of(answer), status)
                    head = answer.split(b"\r\n\r\n", 1)[0]
                    self.assertIn(b"frame-ancestors 'none'", head)
                    self.assertIn(b"X-Content-Type-Options: nosniff", head)
                    if status != 200:
                        for text in SECRET_TEXTS:
                            self.assertNotIn(text, answer)

    def test_http11_without_host_is_a_bad_request_and_http10_is_answered(self):
        for version, status in [("HTTP/1.1", 400), ("HTTP/1.0", 200)]:
            with self.subTest(version=version):
                answer = self.ask("/api/nodes", None, version)
                self.assertEqual(status_of(answer), status)
                if status == 400:
                    self.assertNotIn(b"ANN LEE", answer)

    def test_listen_name_must_be_a_plain_host_name(self):
        for name in ["bbs.example:80", "", "a b", "[::1]"]:
            with self.subTest(name=name):
                export = Exporter(self.usernet, self.dir, port=1, extra=["--listen-name", name])
                result = subprocess.run(export.command(), stderr=subprocess.PIPE, timeout=30)
                self.assertEqual(result.returncode, 64)
                self.assertIn(b"--listen-name", result.stderr)


class LongToken(TempDirTest):
    def test_token_longer_than_taken_is_refused_at_start(self):
        make_fixture(self.usernet, FIXTURE)
        for length in [1025, 5000]:
            with self.subTest(length=length):
                token_file = os.path.join(self.dir, "token")
                with open(token_file, "w") as f:
                    f.write("k" * length + "\n")
                os.chmod(token_file, 0o600)
                export = Exporter(self.usernet, self.dir, extra=["--listen-token-file", token_file])
                result = subprocess.run(export.command(), stderr=subprocess.PIPE, timeout=30)
                self.assertEqual(result.returncode, 2)
                self.assertIn(b"longer than the 1024 characters", result.stderr)
                self.assertIn(token_file.encode(), result.stderr)


if __name__ == "__main__":
    unittest.main()
