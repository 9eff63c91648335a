#!/usr/bin/python3
"""u3select: its statistics against hand-computed values, the selection on
levels of known truth, the deciding measurements of water's two minima and
the report's sections."""

import importlib.util
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from importlib.machinery import SourceFileLoader

from script_checks import programs, run, script

P = programs()
U3SELECT = script(P.source, "u3select")
WATER = os.path.join(P.source, "examples", "water-bend")


def load(path):
    sys.path.insert(0, os.path.dirname(path))
    loader = SourceFileLoader("u3select", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("u3select", loader))
    loader.exec_module(module)
    return module


select = load(U3SELECT)


class Statistics(unittest.TestCase):
    def test_f_test_by_hand(self):
        # F(2, d) has the tail (1 + 2F/d)^(-d/2) and F(1, 1) the tail
        # 1 - (2/pi) atan(sqrt F): closed forms to check against.
        cases = [
            # chi2 parent, k parent, chi2 child, k child, n, F, p
            (10.0, 2, 4.0, 4, 8, 3.0, (1 + 2 * 3.0 / 4) ** -2),
            (20.0, 2, 10.0, 3, 4, 1.0, 0.5),
            (50.0, 3, 2.0, 5, 9, 48.0, (1 + 2 * 48.0 / 4) ** -2),
            (4.0, 2, 5.0, 3, 4, -0.2, 1.0),  # a child that fits worse
        ]
        for parent, kp, child, kc, n, f, p in cases:
            value, tail = select.f_test(parent, kp, child, kc, n)
            self.assertAlmostEqual(value, f, places=12, msg=(parent, child))
            self.assertAlmostEqual(tail, p, places=12, msg=(parent, child))
        # No degrees of freedom left, or nothing added: no test.
        self.assertEqual(select.f_test(10.0, 2, 1.0, 3, 3), (None, None))
        self.assertEqual(select.f_test(10.0, 3, 1.0, 3, 8), (None, None))

    def test_information_criteria_by_hand(self):
        for chi2, k, n, aic, bic in [(4.0, 3, 8, 10.0, 4.0 + 3 * 2.0794415416798357),
                                     (12.5, 2, 20, 16.5, 12.5 + 2 * 2.995732273553991)]:
            a, b = select.information(chi2, k, n)
            self.assertAlmostEqual(a, aic, places=12)
            self.assertAlmostEqual(b, bic, places=12)

    def test_range_of_n(self):
        # chi2/dof below 1: delta chi2 <= 1; above: scaled by chi2/dof.
        self.assertEqual(select.n_range({43: 10.0, 44: 4.0, 45: 4.9, 46: 5.1}, 5), (44, [44, 45], 1.0))
        self.assertEqual(select.n_range({43: 24.5, 44: 20.0, 45: 23.9, 46: 40.0}, 5), (44, [44, 45], 4.0))


