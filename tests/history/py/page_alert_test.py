"""--on-page and --on-page-end with the real exporter: the program runs once
per page with the page in its environment, never for a page already going at
the start, never twice at once for a node, is ended after its time limit, and
hostile callers' texts reach it only as text. The README's three recipes (mail,
an ntfy-style push, a chat webhook) run against a receiver on 127.0.0.1."""

import http.server
import json
import os
import re
import stat
import threading
import unittest
import urllib.request

from historytest import TempDirTest, make_fixture, rows, sim, wait_until

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
RECIPES = os.path.join(ROOT, "docs", "on-page")

IDLE = {"--status": " "}
# What a shell would run if it ever saw these texts as commands.
HOSTILE = {"--name": "$(touch INJECTED)", "--city": ";touch INJECTED",
           "--message": "`touch INJECTED` && touch INJECTED | touch INJECTED"}
# No proxy of this machine's may stand between the recipes and 127.0.0.1.
NO_PROXY_ENV = {"http_proxy": "", "https_proxy": "", "HTTP_PROXY": "", "HTTPS_PROXY": "",
                "no_proxy": "127.0.0.1", "NO_PROXY": "127.0.0.1"}


def write_program(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, stat.S_IRWXU)
    return path


class Receiver:
    """An HTTP server on 127.0.0.1 that keeps every POST it is sent."""

    def __init__(self):
        self.posts = []
        received = self.posts

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                received.append((self.path, dict(self.headers), self.rfile.read(length)))
                self.send_response(200)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.server.server_address[1]}"

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class PageTest(TempDirTest):

    def setUp(self):
        super().setUp()
        self.out = os.path.join(self.dir, "runs")
        os.mkdir(self.out)
        # Each run leaves its environment in a file of its own.
        self.recorder = write_program(os.path.join(self.dir, "record"), (
            "#!/bin/sh\n"
            "{ env | grep '^KORVANE2_' | sort; echo \"ARGS=$#\"; } > \"$RUNS/run.$$.tmp\"\n"
            "mv \"$RUNS/run.$$.tmp\" \"$RUNS/run.$$\"\n"))

    def runs(self):
        found = []
        for name in sorted(os.listdir(self.out), key=lambda n: os.stat(os.path.join(self.out, n)).st_mtime_ns):
            if name.endswith(".tmp") or not name.startswith("run."):
                continue
            with open(os.path.join(self.out, name)) as f:
                found.append(dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line))
        return found

    def start(self, *extra, env=None):
        exporter = self.exporter(interval_ms=100, extra=list(extra),
                                 env=dict({"RUNS": self.out}, **(env or {})))
        exporter.start()
        return exporter

    def assert_nothing_injected(self):
        for folder in (self.dir, self.out, os.getcwd()):
            self.assertNotIn("INJECTED", os.listdir(folder), folder)

    def test_runs_once_per_page_with_its_texts_and_not_for_a_page_going_at_the_start(self):
        make_fixture(self.usernet, [{"--status": "P", "--name": "AT START"}, IDLE])
        db = os.path.join(self.dir, "history.db")
        exporter = self.start("--on-page", self.recorder, "--on-page-end", self.recorder,
                              "--history", db)
        sim("set", self.usernet, "--node", "2", "--status", "P", *sum(HOSTILE.items(), ()))
        self.assertTrue(wait_until(lambda: len(self.runs()) == 1, 30), exporter.stderr())
        sim("set", self.usernet, "--node", "2", "--status", "C")
        self.assertTrue(wait_until(lambda: len(self.runs()) == 2, 30), exporter.stderr())
        # The page going at the start ends (untold, as its beginning was) and
        # a new one begins on node 1.
        sim("set", self.usernet, "--node", "1", "--status", "D")
        self.assertTrue(wait_until(lambda: rows(db, "SELECT count(*) FROM pages WHERE node = 1 "
                                                    "AND outcome = 'given_up'") == [(1,)], 30))
        sim("set", self.usernet, "--node", "1", "--status", "P", "--message", "again")
        self.assertTrue(wait_until(lambda: len(self.runs()) == 3, 30), exporter.stderr())
        with urllib.request.urlopen(exporter.base + "/metrics", timeout=30) as reply:
            metrics = reply.read().decode()
        exporter.stop()
        # Node 2's call and two pages begun since the start, one answered; the
        # call and page going at the start are not counted.
        for line in ("korvane2_calls_total 1", "korvane2_pages_total 2",
                     "korvane2_pages_answered_total 1"):
            self.assertIn(line + "\n", metrics)

        page, end, again = self.runs()
        for run in (page, end, again):
            self.assertEqual(run["ARGS"], "0", "the program gets no arguments")
        self.assertEqual(page["KORVANE2_EVENT"], "page")
        self.assertEqual(page["KORVANE2_NODE"], "2")
        self.assertEqual(page["KORVANE2_CALLER"], HOSTILE["--name"])
        self.assertEqual(page["KORVANE2_CITY"], HOSTILE["--city"])
        self.assertEqual(page["KORVANE2_MESSAGE"], HOSTILE["--message"])
        self.assertRegex(page["KORVANE2_PAGE_BEGAN"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$")
        self.assertEqual(end["KORVANE2_EVENT"], "page-end")
        self.assertEqual(end["KORVANE2_NODE"], "2")
        self.assertEqual(end["KORVANE2_PAGE_OUTCOME"], "answered")
        self.assertEqual((again["KORVANE2_EVENT"], again["KORVANE2_NODE"],
                          again["KORVANE2_CALLER"], again["KORVANE2_MESSAGE"]),
                         ("page", "1", "AT START", "again"))
        self.assertEqual(len(self.runs()), 3, "nothing for the page going at the start")
        self.assertEqual(len(re.findall(r"--on-page \S+ for node \d+: exited with status 0",
                                        exporter.stderr())), 2)
        self.assert_nothing_injected()

    def test_a_page_going_at_the_start_runs_when_asked(self):
        make_fixture(self.usernet, [{"--status": "P", "--name": "AT START"}])
        exporter = self.start("--on-page", self.recorder, "--on-page-at-start")
        self.assertTrue(wait_until(lambda: len(self.runs()) == 1, 30), exporter.stderr())
        self.assertEqual(self.runs()[0]["KORVANE2_CALLER"], "AT START")

    def test_never_two_runs_at_once_for_a_node_and_a_run_past_its_limit_is_ended(self):
        make_fixture(self.usernet, [IDLE, IDLE])
        release = os.path.join(self.dir, "release")
        # Holds on until the test lets it go.
        slow = write_program(os.path.join(self.dir, "slow"), (
            "#!/bin/sh\n"
            "touch \"$RUNS/started.$KORVANE2_NODE.$$\"\n"
            f"while [ ! -e '{release}' ]; do sleep 0.05; done\n"))
        db = os.path.join(self.dir, "history.db")
        exporter = self.start("--on-page", slow, "--on-page-timeout", "600", "--history", db)
        started = lambda: sorted(n for n in os.listdir(self.out) if n.startswith("started."))

        def page(k):
            sim("set", self.usernet, "--node", str(k), "--status", "P", "--name", "ANN")

        def stop_page(k):
            sim("set", self.usernet, "--node", str(k), "--status", "D")

        page(1)
        self.assertTrue(wait_until(lambda: len(started()) == 1, 30))
        stop_page(1)
        # The exporter saw the page end; the next comes while the first run
        # still goes: not started.
        self.assertTrue(wait_until(lambda: rows(db, "SELECT outcome FROM pages") ==
                                   [("given_up",)], 30))
        page(1)
        self.assertTrue(wait_until(lambda: "the last run still goes; not started again"
                                   in exporter.stderr(), 30), exporter.stderr())
        page(2)  # another node is another slot
        self.assertTrue(wait_until(lambda: len(started()) == 2, 30))
        with open(release, "w"):
            pass
        self.assertTrue(wait_until(lambda: exporter.stderr().count("exited with status 0") == 2,
                                   30), exporter.stderr())
        self.assertEqual(len(started()), 2)
        exporter.stop()

        # One that never ends by itself is ended at its limit, its children too.
        os.remove(release)
        stuck = write_program(os.path.join(self.dir, "stuck"), (
            "#!/bin/sh\nsleep 1000 &\necho $! > \"$RUNS/child\"\nwait\n"))
        make_fixture(self.usernet, [IDLE])
        exporter = self.start("--on-page", stuck, "--on-page-timeout", "1")
        page(1)
        self.assertTrue(wait_until(lambda: "after its time limit of 1 s" in exporter.stderr(), 60),
                        exporter.stderr())
        with open(os.path.join(self.out, "child")) as f:
            child = int(f.read())
        self.assertTrue(wait_until(lambda: not os.path.exists(f"/proc/{child}"), 30),
                        "the program's own child outlived the limit")


class Recipes(TempDirTest):
    """The README's recipes, as the README prints them, run by the exporter."""

    def recipe(self, name):
        path = os.path.join(RECIPES, name)
        with open(path) as f:
            text = f.read()
        with open(os.path.join(ROOT, "README.md")) as f:
            self.assertTrue(text in f.read(), f"the README prints {name} as it is")
        return path

    def run_page(self, recipe, env, fields):
        make_fixture(self.usernet, [IDLE])
        exporter = self.exporter(interval_ms=100, extra=["--on-page", recipe],
                                 env=dict(NO_PROXY_ENV, **env))
        exporter.start()
        sim("set", self.usernet, "--node", "1", "--status", "P", *sum(fields.items(), ()))
        self.assertTrue(wait_until(lambda: "exited with status" in exporter.stderr(), 60),
                        exporter.stderr())
        self.assertIn("exited with status 0", exporter.stderr())
        for folder in (self.dir, os.getcwd()):
            self.assertNotIn("INJECTED", os.listdir(folder))
        return exporter

    def receiver(self):
        receiver = Receiver()
        self.addCleanup(receiver.close)
        return receiver

    def test_mail_through_sendmail(self):
        mailbox = os.path.join(self.dir, "mailbox")
        os.mkdir(mailbox)
        # sendmail as the recipe calls it: -t -i, the message on standard input.
        sendmail = write_program(os.path.join(self.dir, "sendmail"), (
            "#!/bin/sh\n"
            "[ \"$1 $2\" = '-t -i' ] || exit 64\n"
            f"cat > '{mailbox}/mail'\n"))
        self.run_page(self.recipe("page-mail"),
                      {"SENDMAIL": sendmail, "PAGE_MAIL_TO": "sysop@localhost"}, HOSTILE)
        with open(os.path.join(mailbox, "mail"), encoding="utf-8") as f:
            mail = f.read()
        head, body = mail.split("\n\n", 1)
        self.assertIn("To: sysop@localhost\n", head)
        self.assertIn("Subject: Node 1 is paging the sysop", head)
        self.assertNotIn("INJECTED", head)
        self.assertIn(f"{HOSTILE['--name']} ({HOSTILE['--city']}) is paging on node 1", body)
        self.assertIn(f"Message: {HOSTILE['--message']}", body)

    def test_push_to_a_phone_over_http(self):
        receiver = self.receiver()
        fields = dict(HOSTILE, **{"--name": "@/etc/hostname"})
        self.run_page(self.recipe("page-ntfy"), {"NTFY_URL": receiver.url + "/sysop-pages"},
                      fields)
        self.assertEqual(len(receiver.posts), 1)
        path, headers, body = receiver.posts[0]
        self.assertEqual(path, "/sysop-pages")
        self.assertEqual(headers["Title"], "Node 1 is paging the sysop")
        self.assertEqual(headers["Priority"], "high")
        self.assertEqual(body.decode("utf-8"), f"@/etc/hostname ({HOSTILE['--city']}) on node 1: "
                                               f"{HOSTILE['--message']}")

    def test_chat_webhook(self):
        receiver = self.receiver()
        self.run_page(self.recipe("page-webhook"), {"WEBHOOK_URL": receiver.url + "/hooks/abc"},
                      dict(HOSTILE, **{"--message": "say \"hi\" \\ `touch INJECTED`"}))
        self.assertEqual(len(receiver.posts), 1)
        path, headers, body = receiver.posts[0]
        self.assertEqual(path, "/hooks/abc")
        self.assertEqual(headers["Content-Type"], "application/json")
        text = json.loads(body)["text"]
        self.assertIn(f"Node 1 of {os.uname().nodename} is paging the sysop: ", text)
        self.assertIn(f"{HOSTILE['--name']} ({HOSTILE['--city']}): say \"hi\" \\ `touch INJECTED`",
                      text)


if __name__ == "__main__":
    unittest.main()
