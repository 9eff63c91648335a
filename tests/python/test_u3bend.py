"""u3bend against the programs of its build on the shipped examples, its refusals and the example script."""

import csv
import json
import shutil
import subprocess
import sys

import numpy as np
import pytest

import u3bend
from conftest import PROGRAMS, SOURCE, run

NAMES = ["P11", "P21", "P22", "P23", "P31", "P32", "P33", "P41", "P42", "P43", "P44", "P45", "P46", "P47"]


def model_input(N, l, option, eps, xi):
    return f"{N}\n{l}\n{option}\n{eps!r}\n{xi!r}\n"


# Blocks of the model: the shipped input, a water-like block, and blocks
# large enough that the states are solved in runs side by side.
MODEL_CASES = [
    (10, 0, 1.0, 0.5),
    (44, 2, 1600.0, 0.8),
    (45, 1, 700.0, 0.05),
    (301, 3, 1.0, 0.3),
    (1200, 0, 1.0, 0.9),
]


@pytest.mark.parametrize("N,l,eps,xi", MODEL_CASES)
def test_levels_are_u3levels_bit_for_bit(N, l, eps, xi):
    printed = np.array([float(x) for x in run("u3levels", stdin=model_input(N, l, 1, eps, xi)).split()])
    assert np.array_equal(u3bend.levels(N, l, eps, xi), printed)


@pytest.mark.parametrize("N,l,eps,xi", MODEL_CASES)
def test_states_are_u3states_bit_for_bit(N, l, eps, xi):
    lines = run("u3states", stdin=model_input(N, l, 1, eps, xi)).splitlines()
    dim = int(lines[0])
    energies, vectors = u3bend.states(N, l, eps, xi)
    assert vectors.shape == (dim, dim) and vectors.flags.c_contiguous
    n = u3bend.basis(N, l)
    for j in range(dim):
        block = lines[1 + j * (dim + 1): 1 + (j + 1) * (dim + 1)]
        assert float(block[0]) == energies[j]
        rows = [row.split() for row in block[1:]]
        assert [float(c) for c, _, _ in rows] == list(vectors[j])
        assert [int(b) for _, b, _ in rows] == list(n)


@pytest.mark.parametrize("N,l,eps,xi", MODEL_CASES + [(20000, 7, 1.0, 0.6)])
@pytest.mark.parametrize("lowest", [0, 3])
def test_tridiagonal_levels_are_u3tridiag_bit_for_bit(N, l, eps, xi, lowest):
    option = 1 if lowest == 0 else lowest
    printed = np.array([float(x) for x in run("u3tridiag", stdin=model_input(N, l, option, eps, xi)).split()])
    assert np.array_equal(u3bend.tridiagonal_levels(N, l, eps, xi, lowest=lowest), printed)


def read_levels(path):
    lines = path.read_text().split("\n")
    return np.array([[float(x) for x in line.split()[:4]] for line in lines[1:1 + int(lines[0])]])


def commands_up_to_blank(path):
    text = path.read_text()
    return text[:text.index("\n\n") + 2]


@pytest.mark.parametrize("name,bent,N,lmax,vmax", [("fit-bent", True, 30, 3, 4), ("fit-linear", False, 40, 4, 10),
                                                   ("water-bend", True, 44, 0, 8)])
def test_chi2_is_u3fit_bit_for_bit(tmp_path, fitted, name, bent, N, lmax, vmax):
    # u3fit's chi-square at the start values: one final evaluation.
    folder = tmp_path / name
    shutil.copytree(fitted[name], folder)
    # Energies that need all seventeen digits, so that the table's way to
    # the reader loses none.
    levels = read_levels(folder / "levels.dat")
    levels[:, 0] += 1.0 / 3.0
    (folder / "levels.dat").write_text(f"{len(levels)}\n" + "".join(
        f"{e!r} {s!r} {int(a)} {int(b)}\n" for e, s, a, b in levels))
    (folder / "once.txt").write_text(commands_up_to_blank(folder / "commands.txt") + "CALL FCN 3\nEXIT\n")
    with open(folder / "once.txt") as commands:
        subprocess.run([str(PROGRAMS["u3fit"])], stdin=commands, cwd=folder, capture_output=True, check=True)
    start = json.loads((folder / "fit.json").read_text())
    p = [q["value"] for q in start["parameters"]]
    from_files = u3bend.Fit.from_files(str(folder / "minuit_u3_fit.inp"))
    from_array = u3bend.Fit(read_levels(folder / "levels.dat"), bent=bent, N=N, lmax=lmax, vmax=vmax)
    assert from_files.chi2(p) == start["chi2"]
    assert from_array.chi2(p) == start["chi2"]
    assert from_array.chi2(dict(zip(NAMES, p))) == start["chi2"]
    # The residuals are those of the fitted levels, and sum to the chi-square.
    r = from_array.residuals(p)
    assert len(r) == len(from_array.fitted) == start["n_data"]
    assert np.isclose(np.sum(r ** 2), start["chi2"], rtol=1e-12)


