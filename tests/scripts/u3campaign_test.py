#!/usr/bin/python3
"""u3campaign: the run directories it makes from a shipped example, what it
refuses, and a scan of the example run to the end and gathered."""

import csv
import fcntl
import json
import os
import pty
import re
import resource
import shlex
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unittest

from script_checks import PictureChecks, programs, run, script

P = programs()
U3CAMPAIGN = script(P.source, "u3campaign")
LINEAR = os.path.join(P.source, "examples", "fit-linear")
WATER = os.path.join(P.source, "examples", "water-bend")

# A stand-in for u3start's search, as a test knows its answer: two minima
# at every N, water's sign of P11 and its mirror (P23 as 1/(N - 1)); or,
# with --n2 13, the search's refusal.
FAKE_SEARCH = """#!/usr/bin/python3
import json, sys
args = sys.argv[1:]
n = int(args[args.index("--n2") + 1])
if n == 13:
    sys.exit(print("u3start: levels.dat line 4: no level", file=sys.stderr) or 2)
def definitions(p11):
    fixed = [f"{k} 'P{x}' 0.0 0" for k, x in zip(range(5, 13), (31, 32, 33, 41, 42, 43, 44, 45))]
    return "\\n".join([f"1 'P11' {p11} 2.0", "2 'P21' 0.0 0", "3 'P22' 0.0 0",
                      f"4 'P23' {-13.1 * 43 / (n - 1)} 0.5"] + fixed + ["13 'P46' 0.001 0.0001", "14 'P47' 0.0 0"])
minima = [{"chi2": 2.2, "class": "physical", "definitions": definitions(455.0)},
          {"chi2": 2.4, "class": "unphysical", "definitions": definitions(-460.0)}]
print(json.dumps({"case": "bent", "N": n, "minima": minima}))
"""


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
        return run([U3CAMPAIGN, command, base, self.path(out), "--u3fit", P.u3fit, "--u3predict", P.u3predict,
                    *args])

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

    def gathered(self):
        with open(self.path("scan", "campaign.csv")) as f:
            return list(csv.DictReader(f))

    def test_scan_of_n_runs_to_the_end(self):
        r = self.campaign("run", "--n2", "38,40,42")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        rows = self.gathered()
        self.assertEqual([row["run"] for row in rows], ["N38-base", "N40-base", "N42-base"])
        # Each row holds its run's results file, at full precision.
        for row in rows:
            with open(self.path("scan", row["run"], "results.json")) as f:
                res = json.load(f)
            self.assertEqual(int(row["N"]), res["configuration"]["N"])
            self.assertEqual(row["N"], row["run"][1:3])
            self.assertEqual(row["start"], "base")
            self.assertEqual(float(row["chi2"]), res["chi2"])
            self.assertEqual(int(row["dof"]), res["dof"])
            self.assertEqual(float(row["chi2_per_dof"]), res["chi2_per_dof"])
            self.assertEqual(row["status"], res["minimizer_status"])
            free = [q for q in res["parameters"] if q["free"]]
            self.assertEqual([k for k in row if k.startswith("P")],
                             [k for q in free for k in (q["name"], q["name"] + "_error")])
            for q in free:
                self.assertEqual(float(row[q["name"]]), q["value"])
                self.assertEqual(float(row[q["name"] + "_error"]), q["error"])
        # N = 40 is the example itself, with the chi-square of its report;
        # the other two fit other Hamiltonians.
        chi2 = [float(row["chi2"]) for row in rows]
        self.assertAlmostEqual(chi2[1], 15.928062, places=5)
        self.assertNotAlmostEqual(chi2[0], chi2[1], places=2)
        self.assertNotAlmostEqual(chi2[2], chi2[1], places=2)
        best = min(rows, key=lambda row: float(row["chi2_per_dof"]))
        out = self.path("chi2")
        r = run([script(P.source, "u3plot"), "chi2", self.path("scan", "campaign.csv"), "--out", out])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assert_picture(out, [f"best physical: N = {best['N']},", "3 runs"])

    def test_start_sets_over_a_host_list_and_a_failed_run(self):
        with open(self.path("far.txt"), "w") as f:
            f.write("1  'P11'   700.0   10.0\n")
        with open(self.path("hosts"), "w") as f:
            f.write("2/:\n")  # parallel's name of this machine, two jobs at a time
        r = self.campaign("run", "--n2", "3,40", "--start", "base", "--start",
                          "far=" + self.path("far.txt"), "--sshloginfile", self.path("hosts"))
        # N = 3 is below lmax = 4: u3fit stops without results.
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("N3-base: failed (exit status 2: STOP LMX > N2, SAYONARA)", r.stdout)
        rows = {row["run"]: row for row in self.gathered()}
        self.assertEqual(sorted(rows), ["N3-base", "N3-far", "N40-base", "N40-far"])
        for name in ("N3-base", "N3-far"):
            self.assertEqual(rows[name]["status"], "failed (exit status 2: STOP LMX > N2, SAYONARA)")
            self.assertEqual(rows[name]["chi2"], "")
        # Both starts reach the same minimum.
        self.assertAlmostEqual(float(rows["N40-far"]["chi2"]), float(rows["N40-base"]["chi2"]), places=4)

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

    def fake(self, name, text):
        path = self.path(name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)
        return path

    def test_search_and_continuation_in_n(self):
        search = self.fake("u3start", FAKE_SEARCH)
        r = self.campaign("run", "--n2", "43:45", "--start", "search", "--continue", "--u3start", search,
                          base=WATER)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        rows = {row["run"]: row for row in self.gathered()}
        results = {}
        for name in rows:
            with open(self.path("scan", name, "results.json")) as f:
                results[name] = {q["name"]: q["value"] for q in json.load(f)["parameters"]}
        # The search's minima first, then the continuation in waves: each N
        # from its neighbours' best physical run and, where lower, their best
        # unphysical one (N = 45's), below before above.
        with open(self.path("scan", "runs.csv")) as f:
            runs = [(row["run"], row["from"]) for row in csv.DictReader(f)]
        self.assertEqual(runs[:6], [(f"N{n}-s{k}", f"search (chi2 {c}, {kind})") for n in (43, 44, 45)
                                    for k, c, kind in ((1, 2.2, "physical"), (2, 2.4, "unphysical"))])
        self.assertEqual(runs[6:], [("N43-c1", "N44-s1"), ("N44-c1", "N43-s1"), ("N44-c2", "N45-s1"),
                                    ("N44-c3", "N45-s2"), ("N45-c1", "N44-s1")])
        # A carried start is the source's fit, P23 scaled by (N' - 1)/(N - 1).
        commands = read(self.path("scan", "N44-c1", "commands.txt"))
        self.assertIn(f"1 'P11' {results['N43-s1']['P11']!r} ", commands)
        self.assertIn(f"4 'P23' {results['N43-s1']['P23'] * 42 / 43!r} ", commands)
        # Every run converged; the class is the sign of P11 here (the mirror
        # puts K = 1 below the ground state); one best per N, the lowest
        # physical.
        for name, row in rows.items():
            self.assertEqual(row["converged"], "yes", name)
            self.assertEqual(row["class"], "physical" if results[name]["P11"] > 0 else "unphysical", name)
        for n in ("43", "44", "45"):
            physical = [k for k, row in rows.items() if row["N"] == n and row["class"] == "physical"]
            lowest = min(physical, key=lambda k: float(rows[k]["chi2"]))
            self.assertEqual([k for k, row in rows.items() if row["N"] == n and row["best"]], [lowest])
            self.assertEqual(rows[lowest]["best"], "yes")
        # joblog.txt keeps the entries of every wave: one per fit.
        joblog = read(self.path("scan", "joblog.txt")).splitlines()
        self.assertEqual(joblog[0].split("\t")[:2], ["Seq", "Host"])
        self.assertEqual(len(joblog) - 1, len(rows))
        # Continuation from N = 43 reaches water's minimum at N = 44.
        self.assertAlmostEqual(float(rows["N44-c1"]["chi2"]), 2.201451, places=5)
        self.assertIn("N = 45: best N45-s1, chi2 57.901", r.stdout)
        self.assertIn("lower but unphysical: N45-s2, chi2 32.52", r.stdout)
        out = self.path("chi2")
        r = run([script(P.source, "u3plot"), "chi2", self.path("scan", "campaign.csv"), "--out", out])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assert_picture(out, ["best physical: N = 44", "unphysical", "11 runs"])

    def test_search_minima_far_above_the_lowest_are_not_confirmed(self):
        # The mirror at 2.4 lies above 1.05 times the lowest (2.2): only s1
        # becomes a run, and each N says what it left out.
        search = self.fake("u3start", FAKE_SEARCH.replace(
            'print(json.dumps({"case": "bent", "N": n, "minima": minima}))',
            'print(json.dumps({"case": "bent", "N": n, "minima": minima, "not_converged": 3}))'))
        r = self.campaign("prepare", "--n2", "43:44", "--start", "search", "--confirm-factor", "1.05",
                          "--u3start", search, base=WATER)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(read(self.path("scan", "runs.txt")).split(), ["N43-s1", "N44-s1"])
        for n in (43, 44):
            self.assertIn(f"N = {n}: 1 search minima to confirm; not confirmed: 1 minima (chi2 above 1.05 "
                          f"times the lowest), 3 search runs that did not converge", r.stdout)
        r = self.campaign("prepare", "--start", "search", "--confirm-factor", "0.5", "--u3start", search,
                          base=WATER, out="other")
        self.assert_input_error(r, "--confirm-factor 0.5")

    def test_search_with_the_real_u3start(self):
        # Water's levels at two N, four starts each: every minimum the search
        # lists becomes a run, lowest first, and at N = 44 u3fit from the
        # search's best confirms water's minimum.
        r = self.campaign("run", "--n2", "43:44", "--start", "search", "--search", "4", "--timeout", "120",
                          "--u3start", P.u3start, base=WATER)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with open(self.path("scan", "runs.csv")) as f:
            runs = list(csv.DictReader(f))
        for n in ("43", "44"):
            found = [row for row in runs if row["N"] == n]
            self.assertGreaterEqual(len(found), 2, runs)
            self.assertEqual([row["run"] for row in found], [f"N{n}-s{k}" for k in range(1, len(found) + 1)])
            said = [float(re.match(r"search \(chi2 (\S+), (physical|unphysical)\)", row["from"]).group(1))
                    for row in found]
            self.assertEqual(said, sorted(said))
        rows = {row["run"]: row for row in self.gathered()}
        self.assertRegex(next(row["from"] for row in runs if row["run"] == "N44-s1"),
                         r"search \(chi2 2\.2014\d*, physical\)")
        best = rows["N44-s1"]
        self.assertEqual((best["converged"], best["class"], best["best"]), ("yes", "physical", "yes"))
        self.assertAlmostEqual(float(best["chi2"]), 2.201451, places=5)
        for name, row in rows.items():
            self.assertIn(row["class"], ("physical", "unphysical"), name)

    def test_bounds_of_a_run(self):
        # A fit that never ends: stopped at its bound, recorded, not waited for.
        pid_file = self.path("pid")
        hang = self.fake("u3fit", f"#!/bin/sh\necho $$ > '{pid_file}'\nexec sleep 600\n")
        base = self.path("base")
        shutil.copytree(LINEAR, base)
        with open(os.path.join(base, "commands.txt"), "a") as f:
            f.write("")
        r = self.campaign("run", "--timeout", "1", "--u3fit", hang)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertEqual([row["status"] for row in self.gathered()], ["timed out after 1 s"])
        with open(pid_file) as f:
            pid = int(f.read())
        with self.assertRaises(ProcessLookupError):
            os.kill(pid, 0)
        # The call limit goes into every minimising command's first argument.
        lines = ["MIGRAD", "MIGRAD 0 0.1", "MIG 90000", "MIGRAD 10", "MINOS 0 1 4", "HESSE", "SIMPLEX,0",
                 "CALL FCN 3", "SET PRINT 0", "END", "MIGRAD title", "1 'P11' 640.0 10.0", "", "MINIMIZE"]
        limited = ["MIGRAD 50", "MIGRAD 50 0.1", "MIG 50", "MIGRAD 10", "MINOS 50 1 4", "HESSE 50",
                   "SIMPLEX 50", "CALL FCN 3", "SET PRINT 0", "END", "MIGRAD title", "1 'P11' 640.0 10.0",
                   "", "MINIMIZE 50"]
        head = read(os.path.join(LINEAR, "commands.txt")).split("\n\n")[0] + "\n\n"
        with open(os.path.join(base, "commands.txt"), "w") as f:
            f.write(head + "\n".join(lines) + "\n")
        r = self.campaign("prepare", "--calls", "50", base=base, out="limited")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(read(self.path("limited", "N40-base", "commands.txt")), head + "\n".join(limited) + "\n")

    def test_paths_of_any_character_reach_no_shell(self):
        out = os.path.join(self.dir, "a b'c;d$(touch PWNED)`touch PWNED2`")
        r = run([U3CAMPAIGN, "run", LINEAR, out, "--n2", "40", "--u3fit", P.u3fit, "--u3predict", P.u3predict], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with open(os.path.join(out, "campaign.csv")) as f:
            rows = list(csv.DictReader(f))
        self.assertAlmostEqual(float(rows[0]["chi2"]), 15.928062, places=5)
        self.assertEqual(sorted(os.listdir(self.dir)), [os.path.basename(out)])

    def test_levels_file_named_as_a_run_file_is_copied_under_another_name(self):
        levels = read(os.path.join(LINEAR, "levels.dat"))
        for name in ("minuit_u3_fit.inp", "commands.txt", "results.json", "report.txt"):
            with self.subTest(name=name):
                base = self.path("base-" + name)
                shutil.copytree(LINEAR, base)
                os.mkdir(os.path.join(base, "data"))
                os.rename(os.path.join(base, "levels.dat"), os.path.join(base, "data", name))
                config = os.path.join(base, "minuit_u3_fit.inp")
                with open(config) as f:
                    text = f.read()
                with open(config, "w") as f:
                    f.write(text.replace("'levels.dat'", f"'data/{name}'"))
                r = self.campaign("prepare", base=base, out="scan-" + name)
                self.assertEqual(r.returncode, 0, r.stderr)
                run_dir = self.path("scan-" + name, "N40-base")
                self.assertEqual(read(os.path.join(run_dir, "levels-" + name)), levels)
                self.assertIn(f"dtfl = 'levels-{name}'", read(os.path.join(run_dir, "minuit_u3_fit.inp")))
                self.assertEqual(read(os.path.join(run_dir, "commands.txt")),
                                 read(os.path.join(LINEAR, "commands.txt")))
                self.assertEqual(sorted(os.listdir(run_dir)),
                                 sorted(["commands.txt", "levels-" + name, "minuit_u3_fit.inp"]))

    def test_a_prepare_that_fails_part_way_leaves_nothing(self):
        # The levels file is beyond the file size the first try may write
        # (as on a full disk): that try leaves no campaign directory and no
        # part of one, so the second makes it whole.
        base = self.path("base")
        shutil.copytree(LINEAR, base)
        with open(os.path.join(base, "levels.dat"), "a") as f:
            f.write("\n" * 300000)

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (100000, 100000))

        command = [U3CAMPAIGN, "prepare", base, self.path("scan"), "--n2", "38,40", "--u3fit", P.u3fit, "--u3predict", P.u3predict]
        first = subprocess.run(command, capture_output=True, text=True, preexec_fn=small_files)
        self.assert_input_error(first, "levels.dat", "cannot copy")
        self.assertEqual(sorted(os.listdir(self.dir)), ["base"])
        second = run(command)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(read(self.path("scan", "runs.txt")), "N38-base\nN40-base\n")
        self.assertEqual(sorted(os.listdir(self.dir)), ["base", "scan"])

    def test_a_group_in_a_comment_is_no_group(self):
        base = self.path("base")
        shutil.copytree(LINEAR, base)
        config = os.path.join(base, "minuit_u3_fit.inp")
        # The old group right above the real one, where u3fit looks next.
        old = "! the old setting\n!&inp1 n2 = 10, lmax = 0, vmax = 2, eminl = F /\n"
        with open(config) as f:
            text = f.read().replace("&inp1", old + "&inp1")
        with open(config, "w") as f:
            f.write(text)
        r = self.campaign("prepare", "--n2", "38", base=base)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(read(self.path("scan", "N38-base", "minuit_u3_fit.inp")),
                         text.replace("n2 = 40", "n2 = 38")
                         .replace("&inp2 iprint", "&inp2 results = 'results.json', iprint"))

    def test_gather_tells_each_run_as_it_ended(self):
        starts = ["done", "limited", "older", "running", "killed", "empty", "listed", "deep", "digits", "unrun"]
        r = self.campaign("prepare", *[a for s in starts for a in ("--start", s)])
        self.assertEqual(r.returncode, 0, r.stderr)
        scan = self.path("scan")
        fit = run([os.path.join(scan, "run-one.sh"), "N40-done"])
        self.assertEqual(fit.returncode, 0, fit.stderr)
        results = read(os.path.join(scan, "N40-done", "results.json"))
        self.assertIn('"converged": true,', results)
        made = {
            # Stopped by its call limit, then a clean HESSE: the status word
            # is HESSE's, the results file says the fit did not converge
            # (at a chi-square below the converged runs', so not the best).
            "limited": ("0", re.sub(r'"chi2": [^,]*', '"chi2": 1.5', results.replace(
                '"converged": true', '"converged": false', 1), count=1)),
            # A results file of an earlier version: the status word decides.
            "older": ("0", re.sub(r'\s*"converged": true,', "", results, count=1)),
            # A fit still running, or killed with its runner, after an
            # intermediate final evaluation.
            "running": (None, results),
            "killed": ("137", results),
            "empty": ("0", '{"format": "u3fit-results", "version": 1, "configuration": []}'),
            "listed": ("0", results.replace('"parameters": [', '"parameters": [1, ', 1)),
            "deep": ("0", "[" * 100000 + "]" * 100000),
            "digits": ("0", results.replace('"chi2": ', '"chi2": ' + "1" * 5000 + ", \"x\": ", 1)),
        }
        for name, (status, text) in made.items():
            directory = os.path.join(scan, "N40-" + name)
            with open(os.path.join(directory, "results.json"), "w") as f:
                f.write(text)
            if status is not None:
                with open(os.path.join(directory, "exit-status"), "w") as f:
                    f.write(status + "\n")
                with open(os.path.join(directory, "stderr.txt"), "w") as f:
                    f.write("")
        g = run([U3CAMPAIGN, "gather", scan])
        self.assertEqual(g.returncode, 1, g.stderr)
        self.assertNotIn("Traceback", g.stderr)
        rows = {row["run"][4:]: row for row in self.gathered()}
        self.assertEqual(rows["done"]["status"], json.loads(results)["minimizer_status"])
        self.assertAlmostEqual(float(rows["done"]["chi2"]), 15.928062, places=5)
        self.assertEqual([rows[k]["converged"] for k in ("done", "limited", "older")], ["yes", "no", "yes"])
        self.assertEqual(rows["limited"]["status"], rows["done"]["status"])
        self.assertEqual(float(rows["limited"]["chi2"]), 1.5)
        self.assertEqual([rows[k]["best"] for k in ("done", "limited", "older")], ["yes", "", ""])
        expected = {
            "running": "unfinished (no exit status)",
            "killed": "failed (exit status 137: no message)",
            "empty": "unreadable: key 'configuration' is [], not an object",
            "listed": "unreadable: 'parameters[0]' is not an object",
            "deep": "unreadable: not a u3fit results file (nested too deeply)",
            "digits": "unreadable: not a u3fit results file (Exceeds the limit (4300 digits)",
            "unrun": "not run",
        }
        for name, status in expected.items():
            with self.subTest(run=name):
                self.assertTrue(rows[name]["status"].startswith(status), rows[name]["status"])
                self.assertEqual(rows[name]["chi2"], "")
                self.assertIn(f"N40-{name}: {status}", g.stdout)

    def test_parallel_refusing_its_options_is_reported(self):
        cases = [
            (["--jobs", "garbage"], ["--jobs"]),
            (["--sshloginfile", self.path("none")], [self.path("none")]),
        ]
        for args, words in cases:
            with self.subTest(args=args):
                shutil.rmtree(self.path("scan"), ignore_errors=True)
                r = self.campaign("run", "--n2", "40", *args)
                self.assert_input_error(r, "parallel: Error", "no fit was run", *words)
                self.assertNotIn("campaign.csv", r.stdout)

    def test_programs_of_one_build(self):
        # Stand-ins in an install (PREFIX/bin, the scripts beside them),
        # another build tree and a folder for --bin; each case says where
        # u3fit and u3predict come from.
        def programs_in(folder, names, layout=False):
            for name in names:
                where = os.path.join(folder, {"u3fit": "fit", "u3predict": "predict"}[name] if layout else "")
                os.makedirs(where, exist_ok=True)
                self.fake(os.path.join(where, name), "#!/bin/sh\nexit 0\n")
        install = self.path("prefix", "bin")
        programs_in(install, ["u3fit", "u3predict"])
        for name in ("u3campaign", "u3common.py"):
            shutil.copy(script(P.source, name), install)
        programs_in(self.path("other"), ["u3fit", "u3predict"])
        programs_in(self.path("tree"), ["u3fit", "u3predict"], layout=True)
        programs_in(self.path("bin"), ["u3fit", "u3predict"])
        programs_in(self.path("lone"), ["u3fit"])
        installed = os.path.join(install, "u3campaign")
        cases = [
            (U3CAMPAIGN, ["--u3fit", self.path("other", "u3fit")], "other", "other"),
            (U3CAMPAIGN, ["--u3fit", self.path("tree", "fit", "u3fit")], "tree/fit", "tree/predict"),
            (U3CAMPAIGN, ["--bin", self.path("bin")], "bin", "bin"),
            (U3CAMPAIGN, ["--bin", self.path("bin"), "--u3predict", self.path("other", "u3predict")],
             "bin", "other"),
            (installed, [], "prefix/bin", "prefix/bin"),
            # u3fit's folder has no u3predict: the script's install has.
            (installed, ["--u3fit", self.path("lone", "u3fit")], "lone", "prefix/bin"),
        ]
        for program, args, u3fit, u3predict in cases:
            with self.subTest(program=program, args=args):
                shutil.rmtree(self.path("scan"), ignore_errors=True)
                r = run([program, "prepare", LINEAR, self.path("scan"), *args])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(shlex.quote(self.path(u3fit, "u3fit")), read(self.path("scan", "run-one.sh")))
                with open(self.path("scan", "settings.json")) as f:
                    self.assertEqual(json.load(f)["u3predict"], self.path(u3predict, "u3predict"))
        r = run([U3CAMPAIGN, "prepare", LINEAR, self.path("scan2"), "--bin", self.path("lone")])
        self.assert_input_error(r, self.path("lone", "u3predict"), "--bin")

    def on_terminal(self, *args, columns=150):
        """u3campaign with its standard error on a pseudo-terminal of
        `columns`: (status, what the terminal showed, standard output)."""
        main, side = pty.openpty()
        fcntl.ioctl(side, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        p = subprocess.Popen([U3CAMPAIGN, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=side, text=True)
        os.close(side)
        shown = b""
        while True:
            try:
                chunk = os.read(main, 4096)
            except OSError:  # EIO: the program has closed its end
                break
            if not chunk:
                break
            shown += chunk
        os.close(main)
        out = p.stdout.read()
        p.stdout.close()
        return p.wait(), shown.decode(errors="replace"), out

    def test_progress_on_a_terminal_only(self):
        args = [LINEAR, "--n2", "38,40", "--u3fit", P.u3fit, "--u3predict", P.u3predict]
        status, shown, out = self.on_terminal("run", *args[:1], self.path("scan"), *args[1:])
        self.assertEqual(status, 0, shown)
        # A bar redrawn in place: the fits, then the gathering, the best
        # chi-square of each N as it comes.
        self.assertRegex(shown, r"\r\x1b\[K\[#+\], fits: 2/2, [^\r]*, best chi2 N 38: \S+, N 40: 15\.928")
        self.assertRegex(shown, r"\r\x1b\[K\[#+\], gather: 2/2, ")
        for text in (out, read(self.path("scan", "campaign.csv"))):
            self.assertNotIn("fits:", text)
            self.assertNotIn("gather:", text)
        self.assertIn("campaign.csv: 2 runs, 2 with results", out)
        # On a narrow terminal the line is cut short of its width: a longer
        # one would wrap, and each redraw would land on a new line.
        status, shown, out = self.on_terminal("gather", self.path("scan"), columns=40)
        self.assertEqual(status, 0, shown)
        drawn = shown.split("\r\x1b[K")[1:]
        self.assertEqual(len(drawn), 2, shown)
        for line in drawn:
            self.assertLessEqual(len(line.rstrip("\r\n")), 39, line)
            self.assertTrue(line.rstrip("\r\n").endswith("…"), line)
        status, shown, out = self.on_terminal("run", *args[:1], self.path("quiet"), *args[1:], "--quiet")
        self.assertEqual((status, shown), (0, ""))
        self.assertIn("campaign.csv: 2 runs, 2 with results", out)

    def test_an_interrupted_run_is_resumed(self):
        # The fit of N = 40 hangs while HANG exists; one fit at a time, so
        # N = 38 has ended and N = 42 has not started when the signal comes.
        u3fit = self.fake("u3fit", '#!/bin/sh\nif [ -e "$HANG" ] && grep -q "n2 = 40" minuit_u3_fit.inp; '
                                   'then echo $$ > "$HANG.pid"; exec sleep 600; fi\nexec "$U3FIT"\n')
        for name, group, sig, status in (("term", False, signal.SIGTERM, 143),
                                         ("ctrl-c", True, signal.SIGINT, 130)):
            with self.subTest(signal=name):
                hang = self.path(name + ".hang")
                env = dict(os.environ, HANG=hang, U3FIT=P.u3fit)
                open(hang, "w").close()
                out = self.path(name)
                p = subprocess.Popen([U3CAMPAIGN, "run", LINEAR, out, "--n2", "38,40,42", "--jobs", "1",
                                      "--timeout", "300", "--u3fit", u3fit, "--u3predict", P.u3predict], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, start_new_session=True)
                deadline = time.monotonic() + 60
                while not os.path.exists(hang + ".pid") and time.monotonic() < deadline:
                    time.sleep(0.1)
                # While it runs, nothing else takes the campaign up.
                self.assert_input_error(run([U3CAMPAIGN, "resume", out]), out, "another u3campaign")
                (os.killpg if group else os.kill)(p.pid, sig)
                said, err = p.communicate(timeout=60)
                self.assertEqual(p.returncode, status, said + err)
                self.assertEqual(err.splitlines()[-1],
                                 f"u3campaign: {out}: interrupted by {sig.name}: 1 of 3 runs ended (0 of "
                                 f"them failed), 2 did not; u3campaign resume {out} runs those and gathers")
                self.assertNotIn("Traceback", err)
                with open(hang + ".pid") as f:
                    pid = int(f.read())
                time.sleep(1)
                with self.assertRaises(ProcessLookupError):
                    os.kill(pid, 0)  # the hanging fit was stopped with the campaign
                os.unlink(hang)
                r = subprocess.run([U3CAMPAIGN, "resume", out, "--quiet"], env=env, capture_output=True,
                                   text=True, stdin=subprocess.DEVNULL)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertIn("resuming 2 runs", r.stdout)
                with open(os.path.join(out, "campaign.csv")) as f:
                    rows = list(csv.DictReader(f))
                self.assertEqual([row["run"] for row in rows], ["N38-base", "N40-base", "N42-base"])
                self.assertAlmostEqual(float(rows[1]["chi2"]), 15.928062, places=5)
                self.assertTrue(all(row["chi2"] for row in rows), rows)

    def test_a_host_that_cannot_start_a_fit_says_why(self):
        with open(self.path("hosts"), "w") as f:
            f.write("1/nosuchhost.invalid\n")
        r = self.campaign("run", "--n2", "40", "--sshloginfile", self.path("hosts"), "--quiet")
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        status = self.gathered()[0]["status"]
        self.assertTrue(status.startswith("not run ("), status)
        self.assertIn("nosuchhost.invalid", status)
        self.assertIn(f"N40-base: {status}", r.stdout)

    def test_paths_beginning_with_a_dash(self):
        r = run([U3CAMPAIGN, "run", "--n2", "40", "--u3fit", P.u3fit, "--u3predict", P.u3predict, "--quiet",
                 "--", LINEAR, "-scan"], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with open(self.path("-scan", "campaign.csv")) as f:
            row = next(csv.DictReader(f))
        self.assertEqual((row["class"], row["best"]), ("physical", "yes"))

    def test_refusals(self):
        empty = self.path("empty")
        os.mkdir(empty)
        no_blank = self.path("no-blank")
        shutil.copytree(LINEAR, no_blank)
        with open(os.path.join(no_blank, "commands.txt"), "w") as f:
            f.write("title\n1 'P11' 640.0 10.0\n")
        with open(self.path("bad.txt"), "w") as f:
            f.write("P11 600\n")
        with open(self.path("huge.txt"), "w") as f:
            f.write("1e400 'P11' 600.0 5.0\n")
        # The search without --n2 runs at the base's n2, which must be N.
        search = ["--start", "search", "--u3start", self.fake("u3start", FAKE_SEARCH)]
        bases = {}
        for name, n2 in (("no-n2", ""), ("word-n2", "n2 = forty,")):
            bases[name] = self.path(name)
            shutil.copytree(LINEAR, bases[name])
            config = os.path.join(bases[name], "minuit_u3_fit.inp")
            text = read(config)
            with open(config, "w") as f:
                f.write(text.replace("n2 = 40,", n2))
        cases = [
            (search, bases["no-n2"], [os.path.join(bases["no-n2"], "minuit_u3_fit.inp"), "no item n2"]),
            (search, bases["word-n2"], [os.path.join(bases["word-n2"], "minuit_u3_fit.inp"),
                                        "n2 = 'forty' is not an N"]),
            (["--n2", "40"], empty, [os.path.join(empty, "minuit_u3_fit.inp"), "no such file"]),
            (["--n2", "42:38"], LINEAR, ["--n2 42:38", "downwards"]),
            (["--n2", "4O"], LINEAR, ["--n2 4O"]),
            (["--start", "x=" + self.path("bad.txt")], LINEAR,
             [self.path("bad.txt") + " line 1", "not a parameter definition record"]),
            (["--start", "a b=x"], LINEAR, ["--start a b=x"]),
            (["--start", "x=" + self.path("none.txt")], LINEAR, [self.path("none.txt"), "no such file"]),
            ([], no_blank, [os.path.join(no_blank, "commands.txt"), "no blank record"]),
            (["--u3fit", self.path("none")], LINEAR, [self.path("none"), "--u3fit"]),
            (["--timeout", "0"], LINEAR, ["--timeout 0"]),
            (["--calls", "-5"], LINEAR, ["--calls -5"]),
            (["--start", "search", "--start", "s1"], LINEAR, ["--start", "s1, s2"]),
            (["--start", "search", "--u3start", self.fake("u3start", FAKE_SEARCH), "--n2", "12:14"], LINEAR,
             ["u3start at N = 13", "levels.dat line 4: no level", "status 2"]),
            (["--n2", "0:99999999999"], LINEAR, ["--n2 0:99999999999", "beyond what u3fit reads"]),
            (["--n2", "1:2000000000"], LINEAR, ["--n2 1:2000000000", "more than 100000 values"]),
            (["--n2", "4" * 5000], LINEAR, ["--n2 4444", "is not N"]),
            (["--start", "x=" + self.path("huge.txt")], LINEAR,
             [self.path("huge.txt") + " line 1", "not a parameter definition record"]),
        ]
        for args, base, words in cases:
            with self.subTest(args=[a[:40] for a in args], base=base):
                r = self.campaign("prepare", "--quiet", *args, base=base)
                self.assert_input_error(r, *words)
                self.assertFalse(os.path.exists(self.path("scan")))


if __name__ == "__main__":
    unittest.main()
