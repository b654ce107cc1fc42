"""The hub page (korvane2-export --hosts) in a real browser over three real
exporters on 127.0.0.1: one plain with a token, one over TLS with a user, one
stopped and started again; plus a fourth entry with a wrong password. Every
host's counts, a page on one host (banner, tone, that host first), the wrong
password as such, the stopped host down and live again; no token or password
in any argv, on screen, in a log line, in the page or its data. Over plain
HTTP: the hub beside a usernet file of its own, its own access rules, and the
options that do not go together."""

import base64
import hashlib
import json
import os
import pwd
import shutil
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_test import DESKTOP, SCREENSHOTS, start_browser
from http_test import request
from webtest import (EXPORT, Exporter, TempDirTest, free_port, make_fixture, require, sim,
                     tls_web_config, wait_until)

try:
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError as error:  # a missing component fails, it is not skipped
    raise SystemExit(f"python3-selenium is not installed: {error}")

HUB_TOKEN = "hub-own-token.9~Zq"
ONE_TOKEN = "host-one-token.7~Xk"
PASSWORD = "U*U"  # the user prom's in tls_web_config
WRONG_PASSWORD = "not-the-password-4"
SECRETS = [HUB_TOKEN, ONE_TOKEN, PASSWORD, WRONG_PASSWORD]

ROWS_JS = """
return Array.from(document.querySelectorAll('#hosts-body tr')).map(tr => ({
  id: tr.id, cls: tr.className, state: tr.dataset.state,
  link: (tr.querySelector('a') || {}).href || '',
  cells: Array.from(tr.children).map(c => c.textContent)}));
"""


def write_private(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o600)


class Hub(Exporter):
    """korvane2-export --hosts FILE --listen, with or without a usernet file."""

    def __init__(self, hosts, workdir, usernet=None, extra=()):
        super().__init__(usernet, workdir, extra=extra)
        self.hosts = hosts

    def command(self):
        tail = [self.usernet] if self.usernet else []
        return [EXPORT, "--hosts", self.hosts, "--listen", f"127.0.0.1:{self.port}",
                *self.extra, *tail]


class HubTest(TempDirTest):
    def path(self, name):
        return os.path.join(self.dir, name)

    def workdir(self, name):
        # Each process its own folder: its log files are named by its runs.
        folder = self.path("run-" + name)
        os.makedirs(folder, exist_ok=True)
        return folder

    def start(self, exporter):
        self.addCleanup(exporter.stop)
        return exporter.start()


