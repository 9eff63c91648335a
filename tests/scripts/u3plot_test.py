#!/usr/bin/python3
"""u3plot: every picture drawn from shipped inputs, and every input error."""

import json
import os
import shutil
import stat
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

from script_checks import PictureChecks, programs, run, script

P = programs()
U3PLOT = script(P.source, "u3plot")
FITS = {}  # the examples' results files and predictions, made once for all tests


def fit_results(example, directory):
    """The results file of a shipped example, fitted now by u3fit in a copy."""
    work = os.path.join(directory, example)
    shutil.copytree(os.path.join(P.source, "examples", example), work)
    configuration = os.path.join(work, "minuit_u3_fit.inp")
    with open(configuration) as f:
        text = f.read()
    with open(configuration, "w") as f:
        f.write(text.replace("&inp2 ", "&inp2 results = 'results.json', "))
    with open(os.path.join(work, "commands.txt")) as commands:
        fit = subprocess.run([P.u3fit], stdin=commands, cwd=work, capture_output=True, text=True)
    if fit.returncode != 0 or not os.path.exists(os.path.join(work, "results.json")):
        raise RuntimeError(f"u3fit in {work}: {fit.stderr}")
    return os.path.join(work, "results.json")


def setUpModule():
    FITS["dir"] = tempfile.mkdtemp(prefix="u3plot-test-fits-")
    FITS["bent"] = fit_results("fit-bent", FITS["dir"])
    FITS["linear"] = fit_results("fit-linear", FITS["dir"])
    # The bent fit's levels up to v = 14, past the dip of the spacing, in
    # both of u3predict's formats for scripts.
    for name, form in (("predictions", "csv"), ("predictions_json", "json")):
        FITS[name] = os.path.join(FITS["dir"], f"predictions.{form}")
        with open(FITS[name], "w") as f:
            predict = subprocess.run([P.u3predict, FITS["bent"], "--vmax", "14", "--format", form],
                                     stdout=f, stderr=subprocess.PIPE, text=True)
        if predict.returncode != 0:
            raise RuntimeError(f"u3predict: {predict.stderr}")


def tearDownModule():
    shutil.rmtree(FITS["dir"])


# Every kind of run: the best physical fit of each N, a lower unphysical
# minimum at N = 30, a run that did not converge, another physical minimum
# and a run without results.
CAMPAIGN_CSV = """run,N,start,from,chi2,dof,chi2_per_dof,status,matrix,converged,class,lowest_l1,best,P11,P11_error
N28-s1,28,s1,search,40.5,15,2.7,CONVERGED,accurate,yes,physical,7.5,yes,36.1,0.4
N30-s1,30,s1,search,12.9,15,0.86,CONVERGED,accurate,yes,physical,7.1,yes,39.9,0.5
N30-s2,30,s2,search,6.0,15,0.4,CONVERGED,accurate,yes,unphysical,-4.1,,-41.0,0.5
N30-s3,30,s3,search,300.0,15,20.0,CALL LIMIT,approximate,no,physical,7.0,,30.0,5.0
N32-s1,32,s1,search,,,,"no results (exit status 2: error)",,no,,,,,
N32-c1,32,c1,N30-s1,30.0,15,2.0,CONVERGED,accurate,yes,physical,7.3,yes,41.0,0.5
N32-c2,32,c2,N30-s2,90.0,15,6.0,CONVERGED,accurate,yes,physical,6.3,,42.0,0.5
"""


