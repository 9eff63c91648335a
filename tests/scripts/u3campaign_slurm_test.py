#!/usr/bin/python3
"""u3campaign on a real Slurm cluster of one node, started here for the
test: a campaign submitted with `u3campaign slurm` gathers the same CSV as
under GNU parallel; a cancelled task is recorded as such, and `resubmit`
runs only what is missing.

When the cluster cannot start on this machine the test says why in one line
and exits with status 77, which CTest shows as a skip."""

import csv
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from script_checks import programs, run, script
from slurm_cluster import Cluster, ClusterUnavailable

P = programs()
U3CAMPAIGN = script(P.source, "u3campaign")
WATER = os.path.join(P.source, "examples", "water-bend")
CLUSTER = None
# A fit here takes seconds; a job that has not ended by then never will.
PATIENCE = 90

# u3fit, except that the run at N = 44 hangs while the file HANG exists.
HANGING_U3FIT = """#!/bin/sh
if [ -e "$HANG" ] && grep -q "n2 = 44" minuit_u3_fit.inp; then
  echo started > "$HANG.started"
  exec sleep 600
fi
exec "$U3FIT"
"""


def slurm(*command):
    return subprocess.run(list(command), env=CLUSTER.env(), capture_output=True, text=True,
                          stdin=subprocess.DEVNULL)


class OnSlurm(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="u3campaign-slurm-")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def campaign(self, *args, env=None):
        return subprocess.run([U3CAMPAIGN, *args], env=env or CLUSTER.env(), capture_output=True,
                              text=True, stdin=subprocess.DEVNULL)

    def jobs(self, out):
        with open(os.path.join(out, "slurm-jobs.csv")) as f:
            rows = list(csv.DictReader(f))
        return rows[-1]["array"], rows[-1]["gather"]

    def wait_for(self, ready, what):
        deadline = time.monotonic() + PATIENCE
        while not ready():
            if time.monotonic() > deadline:
                self.fail(f"{what}: not after {PATIENCE} s; queue: {slurm('squeue').stdout}")
            time.sleep(0.5)

    def wait_for_jobs(self, out):
        array, gather = self.jobs(out)
        self.wait_for(lambda: slurm("squeue", "-h", "--jobs", f"{array},{gather}").stdout.strip() == "",
                      f"jobs {array} and {gather}")

    def read(self, *names):
        with open(self.path(*names)) as f:
            return f.read()

    def test_the_same_csv_as_under_parallel_and_a_cancelled_task_resubmitted(self):
        u3fit = self.path("u3fit")
        with open(u3fit, "w") as f:
            f.write(HANGING_U3FIT)
        os.chmod(u3fit, 0o755)
        hang = self.path("hang")
        env = dict(CLUSTER.env(), U3FIT=P.u3fit, HANG=hang)
        args = ["--n2", "43:45", "--start", "base", "--u3fit", u3fit, "--u3predict", P.u3predict]
        r = self.campaign("run", WATER, self.path("local"), *args, env=env)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

        # Every task runs to its end: the gathered CSV is parallel's. The
        # name holds what Slurm would expand in a log's path.
        batch = self.path("batch 100%A\\n")
        r = self.campaign("slurm", WATER, batch, *args, "--runs-per-task", "2", env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        array, gather = self.jobs(batch)
        self.assertIn(f"job array {array} (3 runs in 2 tasks), gather job {gather}", r.stdout)
        self.assertIn(f"watch: squeue --jobs {array},{gather}", r.stdout)
        self.wait_for_jobs(batch)
        self.assertEqual(self.read(batch, "campaign.csv"), self.read("local", "campaign.csv"))
        self.assertEqual(sorted(os.listdir(os.path.join(batch, "slurm-logs"))),
                         [f"{array}_1.out", f"{array}_2.out", f"gather-{gather}.out"])

        # The task of N = 44 hangs and is cancelled: recorded so; resubmit
        # runs that run alone, and the CSV is whole again.
        with open(hang, "w") as f:
            f.write("")
        r = self.campaign("slurm", WATER, self.path("cancelled"), *args, env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        array, _ = self.jobs(self.path("cancelled"))
        self.wait_for(lambda: os.path.exists(hang + ".started"), "the hanging task")
        # While a task runs (and the gather step waits) nothing is
        # submitted again, nor is anything of a run touched.
        _, gather = self.jobs(self.path("cancelled"))
        r = self.campaign("resubmit", self.path("cancelled"), env=env)
        self.assertEqual(r.returncode, 2, r.stdout)
        self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
        self.assertIn("jobs still pending or running: ", r.stderr)
        self.assertIn(f"{array}_2 (RUNNING)", r.stderr)
        self.assertIn(f"{gather} (PENDING)", r.stderr)
        self.assertFalse(os.path.exists(self.path("cancelled", "resubmit-1.txt")))
        self.assertEqual(slurm("scancel", f"{array}_2").returncode, 0)
        self.wait_for_jobs(self.path("cancelled"))
        with open(self.path("cancelled", "campaign.csv")) as f:
            status = {row["run"]: row["status"] for row in csv.DictReader(f)}
        self.assertEqual(status["N44-base"], "cancelled (batch task CANCELLED)")
        self.assertEqual(status["N43-base"], "SUCCESSFUL")
        os.unlink(hang)
        r = self.campaign("resubmit", self.path("cancelled"), env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("(1 runs in 1 tasks)", r.stdout)
        self.assertEqual(self.read("cancelled", "resubmit-1.txt"), "N44-base\n")
        self.wait_for_jobs(self.path("cancelled"))
        self.assertEqual(self.read("cancelled", "campaign.csv"), self.read("local", "campaign.csv"))
        r = self.campaign("resubmit", self.path("cancelled"), env=env)
        self.assertEqual((r.returncode, r.stdout.split(": ", 1)[1]),
                         (0, "every run has finished; nothing to submit\n"))

    def test_runs_per_task_beyond_the_runs(self):
        # One task of the one run, at once: the task reads its runs as they
        # come, never a list of R numbers.
        out = self.path("one")
        r = self.campaign("slurm", WATER, out, "--u3fit", P.u3fit, "--u3predict", P.u3predict,
                          "--runs-per-task", str(10**8))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("(1 runs in 1 tasks)", r.stdout)
        with open(os.path.join(out, "slurm-jobs.csv")) as f:
            self.assertEqual(next(csv.DictReader(f))["per"], "1")
        self.wait_for_jobs(out)
        with open(os.path.join(out, "campaign.csv")) as f:
            self.assertEqual([row["status"] for row in csv.DictReader(f)], ["SUCCESSFUL"])

    def test_sbatch_refusing_is_one_line(self):
        r = self.campaign("slurm", WATER, self.path("p"), "--u3fit", P.u3fit, "--u3predict", P.u3predict,
                          "--partition", "nosuch")
        self.assertNotEqual(r.returncode, 0)
        self.assertNotIn("Traceback", r.stderr)
        self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
        self.assertIn("sbatch (the runs)", r.stderr)


def main():
    global CLUSTER
    CLUSTER = Cluster(tempfile.mkdtemp(prefix="u3-slurm-"))
    try:
        try:
            CLUSTER.start()
        except ClusterUnavailable as e:
            print(f"skipped: no one-node Slurm cluster here: {e}")
            return 77
        result = unittest.main(exit=False).result
        return 0 if result.wasSuccessful() else 1
    finally:
        CLUSTER.stop()


if __name__ == "__main__":
    sys.exit(main())