@pytest.mark.parametrize("name,gradient", [("fit-bent", False), ("fit-linear", False), ("water-bend", False),
                                           ("fit-bent", True), ("water-bend", True)])
def test_run_reaches_u3fits_minimum(tmp_path, fitted, name, gradient):
    # The same command stream through u3fit and Fit.run: the same minimum,
    # bit for bit; SET GRADIENT 1 has both take the exact derivatives.
    folder = tmp_path / name
    shutil.copytree(fitted[name], folder)
    commands = (folder / "commands.txt").read_text()
    if gradient:
        commands = commands.replace("\n\n", "\n\nSET GRADIENT 1\n", 1)
    (folder / "commands.txt").write_text(commands)
    with open(folder / "commands.txt") as stream:
        subprocess.run([str(PROGRAMS["u3fit"])], stdin=stream, cwd=folder, capture_output=True, check=True)
    expected = json.loads((folder / "fit.json").read_text())
    fit = u3bend.Fit.from_files(str(folder / "minuit_u3_fit.inp"))
    results = fit.run(commands)
    assert results.chi2 == expected["chi2"]
    assert list(results.values) == [q["value"] for q in expected["parameters"]]
    free = [q["free"] for q in expected["parameters"]]
    assert list(results.free) == free
    assert list(results.errors[free]) == [q["error"] for q in expected["parameters"] if q["free"]]
    assert results.converged == expected["converged"]
    assert results.calls == expected["calls"]
    n = sum(free)
    assert results.covariance.tolist() == np.array(expected["covariance"]["matrix"]).reshape(n, n).tolist()
    assert "MIGRAD" in results.report and "CHI2 =" in results.report
    assert "chi2 =" in repr(results) and "P11 =" in repr(results)
    # The results survive the file's round trip.
    assert json.loads(results.to_json()) == expected


@pytest.mark.parametrize("name,options", [("fit-bent", []), ("fit-bent", ["--scale-errors", "--vmax", "6"]),
                                          ("scaled", ["--scale-errors"]), ("scaled", []),
                                          ("water-bend", ["--lmax", "2", "--vmax", "10"]),
                                          ("fit-linear", ["--lmax", "5"])])
def test_predict_is_u3predict(tmp_path, fitted, name, options):
    folder = fitted.get(name)
    if name == "scaled":
        # The bent fit as if its chi2/dof were 4: scaling then widens sigma.
        folder = tmp_path
        results = json.loads((fitted["fit-bent"] / "fit.json").read_text())
        results["chi2"] *= 4 / results["chi2_per_dof"]
        results["chi2_per_dof"] = 4.0
        (folder / "fit.json").write_text(json.dumps(results))
    listed = json.loads(run("u3predict", folder / "fit.json", "--format", "json", *options))["levels"]
    kwargs = {"scale_errors": "--scale-errors" in options}
    for option, key in (("--lmax", "lmax"), ("--vmax", "vmax")):
        if option in options:
            kwargs[key] = int(options[options.index(option) + 1])
    for source in (str(folder / "fit.json"), u3bend.Results.load(str(folder / "fit.json"))):
        table = u3bend.predict(source, **kwargs)
        assert len(table) == len(listed)
        assert list(table.l) == [x["l"] for x in listed]
        assert list(table.label) == [x["label"] for x in listed]
        assert list(table.energy) == [x["energy"] for x in listed]
        assert list(table.sigma) == [x["sigma"] for x in listed]
        assert list(table.extrapolated) == [bool(x["extrapolated"]) for x in listed]
        assert list(table.derivative[:, 0]) == [x["derivatives"]["P11"] for x in listed]


def test_line_strengths_are_linestrength(fitted, tmp_path):
    folder = fitted["fit-bent"]
    lines_file = tmp_path / "lines.csv"
    run("u3predict", folder / "fit.json", "--lmax", "2", "--states", tmp_path / "states", "--lines", lines_file)
    pairs = [("K0_v0.state", "K1_v0.state"), ("K1_v2.state", "K0_v1.state"), ("K2_v1.state", "K1_v3.state")]
    for first, second in pairs:
        a, b = tmp_path / "states" / first, tmp_path / "states" / second
        printed = float(run("linestrength", stdin=f"'{a}' '{b}'\n"))
        assert u3bend.line_strength_files(str(a), str(b)) == printed
    with open(lines_file) as f:
        rows = list(csv.DictReader(f))
    table = u3bend.lines(str(folder / "fit.json"), lmax=2)
    assert [float(r["m2"]) for r in rows] == list(table.m2)
    assert [float(r["wavenumber"]) for r in rows] == list(table.wavenumber)
    # The same element from the states of two blocks at hand.
    h = u3bend.Hamiltonian(30, u3bend.Results.load(str(folder / "fit.json")).values, bent=True)
    lower, upper = h.block(0), h.block(1)
    m2 = u3bend.line_strength(30, 0, lower.vectors[0], upper.vectors[0])
    assert m2 == pytest.approx(table.m2[0], rel=1e-10)


