"""What the page's tests share: the built programs, fixtures made with
usernet-sim, and a real korvane2-export on a free port of 127.0.0.1."""

import http.client
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

EXPORT = os.environ.get("KORVANE2_EXPORT", "")
SIM = os.environ.get("USERNET_SIM", "")
STATUS = os.environ.get("KORVANE2_STATUS", "")
# Built with the address sanitizer: memory figures say nothing then.
SANITIZED = os.environ.get("KORVANE_SANITIZED") == "1"

# Callers type what they like. Terminal controls (as in the monitor's hostile
# text test) and markup that a page would run if it took text as HTML.
HOSTILE_FIELDS = [
    {"--name": b"\x1b[2J\x1b[H\x1b[3J", "--city": b"\x1b]0;pwned\x07",
     "--operation": b"\x1b]52;c;cHduZWQ=\x07\x1b]2;pwned\x1b\\",
     "--message": b"\x9b2J\x9d2;pwned\x9c\x90q\x9c\x85\x8d\x08\x0d\x0a\x09\x7f\x1b"},
    {"--name": b"<script>alert(1)</script>", "--city": b"<svg onload=alert(2)>",
     "--operation": b"<img src=x onerror=alert(3)>",
     "--message": b"</td></tr><tr><td id=injected>&amp; <b>bold</b> <!-- -->"},
    {"--name": b"\"><iframe src=/x>", "--city": b"&lt;i&gt; \x81ber",
     "--operation": b"<a href=javascript:alert(4)>x</a>",
     "--message": b"<style>*{display:none}</style><link rel=stylesheet href=/x>"},
]


def require(path, what):
    # A missing component fails the test; it is never skipped.
    if not path or not os.access(path, os.X_OK):
        raise AssertionError(f"{what} not found at {path!r}")


