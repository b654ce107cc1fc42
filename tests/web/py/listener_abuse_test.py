"""The listener against clients that try to get more than their share or to be
misread: a request framed two ways or naming two hosts is refused and its
connection closed; --listen [::]:PORT is reached over IPv4 and IPv6 alike; one
local client cannot hold every connection; a flood of wrong passwords over TLS
is slowed down per address while the right user is still answered; a client
that joins /events while another holds the last snapshot shares it."""

import base64
import http.client
import os
import re
import resource
import selectors
import socket
import ssl
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webtest import Exporter, TempDirTest, make_fixture, sim, tls_web_config, wait_until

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


class FewDescriptorsExporter(Exporter):
    """The exporter with a hard limit of open files, so that its connection
    limit is small enough for one test to reach."""

    def __init__(self, *args, descriptors, **kwargs):
        super().__init__(*args, wrapper=["/usr/bin/prlimit", f"--nofile={descriptors}:{descriptors}",
                                         "--"], **kwargs)

    def target_pid(self):
        return self.process.pid  # prlimit runs the exporter in its own place


def open_streams(port, count, source):
    """count connections from source, each asking for /events; gives them."""
    sockets = []
    for _ in range(count):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.bind((source, 0))
        sock.connect(("127.0.0.1", port))
        sock.sendall(f"GET /events HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode())
        sock.setblocking(False)
        sockets.append(sock)
    return sockets


def held_and_refused(sockets, timeout=60):
    """Reads each socket until it has its snapshot (held) or is closed
    without an answer (refused). The deadline only bounds a failure."""
    selector = selectors.DefaultSelector()
    seen = {}
    for sock in sockets:
        selector.register(sock, selectors.EVENT_READ)
        seen[sock] = b""
    held, refused = [], []
    deadline = time.monotonic() + timeout
    while len(held) + len(refused) < len(sockets) and time.monotonic() < deadline:
        for key, _ in selector.select(timeout=1):
            sock = key.fileobj
            try:
                chunk = sock.recv(65536)
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                chunk = b""
            seen[sock] += chunk
            if b"event: snapshot" in seen[sock]:
                held.append(sock)
            elif not chunk:
                refused.append(sock)
            else:
                continue
            selector.unregister(sock)
    selector.close()
    return held, refused


class LocalHog(TempDirTest):
    """One client on this machine that opens all the connections it can
    takes no more than half of what the listener has: another client, here
    another loopback address, is still answered."""

    DESCRIPTORS = 600  # the exporter's; it keeps 64 of them for itself
    HOG = 700

    def test_one_local_client_cannot_take_every_connection(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if soft < self.HOG + 200:
            resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, self.HOG + 200), hard))
        make_fixture(self.usernet, FIXTURE)
        export = FewDescriptorsExporter(self.usernet, self.dir, descriptors=self.DESCRIPTORS)
        self.addCleanup(export.stop)
        export.start()
        hog = open_streams(export.port, self.HOG, "127.0.0.1")
        self.addCleanup(lambda: [sock.close() for sock in hog])
        held, refused = held_and_refused(hog)
        self.assertEqual(len(held) + len(refused), self.HOG, "some hog connections had no answer")
        self.assertGreater(len(refused), 0)
        # Half of the whole; each of the 4 threads that take connections may
        # let one more in at the very moment another is taken.
        self.assertLessEqual(len(held), (self.DESCRIPTORS - 64) // 2 + 4)
        # While the hog holds all it got, another local client is answered.
        for source in ["127.0.0.2", "127.0.0.3"]:
            with self.subTest(source):
                data = exchange(("127.0.0.1", export.port),
                                f"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1:{export.port}\r\n"
                                "Connection: close\r\n\r\n".encode(), source=source)
                self.assertEqual(answers_in(data), [200], data[:300])
        # And the hog's own new connection is refused while it holds its half.
        more, none = held_and_refused(open_streams(export.port, 1, "127.0.0.1"))
        self.assertEqual((len(more), len(none)), (0, 1))


def basic(user, password):
    return "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()


class Guessers(TempDirTest):
    """Many connections from one address guessing the password over TLS: past
    its first wrong guesses the address is told to wait (429, Retry-After)
    without a check, while the right user from another address is answered."""

    CONNECTIONS = 32
    GUESSES = 200  # at most, each

    def https(self, source):
        context = ssl.create_default_context(cafile=self.cert)
        return http.client.HTTPSConnection("127.0.0.1", self.export.port, timeout=60,
                                           context=context, source_address=(source, 0))

    def guess(self, index, statuses, stop):
        connection = self.https("127.0.0.1")
        try:
            for n in range(self.GUESSES):
                if stop.is_set():
                    break
                connection.request("GET", "/metrics",
                                   headers={"Authorization": basic("prom", f"guess-{index}-{n}")})
                response = connection.getresponse()
                response.read()
                statuses.append((response.status, response.getheader("Retry-After")))
        except OSError as error:
            statuses.append((str(error), None))
        finally:
            connection.close()

    def scrape(self, source, authorization):
        connection = self.https(source)
        try:
            connection.request("GET", "/metrics", headers={"Authorization": authorization})
            response = connection.getresponse()
            return response.status, response.read()
        finally:
            connection.close()

    def test_right_user_answered_while_an_address_guesses(self):
        make_fixture(self.usernet, FIXTURE)
        config, self.cert = tls_web_config(self.dir)
        self.export = self.exporter(extra=["--web-config", config]).start()
        statuses, stop = [], threading.Event()
        guessers = [threading.Thread(target=self.guess, args=(i, statuses, stop))
                    for i in range(self.CONNECTIONS)]
        for thread in guessers:
            thread.start()
        try:
            told_to_wait = lambda: sum(1 for status, _ in statuses if status == 429)
            self.assertTrue(wait_until(lambda: told_to_wait() >= self.CONNECTIONS, 60),
                            f"the guessing address was not told to wait: {statuses[:20]}")
            # While it goes on guessing, the right user elsewhere is answered.
            status, body = self.scrape("127.0.0.2", basic("prom", "U*U"))
            self.assertEqual(status, 200)
            self.assertIn(b"korvane2_node", body)
            # A wrong password from there is refused as ever.
            self.assertEqual(self.scrape("127.0.0.3", basic("prom", "nope"))[0], 401)
        finally:
            stop.set()
            for thread in guessers:
                thread.join()
        errors = [status for status, _ in statuses if not isinstance(status, int)]
        self.assertEqual(errors, [])
        self.assertEqual({status for status, _ in statuses} - {401, 429, 503}, set())
        for status, retry in statuses:
            if status in (429, 503):
                self.assertTrue(retry and retry.isdigit() and int(retry) >= 1, retry)
        # Far fewer checked than guessed: most were told to wait.
        checked = sum(1 for status, _ in statuses if status == 401)
        self.assertLess(checked, len(statuses) // 2, f"{checked} of {len(statuses)} checked")


class SharedSnapshot(TempDirTest):
    """A client of /events that never reads keeps its snapshot; one who joins
    seconds later gets that same snapshot, told how old it is, and then the
    change made since, instead of a snapshot of its own."""

    NODES = 40000  # a snapshot larger than what the sockets' buffers take

    @staticmethod
    def read_until(sock, wanted, timeout=120):
        """The stream's text, without the head and the chunks' sizes, once it
        holds wanted (or ended, or timed out)."""
        body, pending, head = bytearray(), b"", True
        deadline = time.monotonic() + timeout
        while wanted not in body[-65536:] and time.monotonic() < deadline:
            chunk = sock.recv(1 << 20)
            if not chunk:
                break
            pending += chunk
            if head:
                if b"\r\n\r\n" not in pending:
                    continue
                pending, head = pending.split(b"\r\n\r\n", 1)[1], False
            while True:
                line, found, after = pending.partition(b"\r\n")
                if not found or len(after) < int(line, 16) + 2:
                    break
                size = int(line, 16)
                body += after[:size]
                pending = after[size + 2:]
        return bytes(body)

    def test_late_client_shares_the_held_snapshot_and_gets_the_change_after_it(self):
        sim("create", self.usernet, "--nodes", str(self.NODES))
        sim("set", self.usernet, "--node", "2", "--status", "A", "--name", "BEFORE")
        export = self.exporter().start()
        request = f"GET /events HTTP/1.1\r\nHost: 127.0.0.1:{export.port}\r\n\r\n".encode()
        holder = socket.socket()
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        holder.connect(("127.0.0.1", export.port))
        self.addCleanup(holder.close)
        holder.sendall(request)
        self.assertIn(b"200 OK", holder.recv(4096))  # joined; reads no more
        joined = time.time()
        sim("set", self.usernet, "--node", "2", "--name", "AFTER")
        # The change has been taken, and the clock has moved on two seconds.
        def taken():
            connection = http.client.HTTPConnection("127.0.0.1", export.port, timeout=60)
            try:
                connection.request("GET", "/api/nodes")
                return b'"name":"AFTER"' in connection.getresponse().read()
            finally:
                connection.close()
        self.assertTrue(wait_until(taken, 30), "the change was not taken")
        self.assertTrue(wait_until(lambda: time.time() >= int(joined) + 2, 10))
        with socket.create_connection(("127.0.0.1", export.port), timeout=60) as late:
            late.sendall(request)
            data = self.read_until(late, b'"name":"AFTER"')
        age = data.find(b"event: snapshot_age\ndata: {\"seconds\":")
        snapshot = data.find(b"event: snapshot\n")
        self.assertGreaterEqual(age, 0, data[:500])
        self.assertLess(age, snapshot)
        seconds = int(re.match(rb"event: snapshot_age\ndata: \{\"seconds\":(\d+)\}", data[age:])
                      .group(1))
        self.assertGreaterEqual(seconds, 2)
        # The older snapshot has the node as it was; the change comes after it.
        self.assertGreater(data.find(b'"name":"BEFORE"'), snapshot)
        self.assertGreater(data.find(b'"name":"AFTER"'), data.find(b'"name":"BEFORE"'))


if __name__ == "__main__":
    unittest.main()