def test_search_is_u3starts(fitted):
    folder = fitted["water-bend"]
    listed = json.loads(run("u3start", "--config", folder / "minuit_u3_fit.inp", "--commands",
                            folder / "commands.txt", "--search", "8", "--seed", "3", "--format", "json"))
    fit = u3bend.Fit.from_files(str(folder / "minuit_u3_fit.inp"))
    minima = fit.search(8, 3, definitions=(folder / "commands.txt").read_text())
    # The same minima, each ended by its own run of the solver: equal to the
    # solver's tolerance, not to the last bit.
    assert [m["chi2"] for m in minima] == pytest.approx([m["chi2"] for m in listed["minima"]], rel=1e-9)
    assert [m["class"] for m in minima] == [m["class"] for m in listed["minima"]]
    for m, l in zip(minima, listed["minima"]):
        assert list(m["coefficients"]) == pytest.approx(list(l["parameters"].values()), rel=1e-6, abs=1e-9)


def test_block_derivatives_are_those_of_the_levels():
    p = {"P11": 460.0, "P22": 5.0, "P23": -13.0, "P33": 0.02, "P46": 0.001}
    h = u3bend.Hamiltonian(44, p, bent=True)
    block = h.block(1)
    assert np.allclose(block.vectors @ block.vectors.T, np.eye(len(block.energies)), atol=1e-12)
    for k, name in enumerate(NAMES):
        step = 1e-6 * max(abs(p.get(name, 0.0)), 1.0)
        up = u3bend.Hamiltonian(44, {**p, name: p.get(name, 0.0) + step}).block(1).energies
        down = u3bend.Hamiltonian(44, {**p, name: p.get(name, 0.0) - step}).block(1).energies
        numeric = (up - down) / (2 * step)
        assert np.allclose(block.derivatives[:12, k], numeric[:12], rtol=1e-5, atol=1e-6 * np.abs(numeric).max())


def test_model_through_the_general_hamiltonian():
    # The model is P11 = (1 - xi) eps, P23 = -xi eps/(N - 1): the same levels up to the constant.
    N, l, eps, xi = 44, 2, 1600.0, 0.8
    h = u3bend.Hamiltonian(N, {"P11": (1 - xi) * eps, "P23": -xi * eps / (N - 1)}, bent=True)
    general = h.block(l).energies
    model = u3bend.levels(N, l, eps, xi)
    assert np.allclose(general - general[0], model - model[0], atol=1e-9 * eps)


def test_jacobian_is_that_of_the_residuals(fitted):
    fit = u3bend.Fit.from_files(str(fitted["fit-bent"] / "minuit_u3_fit.inp"))
    p = np.array(u3bend.Results.load(str(fitted["fit-bent"] / "fit.json")).values)
    J = fit.jacobian(p)
    assert J.shape == (len(fit.fitted), 14)
    for k in (0, 2, 3, 9):
        step = np.zeros(14)
        step[k] = 1e-6 * max(abs(p[k]), 1e-2)
        numeric = (fit.residuals(p + step) - fit.residuals(p - step)) / (2 * step[k])
        assert np.allclose(J[:, k], numeric, rtol=1e-5, atol=1e-6 * np.abs(numeric).max())


