"""The page programs under load: a storm of pages runs no more programs at
once than --on-page-max-runs and the rest in turn, a process limit that leaves
no room for a program or its thread costs those runs (logged and counted) and
never the exporter, and a run past its time limit leaves nothing of its
process group behind, whatever its leader did with SIGTERM."""

import json
import os
import re
import shutil
import stat
import subprocess
import unittest
import urllib.request

from historytest import Exporter, TempDirTest, make_fixture, sim, wait_until

IDLE = {"--status": " "}
NOBODY = 65534


def write_program(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, stat.S_IRWXU | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
    return path


def children(pid):
    """The process's children, whichever of its threads started them."""
    count = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/children") as f:
                count += len(f.read().split())
        except OSError:
            pass  # a thread that has just ended
    return count


def threads(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("Threads:"):
                return int(line.split()[1])
    return 0


def alive(pid):
    """A process that has not ended (a zombie has)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def page_all(usernet, nodes):
    for k in range(1, nodes + 1):
        sim("set", usernet, "--node", str(k), "--status", "P", "--name", f"CALLER {k}")


def as_nobody(*command):
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", *command]


def limit(pid, soft=None):
    """Sets the process limit of nobody's process as nobody, the soft limit
    only (so that it can be raised again); None: back to the hard limit."""
    with open(f"/proc/{pid}/limits") as f:
        hard = next(line.split()[3] for line in f if line.startswith("Max processes"))
    subprocess.run(as_nobody("prlimit", "--pid", str(pid), f"--nproc={soft or hard}:{hard}"),
                   check=True)


def statuses(exporter):
    """The statuses /api/nodes shows."""
    try:
        with urllib.request.urlopen(exporter.base + "/api/nodes", timeout=30) as reply:
            return {node["status"] for node in json.loads(reply.read())}
    except (OSError, ValueError):
        return set()


def replace_with(fixture, usernet):
    """A copy of fixture renamed over usernet, readable by all."""
    copy = usernet + ".new"
    shutil.copyfile(fixture, copy)
    os.chmod(copy, 0o644)
    os.replace(copy, usernet)


class NobodyExporter(Exporter):
    """The exporter as the user nobody (setpriv execs it: its pid is ours), so
    that a process limit holds for it as it would not for root."""

    def __init__(self, usernet, workdir, **kwargs):
        super().__init__(usernet, workdir, wrapper=as_nobody(), **kwargs)

    def target_pid(self):
        return self.process.pid


class PageRuns(TempDirTest):

    def setUp(self):
        super().setUp()
        self.out = os.path.join(self.dir, "runs")
        os.mkdir(self.out)
        self.release = os.path.join(self.dir, "release")
        # Each run notes how many runs go at its start (itself counted) and
        # holds on until the test lets it go.
        self.holder = write_program(os.path.join(self.dir, "hold"), (
            "#!/bin/sh\n"
            "touch \"$RUNS/running.$$\"\n"
            "n=$(ls \"$RUNS\" | grep -c '^running\\.')\n"
            "echo \"$n\" > \"$RUNS/started.$KORVANE2_NODE\"\n"
            f"while [ ! -e '{self.release}' ]; do sleep 0.05; done\n"
            "rm -f \"$RUNS/running.$$\"\n"))

    def started(self):
        return {int(n.split(".")[1]): n for n in os.listdir(self.out) if n.startswith("started.")}

    def at_once(self):
        most = 0
        for name in self.started().values():
            with open(os.path.join(self.out, name)) as f:
                most = max(most, int(f.read() or 0))
        return most

    def test_a_storm_of_pages_runs_the_programs_a_few_at_a_time_and_every_one_in_turn(self):
        nodes = 250
        idle, paging = self.fixtures(nodes)
        replace_with(idle, self.usernet)
        exporter = self.exporter(interval_ms=100, extra=["--on-page", self.holder],
                                 env={"RUNS": self.out})
        exporter.start()
        quiet_threads = threads(exporter.process.pid)
        replace_with(paging, self.usernet)  # all of them in one pass
        # The default is 4 at once; the others wait and say so.
        self.assertTrue(wait_until(lambda: len(self.started()) == 4 and
                                   exporter.stderr().count("waits its turn") == nodes - 4, 60),
                        exporter.stderr())
        self.assertEqual(children(exporter.process.pid), 4)
        self.assertLessEqual(threads(exporter.process.pid), quiet_threads + 4)
        with open(self.release, "w"):
            pass
        self.assertTrue(wait_until(lambda: exporter.stderr().count("exited with status 0") == nodes,
                                   120), exporter.stderr())
        self.assertEqual(sorted(self.started()), list(range(1, nodes + 1)), "every page ran once")
        self.assertLessEqual(self.at_once(), 4)
        with urllib.request.urlopen(exporter.base + "/metrics", timeout=30) as reply:
            self.assertIn(f"korvane2_pages_total {nodes}\n", reply.read().decode())
        self.assertEqual(exporter.stop(), 0)

    def test_the_setting_takes_more_or_fewer_at_once(self):
        for most in ("1", "6"):
            with self.subTest(most=most):
                for name in os.listdir(self.out):
                    os.remove(os.path.join(self.out, name))
                if os.path.exists(self.release):
                    os.remove(self.release)
                make_fixture(self.usernet, [IDLE] * 8)
                exporter = self.exporter(interval_ms=100, env={"RUNS": self.out}, extra=[
                    "--on-page", self.holder, "--on-page-max-runs", most])
                exporter.start()
                page_all(self.usernet, 8)
                self.assertTrue(wait_until(lambda: exporter.stderr().count("waits its turn") ==
                                           8 - int(most), 60), exporter.stderr())
                # The runs that did start may not have written their start
                # files yet on a loaded machine; no more than most ever do.
                self.assertTrue(wait_until(lambda: len(self.started()) == int(most), 60),
                                exporter.stderr())
                self.assertEqual(len(self.started()), int(most))
                with open(self.release, "w"):
                    pass
                self.assertTrue(wait_until(lambda: len(self.started()) == 8, 60), exporter.stderr())
                self.assertLessEqual(self.at_once(), int(most))
                self.assertEqual(exporter.stop(), 0)

    def test_a_waiting_run_tells_its_nodes_newest_page(self):
        make_fixture(self.usernet, [IDLE, IDLE])
        names = os.path.join(self.out, "names")
        teller = write_program(os.path.join(self.dir, "tell"), (
            "#!/bin/sh\n"
            f"echo \"$KORVANE2_NODE $KORVANE2_CALLER\" >> '{names}'\n"
            f"while [ ! -e '{self.release}' ]; do sleep 0.05; done\n"))
        exporter = self.exporter(interval_ms=100, env={"RUNS": self.out}, extra=[
            "--on-page", teller, "--on-page-max-runs", "1"])
        exporter.start()

        def node_set(k, status, name):
            sim("set", self.usernet, "--node", str(k), "--status", status, "--name", name)

        node_set(1, "P", "ANN")  # runs, and holds the one place
        self.assertTrue(wait_until(lambda: os.path.exists(names), 30), exporter.stderr())
        node_set(2, "P", "BOB")
        self.assertTrue(wait_until(lambda: "node 2: waits its turn" in exporter.stderr(), 30))
        node_set(2, " ", "")
        self.assertTrue(wait_until(lambda: statuses(exporter) == {"P", " "}, 30))
        node_set(2, "P", "CY")
        self.assertTrue(wait_until(lambda: "node 2: a run waits already; it takes this page's "
                                   "texts" in exporter.stderr(), 30), exporter.stderr())
        with open(self.release, "w"):
            pass
        self.assertTrue(wait_until(lambda: exporter.stderr().count("exited with status 0") == 2,
                                   30), exporter.stderr())
        with open(names) as f:
            self.assertEqual(f.read(), "1 ANN\n2 CY\n")
        self.assertEqual(exporter.stop(), 0)

    def test_a_process_limit_costs_runs_never_the_exporter(self):
        nodes = 8
        # nobody must reach the file, the programs and the folder they write.
        for path in (self.dir, self.out):
            os.chmod(path, 0o777)
        idle, paging = self.fixtures(nodes)
        replace_with(idle, self.usernet)
        with open(self.release, "w"):
            pass  # each run ends at once: the limit, not the runs, is what stops them
        exporter = NobodyExporter(self.usernet, self.dir, interval_ms=100, env={"RUNS": self.out},
                                  extra=["--on-page", self.holder,
                                         "--on-page-max-runs", str(nodes)])
        self.addCleanup(exporter.stop)
        exporter.start()
        pid = exporter.process.pid
        nobodys = int(subprocess.run(["sh", "-c", f"ps -L -u {NOBODY} --no-headers | wc -l"],
                                     stdout=subprocess.PIPE, check=True).stdout)
        # Room for no more tasks of nobody's (the exporter's threads among
        # them): no thread for a run; room for one: a thread, no program.
        for room, why in ((0, "no thread to run it"), (1, "cannot start it")):
            with self.subTest(room=room):
                limit(pid, nobodys + room)
                # Every node pages in one pass.
                replace_with(paging, self.usernet)
                counted = f"({nodes * (room + 1)} runs not started so far)"
                wait_until(lambda: exporter.process.poll() is not None or
                           counted in exporter.stderr(), 60)
                self.assertIsNone(exporter.process.poll(), exporter.stderr())
                self.assertIn(counted, exporter.stderr())
                self.assertEqual(exporter.stderr().count(why), nodes, exporter.stderr())
                with urllib.request.urlopen(exporter.base + "/metrics", timeout=30) as reply:
                    self.assertIn(f"korvane2_pages_total {nodes * (room + 1)}\n",
                                  reply.read().decode())
                limit(pid)
                replace_with(idle, self.usernet)
                self.assertTrue(wait_until(lambda: statuses(exporter) == {" "}, 30))
        # With room again the next pages run.
        replace_with(paging, self.usernet)
        self.assertTrue(wait_until(lambda: exporter.stderr().count("exited with status 0") ==
                                   nodes, 60), exporter.stderr())
        self.assertEqual(exporter.stop(), 0, exporter.stderr())

    def fixtures(self, nodes):
        """A file of idle nodes and one of every node paging, to be renamed
        over the usernet file (one change the exporter reads in one pass)."""
        idle, paging = (os.path.join(self.dir, name) for name in ("idle.dat", "paging.dat"))
        make_fixture(idle, [IDLE] * nodes)
        make_fixture(paging, [{"--status": "P", "--name": f"CALLER {k}"}
                              for k in range(1, nodes + 1)])
        return idle, paging

    def test_after_the_time_limit_nothing_of_the_process_group_lives_on(self):
        # How the run takes SIGTERM: its leader and its child.
        cases = {
            "both end on SIGTERM": "sleep 1000 &\n",
            "the leader ends, its child ignores it": "(trap '' TERM; exec sleep 1000) &\n",
            "both ignore it": "trap '' TERM\nsleep 1000 &\n",
        }
        for name, start_child in cases.items():
            with self.subTest(name):
                child_file = os.path.join(self.out, "child")
                if os.path.exists(child_file):
                    os.remove(child_file)
                program = write_program(os.path.join(self.dir, "stuck"), (
                    "#!/bin/sh\n" + start_child +
                    "echo $! > \"$RUNS/child.tmp\"\nmv \"$RUNS/child.tmp\" \"$RUNS/child\"\n"
                    "while :; do wait; done\n"))
                make_fixture(self.usernet, [IDLE])
                exporter = self.exporter(interval_ms=100, env={"RUNS": self.out},
                                         extra=["--on-page", program, "--on-page-timeout", "1"])
                exporter.start()
                sim("set", self.usernet, "--node", "1", "--status", "P", "--name", "ANN")
                self.assertTrue(wait_until(lambda: re.search(
                    r"after its time limit of 1 s; (ended by signal|exited)", exporter.stderr()),
                    60), exporter.stderr())
                self.assertTrue(wait_until(lambda: os.path.exists(child_file), 30))
                with open(child_file) as f:
                    child = int(f.read())
                gone = wait_until(lambda: not alive(child), 30)
                if not gone:
                    os.kill(child, 9)
                self.assertTrue(gone, "the program's own child outlived the limit")
                exporter.stop()


if __name__ == "__main__":
    unittest.main()
