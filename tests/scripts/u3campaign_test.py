#!/usr/bin/python3
"""u3campaign: the run directories it makes from a shipped example, what it
refuses, and a scan of the example run to the end and gathered."""

import csv
import os
import shutil
import tempfile
import unittest

from script_checks import PictureChecks, programs, run, script

P = programs()
U3CAMPAIGN = script(P.source, "u3campaign")
LINEAR = os.path.join(P.source, "examples", "fit-linear")


def read(path):
    with open(path) as f:
        return f.read()


class Campaign(PictureChecks):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="u3campaign-test-")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def campaign(self, command, *args, base=LINEAR, out="scan"):
        return run([U3CAMPAIGN, command, base, self.path(out), "--u3fit", P.u3fit, *args])

    def test_prepare_one_directory_per_run(self):
        with open(self.path("far.txt"), "w") as f:
            f.write("1  'P11'   600.0   5.0\n\n3  'P22'     3.0    0.3\n")
        r = self.campaign("prepare", "--n2", "38:42:2", "--start", "base",
                          "--start", "far=" + self.path("far.txt"))
        self.assertEqual(r.returncode, 0, r.stderr)
        names = [f"N{n}-{s}" for n in (38, 40, 42) for s in ("base", "far")]
        self.assertEqual(read(self.path("scan", "runs.txt")).split(), names)
        with open(self.path("scan", "runs.csv")) as f:
            self.assertEqual([[r["run"], r["N"], r["start"]] for r in csv.DictReader(f)],
                             [[n, n[1:3], n[4:]] for n in names])
        base_config = read(os.path.join(LINEAR, "minuit_u3_fit.inp"))
        base_commands = read(os.path.join(LINEAR, "commands.txt"))
        for name in names:
            run_dir = self.path("scan", name)
            # The configuration differs in N and the results item only.
            self.assertEqual(read(os.path.join(run_dir, "minuit_u3_fit.inp")),
                             base_config.replace("n2 = 40", "n2 = " + name[1:3])
                             .replace("&inp2 iprint", "&inp2 results = 'results.json', iprint"))
            self.assertEqual(read(os.path.join(run_dir, "levels.dat")),
                             read(os.path.join(LINEAR, "levels.dat")))
            commands = read(os.path.join(run_dir, "commands.txt"))
            if name.endswith("base"):
                self.assertEqual(commands, base_commands)
            else:
                self.assertEqual(commands, base_commands
                                 .replace("1  'P11'   640.0   10.0", "1  'P11'   600.0   5.0")
                                 .replace("3  'P22'     2.0    0.2", "3  'P22'     3.0    0.3"))

    def test_start_values_for_a_parameter_the_base_leaves_out(self):
        base = self.path("base")
        shutil.copytree(LINEAR, base)
        lines = read(os.path.join(base, "commands.txt")).splitlines(keepends=True)
        with open(os.path.join(base, "commands.txt"), "w") as f:
            f.write("".join(l for l in lines if "'P47'" not in l))
        with open(self.path("s.txt"), "w") as f:
            f.write("14 'P47' 0.5 0.1\n")
        r = self.campaign("prepare", "--start", "s=" + self.path("s.txt"), base=base)
        self.assertEqual(r.returncode, 0, r.stderr)
        # Added after the base's definitions, before the blank record.
        self.assertIn("13 'P46'     0.0    0\n14 'P47' 0.5 0.1\n\nSET PRINT 0",
                      read(self.path("scan", "N40-s", "commands.txt")))

    def test_an_existing_output_directory_is_left_alone(self):
        os.mkdir(self.path("scan"))
        with open(self.path("scan", "mine.txt"), "w") as f:
            f.write("keep")
        r = self.campaign("run", "--n2", "40")
        self.assert_input_error(r, self.path("scan"), "exists already")
        self.assertEqual(os.listdir(self.path("scan")), ["mine.txt"])
        self.assertEqual(read(self.path("scan", "mine.txt")), "keep")

    def test_refusals(self):
        empty = self.path("empty")
        os.mkdir(empty)
        no_blank = self.path("no-blank")
        shutil.copytree(LINEAR, no_blank)
        with open(os.path.join(no_blank, "commands.txt"), "w") as f:
            f.write("title\n1 'P11' 640.0 10.0\n")
        with open(self.path("bad.txt"), "w") as f:
            f.write("P11 600\n")
        cases = [
            (["--n2", "40"], empty, [os.path.join(empty, "minuit_u3_fit.inp"), "no such file"]),
            (["--n2", "42:38"], LINEAR, ["--n2 42:38", "downwards"]),
            (["--n2", "4O"], LINEAR, ["--n2 4O"]),
            (["--start", "x=" + self.path("bad.txt")], LINEAR,
             [self.path("bad.txt") + " line 1", "not a parameter definition record"]),
            (["--start", "a b=x"], LINEAR, ["--start a b=x"]),
            (["--start", "x=" + self.path("none.txt")], LINEAR, [self.path("none.txt"), "no such file"]),
            ([], no_blank, [os.path.join(no_blank, "commands.txt"), "no blank record"]),
            (["--u3fit", self.path("none")], LINEAR, [self.path("none"), "--u3fit"]),
        ]
        for args, base, words in cases:
            with self.subTest(args=args, base=base):
                r = self.campaign("prepare", *args, base=base)
                self.assert_input_error(r, *words)
                self.assertFalse(os.path.exists(self.path("scan")))


if __name__ == "__main__":
    unittest.main()