class HubPage(HubTest):
    def setUp(self):
        super().setUp()
        require(EXPORT, "korvane2-export")
        # One: plain HTTP behind a token; a caller on node 1.
        make_fixture(self.path("one.dat"), [{"--status": "D", "--name": "ANN LEE"},
                                            {"--status": "A"}, {"--status": "A"}])
        write_private(self.path("one.token"), ONE_TOKEN + "\n")
        self.one = self.start(Exporter(self.path("one.dat"), self.workdir("one"), extra=[
            "--listen-token-file", self.path("one.token")]))
        # Two: TLS with a user; two callers of four nodes.
        web_config, _ = tls_web_config(self.dir)
        make_fixture(self.path("two.dat"), [
            {"--status": "D", "--name": "BOB MILLER"}, {"--status": "A"},
            {"--status": "H", "--name": "RITA GOMEZ"}, {"--status": "0"}])
        self.two = self.start(Exporter(self.path("two.dat"), self.workdir("two"), extra=[
            "--web-config", web_config]))
        # Three: plain, asks for nothing; stopped and started again on its port.
        make_fixture(self.path("three.dat"), [{"--status": "A"}, {"--status": "A"}])
        self.three = self.start(Exporter(self.path("three.dat"), self.workdir("three")))
        write_private(self.path("two.password"), PASSWORD + "\n")
        write_private(self.path("wrong.password"), WRONG_PASSWORD + "\n")
        with open(self.path("hosts.yml"), "w") as f:
            f.write("hosts:\n"
                    f"  - name: one\n    url: {self.one.base}\n    token_file: one.token\n"
                    f"  - name: two\n    url: https://127.0.0.1:{self.two.port}\n"
                    "    user: prom\n    password_file: two.password\n    ca_file: cert.pem\n"
                    f"  - name: three\n    url: {self.three.base}\n"
                    f"  - name: wrong\n    url: https://127.0.0.1:{self.two.port}\n"
                    "    user: prom\n    password_file: wrong.password\n    ca_file: cert.pem\n")
        write_private(self.path("hub.token"), HUB_TOKEN + "\n")
        self.hub = self.start(Hub(self.path("hosts.yml"), self.workdir("hub"),
                                  extra=["--listen-token-file", self.path("hub.token")]))
        self.browser, profile = start_browser(*DESKTOP)
        self.addCleanup(self._close_browser, profile)
        # The hub's own token, once, as a sysop opens it; then the page.
        self.browser.get(self.hub.base + "/?token=" + HUB_TOKEN)
        self.browser.get(self.hub.base + "/hosts")

    def _close_browser(self, profile):
        self.browser.quit()
        import shutil
        shutil.rmtree(profile, True)

    def rows(self):
        return self.browser.execute_script(ROWS_JS)

    def row(self, name):
        return next((r for r in self.rows() if r["id"] == f"host-{name}"), None)

    def wait_for(self, condition, timeout, message):
        try:
            WebDriverWait(self.browser, timeout, poll_frequency=0.05).until(lambda _: condition())
        except TimeoutException:
            self.fail(f"{message}; rows: {self.rows()}")

    def counts(self, name):
        row = self.row(name)
        return row and row["cells"][2:7]

    def test_every_host_its_counts_a_page_a_wrong_password_and_a_stop(self):
        # Columns: host, state, nodes, callers, paging, waiting for a drop, probably hung.
        expected = {"one": ["3", "1", "0", "0", "0"], "two": ["4", "2", "0", "0", "0"],
                    "three": ["2", "0", "0", "0", "0"]}
        self.wait_for(lambda: all(self.counts(n) == c for n, c in expected.items()), 30,
                      "the hosts' counts did not come")
        self.wait_for(lambda: "wrong password" in (self.row("wrong") or {"cells": ["", ""]})
                      ["cells"][1], 30, "the wrong password was not shown")
        rows = self.rows()
        self.assertEqual([r["id"] for r in rows],
                         ["host-wrong", "host-one", "host-three", "host-two"])
        self.assertTrue(rows[0]["cells"][1].startswith("down since "), rows[0])
        self.assertEqual(rows[0]["cls"], "not_current")
        for r in rows[1:]:
            self.assertEqual(r["cells"][1], "live", r)
            self.assertEqual(r["cls"], "caller_on_line" if r["id"] != "host-three" else "free")
        # Each link is the host's own page, with no login in it.
        self.assertEqual(self.row("one")["link"], self.one.base + "/")
        self.assertEqual(self.row("two")["link"], f"https://127.0.0.1:{self.two.port}/")

        # A page on two: the banner, the tone (the switch on), two first.
        self.browser.find_element("id", "sound-switch").click()
        sim("set", self.path("two.dat"), "--node", "2", "--status", "P", "--name", "EVA NOVAK")
        self.wait_for(lambda: self.rows()[0]["id"] == "host-two", 30, "two did not sort first")
        self.assertEqual(self.rows()[0]["cls"], "needs_sysop")
        self.assertEqual(self.counts("two"), ["4", "3", "1", "0", "0"])
        banner = self.browser.find_element("id", "paging")
        self.assertTrue(banner.is_displayed())
        self.assertIn("two node 2 (EVA NOVAK)", banner.text)
        self.assertEqual(self.browser.title, "(1) Korvane/2 hosts")
        self.wait_for(lambda: self.browser.execute_script(
            "return document.body.dataset.tones") == "1", 30, "no tone for the page")
        if SCREENSHOTS:
            self.browser.save_screenshot(os.path.join(SCREENSHOTS, "hub-desktop.png"))
            self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True})
            self.browser.save_screenshot(os.path.join(SCREENSHOTS, "hub-phone.png"))
            self.browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

        # Three stops: down (its last counts kept), then live again after a restart.
        stopped = time.monotonic()
        self.three.stop()
        self.wait_for(lambda: self.row("three")["state"] == "down", 30, "three not shown down")
        took = time.monotonic() - stopped
        print(f"the stopped host was down on the page {took:.2f} s after it stopped",
              file=sys.stderr)
        self.assertTrue(self.row("three")["cells"][1].startswith("down since "))
        self.assertEqual(self.row("three")["cls"], "not_current")
        self.three.start()
        self.wait_for(lambda: self.row("three")["state"] == "live", 60, "three not live again")
        self.assertEqual(self.counts("three"), expected["three"])

        self.assertNoSecrets()
        # A stop with the page's stream still open ends cleanly.
        self.assertEqual(self.hub.stop(), 0, self.hub.stderr())

    def assertNoSecrets(self):
        # Every process's argv, the screen, the page with its scripts and data, every log.
        texts = {}
        for name, process in [("one", self.one), ("two", self.two), ("three", self.three),
                              ("hub", self.hub)]:
            with open(f"/proc/{process.process.pid}/cmdline", "rb") as f:
                texts[f"argv of {name}"] = f.read().decode(errors="replace")
        for folder, _, files in os.walk(self.dir):  # every run's log, the first of three's too
            for log in (f for f in files if f.endswith(".err")):
                with open(os.path.join(folder, log), "rb") as f:
                    texts[f"log {log} of {os.path.basename(folder)}"] = f.read().decode(
                        errors="replace")
        self.assertEqual(sum(1 for what in texts if what.startswith("log ")), 5)
        texts["screen"] = self.browser.find_element("tag name", "body").text
        texts["page"] = self.browser.page_source
        texts["address"] = self.browser.current_url
        login = {"Authorization": "Bearer " + HUB_TOKEN}
        for path in ["/hosts", "/hosts.js", "/alerts.js", "/page.css", "/api/hosts"]:
            texts[path] = request(self.hub, "GET", path, login)[1].decode(errors="replace")
        self.assertIn('"hosts"', texts["/api/hosts"])
        for what, text in texts.items():
            for secret in SECRETS:
                self.assertNotIn(secret, text, f"a secret in the {what}")


