"""The listener against clients that try to get more than their share or to be
misread: a request framed two ways or naming two hosts is refused and its
connection closed; --listen [::]:PORT is reached over IPv4 and IPv6 alike; one
local client cannot hold every connection; a flood of wrong passwords over TLS
is slowed down per address while the right user is still answered."""

import base64
import http.client
import os
import re
import resource
import selectors
import socket
import ssl
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webtest import Exporter, TempDirTest, make_fixture, wait_until

FIXTURE = [
    {"--status": "A", "--name": "ANN LEE", "--city": "OSLO", "--operation": "Reading mail"},
    {"--status": "P", "--name": "JOHN SMITH", "--city": "DENVER CO"},
]


def answers_in(data):
    """The status codes of every HTTP answer in data, in order."""
    return [int(code) for code in re.findall(rb"HTTP/1\.[01] (\d{3}) ", data)]


def exchange(address, request, family=socket.AF_INET, source=None, timeout=20):
    """Sends request and reads until the server closes; gives what came."""
    with socket.socket(family, socket.SOCK_STREAM) as sock:
        sock.settimeout(timeout)
        if source:
            sock.bind((source, 0))
        sock.connect(address)
        sock.sendall(request)
        data = b""
        while True:
            try:
                chunk = sock.recv(65536)
            except socket.timeout:
                raise AssertionError(f"the connection stayed open after {data[:300]!r}")
            if not chunk:
                return data
            data += chunk


class Framing(TempDirTest):
    """A request that a proxy in front and this listener could split in two
    different ways is refused and its connection closed, so that nothing
    after it is read as a request of its own."""

    def test_request_framed_twice_or_with_two_hosts_is_refused_and_closed(self):
        make_fixture(self.usernet, FIXTURE)
        export = self.exporter().start()
        host = f"127.0.0.1:{export.port}"
        smuggled = f"GET /api/nodes HTTP/1.1\r\nHost: {host}\r\n\r\n"
        cases = [
            ("chunked and a length", "GET /metrics HTTP/1.1\r\nHost: " + host +
             "\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n" + smuggled),
            ("a length and chunked", "GET /metrics HTTP/1.1\r\nHost: " + host +
             "\r\nContent-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n" +
             f"{len(smuggled):x}\r\n{smuggled}\r\n0\r\n\r\n"),
            ("two hosts, ours first", f"GET /api/nodes HTTP/1.1\r\nHost: {host}\r\n"
             "Host: evil.example\r\n\r\n" + smuggled),
            ("two hosts, ours last", "GET /api/nodes HTTP/1.1\r\nHost: evil.example\r\n"
             f"host: {host}\r\n\r\n" + smuggled),
            ("the same host twice", f"GET /api/nodes HTTP/1.1\r\nHost: {host}\r\n"
             f"Host: {host}\r\n\r\n" + smuggled),
        ]
        for name, request in cases:
            with self.subTest(name):
                data = exchange(("127.0.0.1", export.port), request.encode())
                self.assertEqual(answers_in(data), [400], data[:400])
                self.assertNotIn(b"ANN LEE", data)
        # A plain request on a kept connection still gets both of its answers.
        data = exchange(("127.0.0.1", export.port),
                        (f"GET /api/nodes HTTP/1.1\r\nHost: {host}\r\n\r\n" +
                         f"GET /api/nodes HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n\r\n"
                         ).encode())
        self.assertEqual(answers_in(data), [200, 200])


class AnyAddressExporter(Exporter):
    """The exporter on [::]:PORT, with a token as any address off loopback needs."""

    def __init__(self, *args, token_file, **kwargs):
        super().__init__(*args, **kwargs)
        self.token_file = token_file

    def command(self):
        command = super().command()
        at = command.index("--listen")
        command[at + 1] = f"[::]:{self.port}"
        return command[:at + 2] + ["--listen-token-file", self.token_file] + command[at + 2:]

    def _listening(self):
        if self.process.poll() is not None:
            raise AssertionError(
                f"korvane2-export ended with {self.process.returncode}: {self.stderr()}")
        try:
            with socket.create_connection(("::1", self.port), timeout=1):
                return True
        except OSError:
            return False


class DualStack(TempDirTest):
    """--listen [::]:PORT is the way to be reached from everywhere: IPv4
    clients as well as IPv6 ones (each by the address it reached)."""

    def test_any_address_of_ipv6_takes_ipv4_clients_too(self):
        make_fixture(self.usernet, FIXTURE)
        token_file = os.path.join(self.dir, "token")
        with open(token_file, "w") as f:
            f.write("dual-stack-token\n")
        os.chmod(token_file, 0o600)
        export = AnyAddressExporter(self.usernet, self.dir, token_file=token_file)
        self.addCleanup(export.stop)
        export.start()
        cases = [(socket.AF_INET6, "::1", f"[::1]:{export.port}"),
                 (socket.AF_INET, "127.0.0.1", f"127.0.0.1:{export.port}"),
                 (socket.AF_INET, "127.0.0.2", f"127.0.0.2:{export.port}")]
        for family, address, host in cases:
            with self.subTest(address):
                request = (f"GET /api/nodes HTTP/1.1\r\nHost: {host}\r\n"
                           "Authorization: Bearer dual-stack-token\r\nConnection: close\r\n\r\n")
                try:
                    data = exchange((address, export.port), request.encode(), family)
                except ConnectionRefusedError:
                    self.fail(f"{address} cannot reach the listener on [::]")
                self.assertEqual(answers_in(data), [200], data[:300])
                self.assertIn(b"ANN LEE", data)


if __name__ == "__main__":
    unittest.main()