class Pictures(PictureChecks):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="u3plot-test-")
        self.addCleanup(shutil.rmtree, self.dir)

    def draw(self, *args):
        out = os.path.join(self.dir, args[0])
        r = run([U3PLOT, *args, "--out", out])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "")
        return out

    def test_each_picture(self):
        campaign = os.path.join(self.dir, "campaign.csv")
        with open(campaign, "w") as f:
            f.write(CAMPAIGN_CSV)
        cases = [
            (["residuals", FITS["bent"]],
             ["block (v, K)", "K = 0", "K = 3", "bent case, N = 30", "experimental energy"]),
            (["residuals", FITS["linear"]], ["block (n, l)", "l = 0", "l = 4", "linear case, N = 40"]),
            (["residuals", FITS["bent"], "--normalised"],
             ["(calculated − experimental)/σ (bent case, N = 30)", "|r/σ| = 1", "|r/σ| = 2", "K = 3",
              "(no unit)"]),
            # The fit saw v <= 4: the predictions above are extrapolated.
            (["levels", FITS["bent"], FITS["predictions"]],
             ["Reduced term values by K (bent case, N = 30), ω = 470.02 cm", "E − ω·v / cm", "σ / cm", "K = 0", "K = 3",
              "experimental", "predicted ± σ", "extrapolated ± σ"]),
            (["spacing", FITS["linear"]],
             ["Spacing ΔE(n → n + 2) by l (linear case, N = 40)", "l = 0", "l = 4", "line: calculated",
              "open: measured ± σ"]),
            # The predictions reach past the dip: its minimum, between v = 9
            # and 10 in every block, is written out with its uncertainty.
            (["spacing", FITS["bent"], FITS["predictions_json"]],
             ["Spacing ΔE(v → v + 1) by K (bent case, N = 30)", "K = 0: minimum", "K = 3: minimum",
              "(v = 9 → 10", "line: predicted", "open: measured ± σ"]),
            (["spacing", FITS["predictions"], "--case", "bent"], ["K = 0: minimum", "(v = 9 → 10"]),
            (["correlation", "--n2", "20", "--l", "2", "--xi-steps", "10", "--u3levels", P.u3levels],
             ["N = 20, l = 2", "n = 2", "n = 20", "w = 20", "w = 2", "lowest 10 of 10 levels",
              "critical point ξ = 0.2", "energy above the lowest level"]),
            (["correlation", FITS["bent"], "--xi-steps", "10", "--u3levels", P.u3levels],
             ["Correlation diagram, N = 30, l = 0", "fit's model-equivalent ξ = ", "critical point"]),
            (["monodromy", FITS["bent"], "--kmax", "5", "--vmax", "14", "--u3predict", P.u3predict],
             ["Quantum monodromy lattice (bent case, N = 30), K = 0 … 5", "barrier ≈", "v = 9 → 10",
              "v = 0", "v = 14", "extrapolated", "K (vibrational angular momentum"]),
            (["monodromy", FITS["predictions"], "--kmax", "3"],
             ["K = 0 … 3", "barrier ≈", "levels, joined along v"]),
            (["chi2", campaign],
             ["7 runs", "best converged physical fit per N", "best physical: N = 30,", "= 0.86",
              "(lowest: N = 30, 0.4, unphysical)", "unphysical: lowest level of", "(1)",
              "not converged (1)", "failed, no", "other converged minima (1)"]),
        ]
        for args, texts in cases:
            with self.subTest(args=args[0:2]):
                self.assert_picture(self.draw(*args), texts)
        self.assertEqual(sorted(f for f in os.listdir(self.dir) if f.startswith(".")), [],
                         "temporary files left behind")

    def test_correlation_of_a_large_block_uses_u3tridiag(self):
        # N above u3levels' limit: the lowest levels come from u3tridiag, and
        # u3levels (here a program that always fails) is never run.
        out = self.draw("correlation", "--n2", "6002", "--l", "1", "--levels", "3",
                        "--xi-steps", "2", "--u3levels", "/bin/false", "--u3tridiag", P.u3tridiag)
        self.assert_picture(out, ["lowest 3 of 3001 levels", "w = 6002", "w = 5998"])

    def test_correlation_labels_never_overprint(self):
        # At xi = 1 the levels w = 4 and w = 2 of N = 60 lie 0.4 % of the
        # axis apart: their labels are spread to a font height at least.
        out = self.draw("correlation", "--n2", "60", "--l", "0", "--levels", "31", "--xi-steps", "4",
                        "--u3levels", P.u3levels)
        svg = ET.parse(out + ".svg").getroot()
        for prefix in ("n = ", "w = "):
            texts = [t for t in svg.iter("{http://www.w3.org/2000/svg}text")
                     if (t.text or "").startswith(prefix)]
            self.assertEqual(len(texts), 31, prefix)
            size = float(texts[0].get("style").split("font: ")[1].split("px")[0])
            ys = sorted(float(t.get("y")) for t in texts)
            self.assertGreaterEqual(min(b - a for a, b in zip(ys, ys[1:])), size, prefix)

    def test_written_over_a_regular_file_only(self):
        # A NAME.png that is a link or a FIFO is refused and stays what it
        # was; what the link points to is untouched.
        target = os.path.join(self.dir, "elsewhere.png")
        with open(target, "w") as f:
            f.write("not ours")
        os.symlink(target, os.path.join(self.dir, "link.png"))
        os.mkfifo(os.path.join(self.dir, "fifo.png"))
        for name, reason, still in (("link", "is a symbolic link", os.path.islink),
                                    ("fifo", "is not a regular file", lambda p: stat.S_ISFIFO(os.lstat(p).st_mode))):
            with self.subTest(name=name):
                out = os.path.join(self.dir, name)
                r = run([U3PLOT, "residuals", FITS["bent"], "--out", out])
                self.assert_input_error(r, out + ".png", reason)
                self.assertTrue(still(out + ".png"))
                self.assertFalse(os.path.exists(out + ".svg"))
        with open(target) as f:
            self.assertEqual(f.read(), "not ours")

    def test_text_of_the_input_is_never_read_as_markup(self):
        # A class with TeX markup is drawn as it is written.
        path = os.path.join(self.dir, "tex.csv")
        with open(path, "w") as f:
            f.write(CAMPAIGN_CSV.replace(",unphysical,", ",$\\frac$,"))
        out = self.draw("chi2", path)
        self.assert_picture(out, ["0.4, $\\frac$)"])