def sim(*args):
    """Runs usernet-sim; bytes arguments are passed as they are."""
    require(SIM, "usernet-sim")
    result = subprocess.run([SIM, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise AssertionError(f"usernet-sim {args!r} failed: {result.stderr.decode(errors='replace')}")


def status_json(usernet):
    """What korvane2-status --json says: the oracle for text the page shows."""
    require(STATUS, "korvane2-status")
    out = subprocess.run([STATUS, "--json", usernet], stdout=subprocess.PIPE, check=True).stdout
    return json.loads(out)


def make_fixture(path, nodes):
    """A usernet file of the given nodes: a list of dicts of usernet-sim set options."""
    sim("create", path, "--nodes", str(len(nodes)))
    for k, fields in enumerate(nodes, start=1):
        args = ["set", path, "--node", str(k)]
        for option, value in fields.items():
            args += [option, value]
        if any(isinstance(value, bytes) for value in fields.values()):
            args.append("--raw")  # code page 437 bytes, stored as they are
        if len(args) > 4:
            sim(*args)


# The bcrypt test suite's hash of U*U, in the $2y$ form htpasswd writes.
U_U_HASH = "$2y$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"


def make_certificate(folder):
    """A self-signed certificate for 127.0.0.1 and its key, only the owner's,
    made in folder by openssl as a sysop would; gives the certificate and the
    key."""
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                    "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    os.chmod(key, 0o600)
    return cert, key


def tls_web_config(folder):
    """make_certificate's certificate, and a web configuration in folder, only
    the owner's, with the user prom (password U*U) over TLS; gives the
    configuration and the certificate."""
    cert, key = make_certificate(folder)
    config = os.path.join(folder, "web.yml")
    with open(config, "w") as f:
        f.write(f"tls_server_config:\n  cert_file: {cert}\n  key_file: {key}\n"
                f"basic_auth_users:\n  prom: '{U_U_HASH}'\n")
    os.chmod(config, 0o600)
    return config, cert


def free_port():
    """A port of 127.0.0.1 that nothing listens on now, from below the range
    the kernel takes its automatic ports from: a port from that range could
    be taken, before the server binds it, as the local end of any client's
    connection (a test with a thousand streams makes a thousand)."""
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            automatic_low = int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        automatic_low = 32768
    low, high = (10000, automatic_low - 1) if automatic_low > 11000 else (1024, automatic_low - 1)
    for _ in range(200):
        port = random.randint(low, high)
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    raise AssertionError(f"no free port of 127.0.0.1 from {low} to {high}")


def wait_until(predicate, timeout, step=0.05):
    """Polls predicate until it is true; the deadline only bounds a failure."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            return value
        time.sleep(step)


class Exporter:
    """korvane2-export --listen on 127.0.0.1, started and stopped by the test."""

    def __init__(self, usernet, workdir, interval_ms=200, port=None, extra=(), wrapper=(),
                 env=None):
        require(EXPORT, "korvane2-export")
        self.usernet = usernet
        self.workdir = workdir
        self.interval_ms = interval_ms
        self.port = port or free_port()
        self.extra = list(extra)
        self.wrapper = list(wrapper)
        self.env = dict(os.environ, **(env or {}))
        self.process = None
        self.runs = 0

    @property
    def base(self):
        return f"http://127.0.0.1:{self.port}"

    def command(self):
        return [*self.wrapper, EXPORT, "--interval", str(self.interval_ms),
                "--listen", f"127.0.0.1:{self.port}", *self.extra, self.usernet]

    def start(self):
        """Returns once the exporter has made its first pass: it listens from
        before that pass, and a test acting on a listener that has not read
        the file yet (a page set at once, an empty /api/nodes) races it. The
        exporter says READY=1 on NOTIFY_SOCKET after its first pass."""
        self.runs += 1
        self.stderr_path = os.path.join(self.workdir, f"export-{self.runs}.err")
        notify_path = os.path.join(self.workdir, f"notify-{self.runs}")
        with socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM) as notify:
            notify.bind(notify_path)
            os.chmod(notify_path, 0o777)  # also for an exporter run as another user
            env = dict(self.env, NOTIFY_SOCKET=notify_path)
            with open(self.stderr_path, "wb") as stderr:
                self.process = subprocess.Popen(self.command(), stdout=subprocess.DEVNULL,
                                                stderr=stderr, start_new_session=True, env=env)
            ready = wait_until(lambda: self._ready(notify), 60, step=0)
        os.unlink(notify_path)
        if not ready:
            self.stop()
            raise AssertionError(f"korvane2-export made no first pass: {self.stderr()}")
        if not self._listening():
            self.stop()
            raise AssertionError(f"korvane2-export did not listen: {self.stderr()}")
        return self

    def _ready(self, notify):
        if self.process.poll() is not None:
            raise AssertionError(
                f"korvane2-export ended with {self.process.returncode}: {self.stderr()}")
        notify.settimeout(0.1)
        try:
            return b"READY=1" in notify.recv(4096).split(b"\n")
        except socket.timeout:
            return False

    def _listening(self):
        if self.process.poll() is not None:
            raise AssertionError(
                f"korvane2-export ended with {self.process.returncode}: {self.stderr()}")
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                return True
        except OSError:
            return False

    def stderr(self):
        try:
            with open(self.stderr_path, "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    def target_pid(self):
        """The exporter's own process, also when it runs under a wrapper (strace)."""
        if not self.wrapper:
            return self.process.pid
        pid = self.process.pid
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return int(f.read().split()[0])

    def rss_kib(self):
        with open(f"/proc/{self.target_pid()}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        if self.process is None or self.process.poll() is not None:
            return self.process.returncode if self.process else None
        # The exporter itself: a wrapper such as strace must see it end.
        try:
            os.kill(self.target_pid(), signal.SIGTERM)
        except (OSError, IndexError, ValueError):
            os.killpg(self.process.pid, signal.SIGTERM)
        try:
            code = self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
            raise AssertionError("korvane2-export did not end on SIGTERM")
        # A sanitizer build reports what it found on the way out.
        if "Sanitizer" in self.stderr():
            raise AssertionError(f"korvane2-export: {self.stderr()}")
        return code

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


class TempDirTest(unittest.TestCase):
    """A fresh folder for each test, removed afterwards."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="korvane-web-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.usernet = os.path.join(self.dir, "usernet.dat")

    def exporter(self, **kwargs):
        exporter = Exporter(self.usernet, self.dir, **kwargs)
        self.addCleanup(exporter.stop)
        return exporter
