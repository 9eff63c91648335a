#!/usr/bin/python3
"""The module's times against the C++ it calls (bench/python.sh runs it)."""

import argparse
import pathlib
import shutil
import statistics
import subprocess
import tempfile
import time

import u3bend

N, L, REPEATS = 1000, 0, 15


def median_wall(call, repeats=REPEATS):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    build, source = pathlib.Path(args.build), pathlib.Path(args.source)

    native = {}
    for line in subprocess.run([str(build / "bench" / "bench_python_calls")], capture_output=True, text=True,
                               check=True).stdout.splitlines():
        name, seconds = line.split()
        native[name] = float(seconds)
    h = u3bend.Hamiltonian(N, {"P11": 460.0, "P23": -13.0, "P46": 0.001})
    module = {
        "levels": median_wall(lambda: u3bend.levels(N, L, 1600.0, 0.8)),
        "states": median_wall(lambda: u3bend.states(N, L, 1600.0, 0.8)),
        "block": median_wall(lambda: h.block(L)),
    }
    print(f"block N = {N}, l = {L}: median wall seconds of {REPEATS} calls")
    print(f"{'call':8} {'C++':>12} {'u3bend':>12} {'overhead':>9}")
    for name, seconds in module.items():
        print(f"{name:8} {native[name]:12.6f} {seconds:12.6f} {100 * (seconds / native[name] - 1):8.1f}%")

    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        for item in (source / "examples" / "fit-bent").iterdir():
            shutil.copy(item, folder)
        commands = (folder / "commands.txt").read_text()
        once = commands[:commands.index("\n\n") + 2] + "CALL FCN 1\nEXIT\n"
        u3fit = str(build / "fit" / "u3fit")

        def run_u3fit():
            subprocess.run([u3fit], input=once, text=True, capture_output=True, cwd=folder, check=True)

        fit = u3bend.Fit.from_files(str(folder / "minuit_u3_fit.inp"))
        p = {"P11": 36.0, "P22": 11.0, "P23": -3.8}
        program = median_wall(run_u3fit)
        call = median_wall(lambda: fit.chi2(p), repeats=101)
    print(f"one chi-square of examples/fit-bent: u3fit {program:.6f} s, Fit.chi2 {call:.6f} s, "
          f"{program / call:.1f}x faster")


if __name__ == "__main__":
    main()