class Deciding(unittest.TestCase):
    """Water's two minima (P11 of either sign) from u3fit, predicted by
    u3predict: K = 1, v = 0 lies on opposite sides of the ground state."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="u3select-test-")
        self.addCleanup(shutil.rmtree, self.dir)

    def fit(self, name, p11, p23):
        work = os.path.join(self.dir, name)
        shutil.copytree(WATER, work)
        with open(os.path.join(work, "commands.txt")) as f:
            text = f.read()
        text = text.replace("1 'P11' 400.0 2.0", f"1 'P11' {p11} 2.0").replace("4 'P23' -13.0 0.5",
                                                                               f"4 'P23' {p23} 0.5")
        with open(os.path.join(work, "commands.txt"), "w") as f:
            f.write(text)
        with open(os.path.join(work, "commands.txt")) as f:
            done = subprocess.run([P.u3fit], cwd=work, stdin=f, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        done = run([P.u3predict, os.path.join(work, "fit.json"), "--lmax", "2", "--vmax", "10", "--scale-errors",
                    "--format", "json"])
        self.assertEqual(done.returncode, 0, done.stderr)
        return json.loads(done.stdout)

    def test_the_deciding_levels(self):
        physical, mirror = self.fit("physical", 400.0, -13.0), self.fit("mirror", 100.0, -9.3)
        rows = select.deciding(physical, mirror)
        ratios = [r[6] for r in rows]
        self.assertEqual(ratios, sorted(ratios, reverse=True))
        self.assertTrue(all(r > 3 for r in ratios))
        # Independently: every pair of predictions more than 3 combined sigma
        # apart is listed, and no other.
        other = {(lev["l"], lev["label"]): lev for lev in mirror["levels"]}
        apart = {(lev["l"], lev["label"]) for lev in physical["levels"]
                 if abs(lev["energy"] - other[(lev["l"], lev["label"])]["energy"])
                 > 3 * math.hypot(lev["sigma"], other[(lev["l"], lev["label"])]["sigma"])}
        self.assertEqual({(r[0], r[1]) for r in rows}, apart)
        # The worked example's K = 1, v = 0: 7.4899 +- 0.0075 and -4.1438.
        first = {(r[0], r[1]): r for r in rows}[(1, 0)]
        self.assertAlmostEqual(first[2], 7.4899, places=3)
        self.assertAlmostEqual(first[4], -4.1438, places=3)
        self.assertIn((1, 0), [(r[0], r[1]) for r in rows[:3]])


class Refusals(unittest.TestCase):
    def test_refusals(self):
        work = tempfile.mkdtemp(prefix="u3select-test-")
        self.addCleanup(shutil.rmtree, work)
        held = os.path.join(work, "held")
        shutil.copytree(WATER, held)
        with open(os.path.join(held, "commands.txt"), "w") as f:
            f.write("held P23\n1 'P11' 400.0 2.0\n4 'P23' -13.0 0\n\nMIGRAD\n")
        os.mkdir(os.path.join(work, "there"))
        for base, out, options, words in [
                (os.path.join(work, "none"), "a", ["--n2", "44"], ["none/minuit_u3_fit.inp: no such file"]),
                (WATER, "a", ["--n2", "44:40"], ["--n2 44:40", "goes downwards"]),
                (WATER, "there", ["--n2", "44"], ["there: exists already"]),
                (held, "a", ["--n2", "44"], ["commands.txt: P23 is not free"]),
                (WATER, "a", ["--n2", "44", "--alpha", "1.5"], ["--alpha 1.5"]),
                (WATER, "a", ["--n2", "44", "--candidates", "P23"], ["--candidates", "'P23'"])]:
            done = run([sys.executable, U3SELECT, base, os.path.join(work, out), *options, "--u3fit", P.u3fit,
                        "--u3start", P.u3start, "--u3predict", P.u3predict])
            self.assertEqual(done.returncode, 2, (options, done.stderr))
            said = done.stderr.splitlines()[-1]
            self.assertNotIn("Traceback", done.stderr)
            for w in words:
                self.assertIn(w, said)
        self.assertFalse(os.path.exists(os.path.join(work, "a")))


# Levels of known truth, small enough to explore in seconds: bent, N = 12,
# K = 0, v <= 5, from P11, P23 and P21 (the coefficient beyond the model's
# two); the levels file made by examples/generate-levels.sh.
TRUTH = "1 'P11' 300.0 0\n2 'P21' -6.0 0\n4 'P23' -40.0 0\n"
CONFIG = "&inp0 bent = T, dtfl = 'levels.dat' /\n&inp1 n2 = 12, lmax = 0, vmax = 5, eminl = F /\n&inp2 iprint = 0 /\n"
STREAM = "synthetic levels\n1 'P11' 300.0 2.0\n4 'P23' -40.0 0.5\n\nMIGRAD\nEXIT\n"


class Selection(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="u3select-test-")
        base = os.path.join(cls.dir, "base")
        os.mkdir(base)
        for name, text in (("truth.txt", TRUTH), ("minuit_u3_fit.inp", CONFIG), ("commands.txt", STREAM)):
            with open(os.path.join(base, name), "w") as f:
                f.write(text)
        done = subprocess.run([os.path.join(P.source, "examples", "generate-levels.sh"), base],
                              env=dict(os.environ, U3FIT=P.u3fit), capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        cls.out = os.path.join(cls.dir, "select")
        cls.done = run([sys.executable, U3SELECT, base, cls.out, "--n2", "11:13", "--search", "8", "--max-free", "4",
                        "--candidates", "P21,P22,P46", "--jobs", "2", "--u3fit", P.u3fit, "--u3start", P.u3start, "--u3predict", P.u3predict])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def test_the_true_coefficient_and_no_other(self):
        self.assertEqual(self.done.returncode, 0, self.done.stdout + self.done.stderr)
        self.assertIn("physical: P11, P21, P23, N = 12", self.done.stdout)
        with open(os.path.join(self.out, "report.md")) as f:
            report = f.read()
        steps = re.findall(r"^\| physical \| (\S+) \| (\S+) \|.*\| (yes|no) \|$", report, re.M)
        # P21 kept beside the model's two; the best fourth refused.
        self.assertEqual(steps[0], ("P11-P23", "P11-P21-P23", "yes"))
        self.assertEqual(steps[1][0], "P11-P21-P23")
        self.assertEqual(steps[1][2], "no")
        # l^2 terms cannot move K = 0 levels: never tried.
        self.assertRegex(report, r"\| P11-P23 \| P22 \| moves no fitted level \|")
        self.assertFalse(os.path.exists(os.path.join(self.out, "sets", "P11-P22-P23")))

    def test_the_report_sections(self):
        with open(os.path.join(self.out, "report.md")) as f:
            report = f.read()
        headings = re.findall(r"^#+ (.*)$", report, re.M)
        for wanted in ("The data", "The selection", "N as a fitted choice", "The selected fits",
                       "Predictions", "The measurements that would decide", "Appendix: every set at every N"):
            self.assertIn(wanted, headings)
        for picture in re.findall(r"!\[[^]]*\]\(([^)]+)\)", report):
            self.assertTrue(os.path.isfile(os.path.join(self.out, picture)), picture)
        self.assertIn("chi2-physical.png", report)
        self.assertIn("residuals-physical.png", report)


if __name__ == "__main__":
    unittest.main()