class HubBeside(HubTest):
    def test_beside_a_usernet_file_and_behind_its_own_token(self):
        make_fixture(self.path("one.dat"), [{"--status": "A"}, {"--status": "A"}])
        one = self.start(Exporter(self.path("one.dat"), self.workdir("one")))
        make_fixture(self.usernet, [{"--status": "P", "--name": "ANN LEE"}])
        with open(self.path("hosts.yml"), "w") as f:
            f.write(f"hosts:\n  - {{name: one, url: '{one.base}'}}\n")
        write_private(self.path("hub.token"), HUB_TOKEN + "\n")
        hub = self.start(Hub(self.path("hosts.yml"), self.workdir("hub"), usernet=self.usernet,
                             extra=["--listen-token-file", self.path("hub.token")]))
        login = {"Authorization": "Bearer " + HUB_TOKEN}
        # Its own access rules: nothing of the hub without its token.
        for path in ["/hosts", "/api/hosts", "/events?hosts", "/api/nodes"]:
            with self.subTest(path=path):
                self.assertEqual(request(hub, "GET", path, read_body=False)[0].status, 401)

        def hosts():
            return json.loads(request(hub, "GET", "/api/hosts", login)[1])["hosts"]

        self.assertTrue(wait_until(lambda: hosts()[0].get("nodes") == 2, 30), hosts())
        # The hub's own nodes are still served beside the hosts.
        nodes = json.loads(request(hub, "GET", "/api/nodes", login)[1])
        self.assertEqual([n["name"] for n in nodes], ["ANN LEE"])
        self.assertIn(b"Korvane/2 hosts", request(hub, "GET", "/hosts", login)[1])
        self.assertIn(b"class-counts", request(hub, "GET", "/", login)[1])

    def test_options_that_do_not_go_together_and_files_not_taken(self):
        require(EXPORT, "korvane2-export")
        make_fixture(self.usernet, [{"--status": "A"}])
        with open(self.path("hosts.yml"), "w") as f:
            f.write("hosts:\n  - {name: one, url: 'http://127.0.0.1:1'}\n")
        # A token file others may read: refused by its name, its text never said.
        with open(self.path("open.token"), "w") as f:
            f.write(ONE_TOKEN + "\n")
        os.chmod(self.path("open.token"), 0o644)
        with open(self.path("open.yml"), "w") as f:
            f.write("hosts:\n  - {name: one, url: 'http://127.0.0.1:1', token_file: open.token}\n")
        with open(self.path("bad.yml"), "w") as f:
            f.write("hosts:\n  - {name: one}\n")
        port = str(free_port())
        listen = ["--listen", port]
        for args, status, wanted in [
                (["--hosts", self.path("hosts.yml")], 64, "--hosts: only with --listen"),
                (listen, 64, "FILE is required"),
                (["--hosts", self.path("hosts.yml"), *listen, "--textfile", self.path("x.prom")],
                 64, "--textfile: needs the usernet FILE"),
                (["--hosts", self.path("bad.yml"), *listen], 1, "needs a url (line 2)"),
                (["--hosts", self.path("open.yml"), *listen], 2, "open.token")]:
            with self.subTest(args=args):
                result = subprocess.run([EXPORT, *args], capture_output=True, text=True,
                                        timeout=60)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(wanted, result.stderr)
                self.assertNotIn(ONE_TOKEN, result.stderr)


BROKER_HUB_PASSWORD = "broker-hub-pass.3~Wq"
BROKER_BBS_PASSWORD = "broker-bbs-pass.5~Jr"