def refusals(tmp_path):
    levels = np.array([[0.0, 0.0, 0, 0], [1593.16, 0.02, 1, 0]])
    bad_results = tmp_path / "bad.json"
    bad_results.write_text('{"format": "u3fit-results", "version": 1}\n')
    (tmp_path / "a.state").write_text("10 0 6\n" + "0.5\n" * 6)
    (tmp_path / "b.state").write_text("10 2 5\n" + "0.5\n" * 5)
    return [
        (lambda: u3bend.levels(1, 0, 1.0, 0.5), ValueError, "N = 1 makes the coefficient"),
        (lambda: u3bend.levels(10, 11, 1.0, 0.5), ValueError, "LMX > N2, SAYONARA"),
        (lambda: u3bend.levels(10, -1, 1.0, 0.5), ValueError, "needs 0 <= l <= N"),
        (lambda: u3bend.states(6001, 0, 1.0, 0.5), ValueError, "N2 > N2MAX, SAYONARA"),
        (lambda: u3bend.levels(10, 0, 1e308, 0.5), ValueError, "beyond the range of double precision"),
        (lambda: u3bend.tridiagonal_levels(10, 0, 1.0, 0.5, lowest=7), ValueError, "IOPTS > DIM"),
        (lambda: u3bend.Hamiltonian(10, {"P12": 1.0}), ValueError, "'P12' is not a coefficient"),
        (lambda: u3bend.Hamiltonian(10, [1.0, 2.0]), ValueError, "fourteen coefficients"),
        (lambda: u3bend.Hamiltonian(10, {"P11": 1.0}).block(11), ValueError, "needs 0 <= l <= N"),
        (lambda: u3bend.Fit(levels, bent=True, N=10, lmax=11, vmax=4), ValueError, "lmax = 11 exceeds N = 10"),
        (lambda: u3bend.Fit(levels, bent=True, N=1, lmax=0, vmax=4), ValueError, "is below 2"),
        (lambda: u3bend.Fit(levels[:, :3], bent=True, N=10, lmax=0, vmax=4), ValueError, "(M, 4) array"),
        (lambda: u3bend.Fit(levels + [0, 0, 0.5, 0], bent=True, N=10, lmax=0, vmax=4), ValueError,
         "is not an integer"),
        (lambda: u3bend.Fit(levels * [1, -1, 1, 1], bent=True, N=10, lmax=0, vmax=4), ValueError, "error"),
        (lambda: u3bend.Fit({"energy": [1.0], "sigma": [0.1]}, bent=True, N=10, lmax=0, vmax=4), ValueError,
         "no column 'v'"),
        (lambda: u3bend.Fit(np.array([[0.0, 0.0, 1, 0]]), bent=False, N=10, lmax=0, vmax=4), ValueError,
         "ERROR READING EXPERIMENTAL ENERGIES"),
        (lambda: u3bend.Fit.from_files(str(tmp_path / "none.inp")), FileNotFoundError, "none.inp"),
        (lambda: u3bend.Fit.from_files(str(tmp_path)), IsADirectoryError, str(tmp_path)),
        (lambda: u3bend.Fit(levels, bent=True, N=10, lmax=0, vmax=4).run("title\n1 'P11' 400 2\n\nMIGRAD\n"),
         ValueError, "no final evaluation"),
        (lambda: u3bend.Fit(levels, bent=True, N=10, lmax=0, vmax=4).run("title\n1 P11 400 2\n\nCALL FCN 3\n"),
         ValueError, "apostrophes"),
        (lambda: u3bend.Fit(levels, bent=True, N=10, lmax=0, vmax=4).search(0, 1), ValueError, "at least 1"),
        (lambda: u3bend.Results.load(str(tmp_path / "none.json")), FileNotFoundError, "none.json"),
        (lambda: u3bend.Results.load(str(bad_results)), ValueError, "bad.json"),
        (lambda: u3bend.predict(str(tmp_path / "none.json")), FileNotFoundError, "none.json"),
        (lambda: u3bend.predict(u3bend.Hamiltonian(10, {"P11": 1.0})), ValueError, "give lmax"),
        (lambda: u3bend.predict(u3bend.Hamiltonian(10, {"P11": 1.0}), lmax=11), ValueError, "exceeds N = 10"),
        (lambda: u3bend.predict(3.0), ValueError, "give the Results"),
        (lambda: u3bend.line_strength(10, 0, np.ones(6), np.ones(6)), ValueError, "upper holds 6 components"),
        (lambda: u3bend.line_strength(10, 10, np.ones(1), np.ones(1)), ValueError, "0 <= l < N"),
        (lambda: u3bend.line_strength_files(str(tmp_path / "a.state"), str(tmp_path / "b.state")), ValueError,
         "IR SELECTION RULE VIOLATED"),
        (lambda: u3bend.line_strength_files(str(tmp_path / "a.state"), str(tmp_path / "c.state")), FileNotFoundError,
         "c.state"),
    ]


def test_refused_input_raises_with_the_programs_message(tmp_path):
    for call, error, message in refusals(tmp_path):
        with pytest.raises(error) as raised:
            call()
        assert message in str(raised.value), (message, str(raised.value))


def test_example_script_runs(tmp_path):
    script = SOURCE / "examples" / "python" / "walkthrough.py"
    done = subprocess.run([sys.executable, str(script), "--out", str(tmp_path)], capture_output=True, text=True,
                          check=False)
    assert done.returncode == 0, done.stderr
    assert "chi2" in done.stdout
    assert (tmp_path / "water-levels.png").stat().st_size > 0
