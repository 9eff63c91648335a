"""Where the tests find the module, the programs of its build and the examples."""

import os
import pathlib
import shutil
import subprocess

import pytest

BUILD = pathlib.Path(os.environ.get("U3_BUILD", "build")).resolve()
SOURCE = pathlib.Path(os.environ.get("U3_SOURCE", ".")).resolve()
EXAMPLES = SOURCE / "examples"

PROGRAMS = {
    "u3levels": BUILD / "model" / "u3levels",
    "u3states": BUILD / "model" / "u3states",
    "u3tridiag": BUILD / "model" / "u3tridiag",
    "u3fit": BUILD / "fit" / "u3fit",
    "u3predict": BUILD / "predict" / "u3predict",
    "u3start": BUILD / "start" / "u3start",
    "linestrength": BUILD / "linestrength" / "linestrength",
}


def run(program, *args, stdin="", cwd=None):
    """The program's standard output; a failure fails the test with its error stream."""
    done = subprocess.run([str(PROGRAMS[program]), *map(str, args)], input=stdin, capture_output=True, text=True,
                          cwd=cwd, check=False)
    assert done.returncode == 0, f"{program} {args}: {done.stderr}"
    return done.stdout


@pytest.fixture(scope="session")
def fitted(tmp_path_factory):
    """Each shipped fit example run by u3fit in a copy, with a results file: name -> folder."""
    folders = {}
    for name in ("fit-bent", "fit-linear", "water-bend"):
        folder = tmp_path_factory.mktemp(name)
        for item in (EXAMPLES / name).iterdir():
            shutil.copy(item, folder)
        config = folder / "minuit_u3_fit.inp"
        text = config.read_text()
        if "results" not in text:
            text = text.replace("&inp2 iprint = 0 /", "&inp2 iprint = 0, results = 'fit.json' /")
            config.write_text(text)
        with open(folder / "commands.txt") as commands:
            report = subprocess.run([str(PROGRAMS["u3fit"])], stdin=commands, capture_output=True, text=True,
                                    cwd=folder, check=True).stdout
        (folder / "report.txt").write_text(report)
        folders[name] = folder
    return folders