class HubThroughBroker(HubTest):
    """A host that comes through a real mosquitto, beside one of the hosts
    file's own: its row has its counts and no link, and neither broker
    password reaches any argv, log, the page or its data."""

    def test_a_broker_host_has_its_counts_no_link_and_no_secret_in_the_page(self):
        require("/usr/sbin/mosquitto", "mosquitto")
        passwd = self.path("mosquitto.passwd")
        for i, (user, password) in enumerate([("hub", BROKER_HUB_PASSWORD),
                                              ("bbs", BROKER_BBS_PASSWORD)]):
            subprocess.run(["/usr/bin/mosquitto_passwd", *(["-c"] if i == 0 else []), "-b",
                            passwd, user, password], check=True, capture_output=True)
        port = free_port()
        with open(self.path("mosquitto.conf"), "w") as f:
            # Started by root it would drop to a user that cannot read the folder.
            f.write(f"user {pwd.getpwuid(os.getuid()).pw_name}\n"
                    f"listener {port} 127.0.0.1\npersistence false\n"
                    f"allow_anonymous false\npassword_file {passwd}\n")
        with open(self.path("mosquitto.log"), "wb") as log:
            broker = subprocess.Popen(["/usr/sbin/mosquitto", "-c", self.path("mosquitto.conf")],
                                      stdout=log, stderr=log)
        self.addCleanup(lambda: (broker.terminate(), broker.wait()))

        def broker_listens():
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=1):
                    return True
            except OSError:
                return False

        self.assertTrue(wait_until(broker_listens, 20), "mosquitto did not start")
        write_private(self.path("bbs.password"), BROKER_BBS_PASSWORD + "\n")
        write_private(self.path("hub.password"), BROKER_HUB_PASSWORD + "\n")
        make_fixture(self.path("north.dat"), [{"--status": "D", "--name": "ANN LEE"},
                                              {"--status": "A"}, {"--status": "A"}])
        north = self.start(Exporter(self.path("north.dat"), self.workdir("north"), extra=[
            "--mqtt", f"mqtt://127.0.0.1:{port}/bbs/north", "--mqtt-user", "bbs",
            "--mqtt-password-file", self.path("bbs.password")]))
        make_fixture(self.path("one.dat"), [{"--status": "A"}, {"--status": "A"}])
        one = self.start(Exporter(self.path("one.dat"), self.workdir("one")))
        with open(self.path("hosts.yml"), "w") as f:
            f.write(f"hosts:\n  - {{name: one, url: '{one.base}'}}\n"
                    f"brokers:\n  - {{url: 'mqtt://127.0.0.1:{port}', prefix: bbs, "
                    "user: hub, password_file: hub.password}\n")
        write_private(self.path("hub.token"), HUB_TOKEN + "\n")
        hub = self.start(Hub(self.path("hosts.yml"), self.workdir("hub"),
                             extra=["--listen-token-file", self.path("hub.token")]))
        browser, profile = start_browser(*DESKTOP)
        self.addCleanup(lambda: (browser.quit(), shutil.rmtree(profile, True)))
        browser.get(hub.base + "/?token=" + HUB_TOKEN)
        browser.get(hub.base + "/hosts")

        def row(name):
            return next((r for r in browser.execute_script(ROWS_JS)
                         if r["id"] == f"host-{name}"), None)

        def counted():
            r, o = row("north"), row("one")
            return r and o and r["cells"][2:7] == ["3", "1", "0", "0", "0"] and \
                o["cells"][2:7] == ["2", "0", "0", "0", "0"]

        self.assertTrue(wait_until(counted, 30), browser.execute_script(ROWS_JS))
        self.assertEqual(row("north")["cells"][0], "north")
        self.assertEqual(row("north")["cells"][1], "live")
        self.assertEqual(row("north")["link"], "")  # no page of its own the hub knows
        self.assertEqual(row("one")["link"], one.base + "/")
        login = {"Authorization": "Bearer " + HUB_TOKEN}
        hosts = json.loads(request(hub, "GET", "/api/hosts", login)[1])["hosts"]
        self.assertEqual(next(h for h in hosts if h["name"] == "north")["link"], "")

        texts = {"screen": browser.find_element("tag name", "body").text,
                 "page": browser.page_source}
        for name, process in [("north", north), ("one", one), ("hub", hub), ("broker", broker)]:
            pid = process.pid if name == "broker" else process.process.pid
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                texts[f"argv of {name}"] = f.read().decode(errors="replace")
        for folder, _, files in os.walk(self.dir):
            for log in (f for f in files if f.endswith((".err", ".log"))):
                with open(os.path.join(folder, log), "rb") as f:
                    texts[f"log {log}"] = f.read().decode(errors="replace")
        for path in ["/hosts", "/hosts.js", "/api/hosts"]:
            texts[path] = request(hub, "GET", path, login)[1].decode(errors="replace")
        for what, text in texts.items():
            for secret in [BROKER_HUB_PASSWORD, BROKER_BBS_PASSWORD, HUB_TOKEN]:
                self.assertNotIn(secret, text, f"a secret in the {what}")
        self.assertEqual(hub.stop(), 0, hub.stderr())


if __name__ == "__main__":
    unittest.main()