class InputErrors(PictureChecks):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="u3plot-test-")
        self.addCleanup(shutil.rmtree, self.dir)

    def file(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def fifo(self, name):
        path = os.path.join(self.dir, name)
        os.mkfifo(path)
        return path

    def results_with(self, name, change):
        with open(FITS["bent"]) as f:
            data = json.load(f)
        change(data)
        return self.file(name, json.dumps(data))

    def test_refusals(self):
        missing = os.path.join(self.dir, "nothere.json")
        out = ["--out", os.path.join(self.dir, "x")]
        cases = [
            (["residuals", missing], [missing, "no such file"]),
            (["residuals", FITS["predictions"]], [FITS["predictions"], "not a u3fit results file"]),
            (["levels", self.file("other.json", '{"format": "something else"}')],
             ["other.json", "not a u3fit results file"]),
            (["residuals", self.results_with("a.json", lambda d: d["levels"][2].pop("sigma"))],
             ["a.json", "missing key 'levels[2].sigma'"]),
            (["residuals", self.results_with("b.json", lambda d: d["configuration"].update(N="thirty"))],
             ["b.json", "'configuration.N'", "not an integer"]),
            (["residuals", self.results_with("c.json", lambda d: d.update(version=2))],
             ["c.json", "version 2"]),
            (["levels", FITS["bent"], self.file("p.csv", "l,label,energy\n0,0,0.0\n")],
             ["p.csv", "missing column 'sigma'"]),
            (["spacing", self.file("q.csv", "l,label,energy,sigma\n0,0,0.0,\n0,1,x7,\n"), "--case",
              "bent"], ["q.csv line 3", "column 'energy'", "'x7'"]),
            (["spacing", FITS["predictions"]], [FITS["predictions"], "--case bent"]),
            (["levels", FITS["bent"], self.file("e.csv", "l,label,energy,sigma,extrapolated\n0,0,0.0,,yes\n")],
             ["e.csv line 2", "column 'extrapolated' is 'yes', not 0 or 1"]),
            (["correlation"], ["needs a results file or --n2 N"]),
            (["monodromy", FITS["linear"]], ["a fit of the linear case"]),
            (["monodromy", FITS["bent"], "--kmax", "31"], ["--kmax 31", "exceeds N = 30"]),
            (["monodromy", self.file("k.csv", "l,label,energy,sigma\n0,0,0.0,\n0,1,5.0,\n")],
             ["k.csv", "the lattice needs K = 0 and at least one more"]),
            (["chi2", self.file("c.csv", "run,N,start,chi2\n")], ["c.csv", "'chi2_per_dof'"]),
            (["chi2", self.file("old.csv", "run,N,start,chi2,dof,chi2_per_dof,status\n")],
             ["old.csv", "older u3campaign", "gather"]),
            (["correlation", "--n2", "4", "--l", "6"], ["--l 6", "N = 4"]),
            (["correlation", "--n2", "4", "--l", "0", "--u3levels", "/bin/false"],
             ["/bin/false", "status 1"]),
            (["correlation", "--n2", "4", "--l", "0", "--u3levels", missing],
             [missing, "--u3levels"]),
            (["residuals", FITS["bent"], "--out", os.path.join(self.dir, "no", "dir")],
             ["dir.png", "cannot write"]),
            (["residuals", FITS["bent"], "--out", ""], ["--out ''", "no name"]),
            (["residuals", FITS["bent"], "--out", self.dir + "/"], ["--out", "no name"]),
            # Inputs beyond what Python or the picture holds.
            (["residuals", self.file("deep.json", "[" * 100000 + "]" * 100000)],
             ["deep.json", "nested too deeply"]),
            (["residuals", self.file("digits.json", '{"format": "u3fit-results", "version": 1, "chi2": '
                                     + "9" * 5000 + "}")], ["digits.json", "digits"]),
            (["residuals", self.results_with("s.json", lambda d: d["levels"][1].update(sigma=-0.5))],
             ["s.json", "'levels[1].sigma'", "at least 0"]),
            (["residuals", self.results_with("n.json", lambda d: d["configuration"].update(N=10**4000))],
             ["n.json", "'configuration.N'", "not an integer 0 ... 2147483647"]),
            (["levels", self.results_with("e.json", lambda d: d["calculated"][0].update(energy=-1e308))],
             ["e.json", "'calculated[0].energy'", "magnitude"]),
            (["levels", self.results_with("l.json", lambda d: d["calculated"][0].update(l=10**30))],
             ["l.json", "'calculated[0].l'", "an integer 0 ... 2147483647"]),
            (["spacing", self.file("w.csv", "l,label,energy,sigma\n0,0," + "1" * 200000 + ",\n"),
              "--case", "bent"], ["w.csv", "not a CSV file"]),
            (["spacing", self.file("h.csv", "l,label,energy,sigma\n0," + "7" * 400 + ",1.0,\n"),
              "--case", "bent"], ["h.csv line 2", "column 'label'", "an integer"]),
            (["spacing", self.file("g.csv", "l,label,energy,sigma\n0,0,1.0,-2\n0,1,2.0,1\n"),
              "--case", "bent"], ["g.csv line 2", "column 'sigma'", "at least 0"]),
            (["chi2", self.file("d.csv", CAMPAIGN_CSV.replace("N30-s1,30", "N30-s1," + "3" * 400))],
             ["d.csv line 3", "column 'N'"]),
            (["residuals", self.fifo("r.json")], ["r.json", "not a regular file"]),
        ]
        for args, words in cases:
            with self.subTest(args=args[0:2]):
                command = [U3PLOT, *args] + ([] if "--out" in args else out)
                self.assert_input_error(run(command), *words)

    def test_programs_of_the_install_or_of_bin(self):
        # Stand-ins that say where they are: an install (the script in
        # PREFIX/bin beside them) and a folder given as --bin.
        for folder in ("prefix/bin", "bin"):
            os.makedirs(os.path.join(self.dir, folder))
            for name in ("u3predict", "u3levels"):
                self.file(os.path.join(folder, name), f"#!/bin/sh\necho {name} of {folder} >&2\nexit 3\n")
                os.chmod(os.path.join(self.dir, folder, name), 0o755)
        for name in ("u3plot", "u3common.py"):
            shutil.copy(script(P.source, name), os.path.join(self.dir, "prefix", "bin"))
        installed = os.path.join(self.dir, "prefix", "bin", "u3plot")
        out = ["--out", os.path.join(self.dir, "x")]
        cases = [
            ([installed, "monodromy", FITS["bent"]], "u3predict", "prefix/bin"),
            ([installed, "correlation", "--n2", "4"], "u3levels", "prefix/bin"),
            ([U3PLOT, "monodromy", FITS["bent"], "--bin", os.path.join(self.dir, "bin")], "u3predict", "bin"),
            ([U3PLOT, "correlation", "--n2", "4", "--bin", os.path.join(self.dir, "bin")], "u3levels", "bin"),
        ]
        for command, name, folder in cases:
            with self.subTest(command=command[1:3], folder=folder):
                self.assert_input_error(run(command + out), os.path.join(self.dir, folder, name),
                                        f"{name} of {folder} (status 3)")

    def test_predictions_of_another_fit_are_refused(self):
        linear = self.file("linear.json", run([P.u3predict, FITS["linear"], "--format", "json"]).stdout)
        with open(FITS["predictions_json"]) as f:
            data = json.load(f)
        data["configuration"]["N"] = 31
        other_n = self.file("n31.json", json.dumps(data))
        # Another fit of the same case and N: one level moved by 0.5 cm-1.
        with open(FITS["predictions"]) as f:
            lines = f.read().splitlines()
        cells = lines[3].split(",")
        cells[2] = repr(float(cells[2]) + 0.5)
        moved = self.file("moved.csv", "\n".join(lines[:3] + [",".join(cells)] + lines[4:]) + "\n")
        out = ["--out", os.path.join(self.dir, "x")]
        cases = [
            ("levels", linear, ["linear.json: predictions for case linear", "a fit of case bent"]),
            ("spacing", linear, ["linear.json: predictions for case linear"]),
            ("levels", other_n, ["n31.json: predictions for N 31", "a fit of N 30"]),
            ("levels", moved, ["moved.csv: level (v, K) = ", "calculates it at", "other coefficients"]),
            ("spacing", moved, ["moved.csv: level (v, K) = "]),
        ]
        for command, predictions, words in cases:
            with self.subTest(command=command, predictions=os.path.basename(predictions)):
                self.assert_input_error(run([U3PLOT, command, FITS["bent"], predictions] + out), *words)
                self.assertFalse(os.path.exists(os.path.join(self.dir, "x.png")))

    def test_a_results_file_named_with_a_dash(self):
        shutil.copy(FITS["bent"], os.path.join(self.dir, "-r.json"))
        r = subprocess.run([U3PLOT, "monodromy", "--kmax", "2", "--u3predict", P.u3predict, "--out", "m", "--",
                            "-r.json"], cwd=self.dir, capture_output=True, text=True, stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.exists(os.path.join(self.dir, "m.png")))

    def test_help(self):
        r = run([U3PLOT, "--help"])
        self.assertEqual(r.returncode, 0)
        for command in ("residuals", "levels", "correlation", "spacing", "monodromy", "chi2"):
            self.assertIn(command, r.stdout)


if __name__ == "__main__":
    unittest.main()
