"""What u3plot and u3campaign share: the refusal they report as one line, the
whole-file write, the reading of an input file and of u3fit's results file,
the grammar of the fit configuration, a campaign's tables and the model's
(ε, ξ) in the general Hamiltonian.

The scripts import it from their own folder (Python puts a script's folder
first on its path); an install puts it beside them.
"""

import json
import math
import os
import re
import shutil
import stat
import sys
import tempfile
import time

CONFIGURATION = "minuit_u3_fit.inp"
PARAMETERS = ["P11", "P21", "P22", "P23", "P31", "P32", "P33",
              "P41", "P42", "P43", "P44", "P45", "P46", "P47"]
# u3fit reads N and the labels as 32-bit integers.
MAX_INT = 2**31 - 1
# Beyond this no energy, error or chi-square of a fit lies, and a picture's
# axes still hold it.
MAX_MAGNITUDE = 1e100
# A results file of the largest fits is a few megabytes.
MAX_INPUT_BYTES = 256 * 2**20


# A campaign's two tables, both written by u3campaign. runs.csv: what each
# run varies. campaign.csv: the gathered results, one row per run, these
# columns followed by each free parameter P and P_error.
RUNS_CSV = "runs.csv"
RUNS_COLUMNS = ["run", "N", "start", "from"]
CAMPAIGN_CSV = "campaign.csv"
CAMPAIGN_COLUMNS = ["run", "N", "start", "from", "chi2", "dof", "chi2_per_dof", "status", "matrix",
                    "converged", "class", "best"]


class InputError(Exception):
    """A refused input or output, reported as one line naming the file."""


def shown(text, width=40):
    """A text of the input as it may stand in a one-line message."""
    text = "".join(c if c.isprintable() else "?" for c in str(text)[:width])
    return text + ("..." if len(str(text)) > width else "")


# ---------------------------------------------------------------------------
# Progress

def duration(seconds):
    """A duration as people read it: 42 s, 3 min 05 s, 1 h 02 min."""
    seconds = int(round(max(seconds, 0)))
    if seconds < 60:
        return f"{seconds} s"
    if seconds < 3600:
        return f"{seconds // 60} min {seconds % 60:02d} s"
    return f"{seconds // 3600} h {seconds % 3600 // 60:02d} min"


class Progress:
    """Progress of long work on standard error, never on standard output.

    On a terminal one line is redrawn: a bar, done/total, the elapsed and
    the remaining time, and a note (the best chi-square so far, say).
    Elsewhere (a log, a pipe) one line is written per step, so that a log
    shows when each step ended. quiet=True says nothing at all.
    """

    WIDTH = 24

    def __init__(self, label, total, quiet=False, stream=None, clock=time.monotonic):
        self.label = label
        self.total = max(int(total), 0)
        self.done = 0
        self.quiet = quiet
        self.stream = stream if stream is not None else sys.stderr
        self.clock = clock
        self.start = clock()
        self.drawn = False
        try:
            self.terminal = self.stream.isatty()
        except (AttributeError, ValueError):
            self.terminal = False

    def line(self, note=""):
        elapsed = self.clock() - self.start
        parts = [f"{self.label}: {self.done}/{self.total}"]
        if self.terminal:
            filled = self.WIDTH * self.done // self.total if self.total else self.WIDTH
            parts.insert(0, "[" + "#" * filled + "." * (self.WIDTH - filled) + "]")
        parts.append(f"{duration(elapsed)} elapsed")
        if 0 < self.done < self.total:
            parts.append(f"about {duration(elapsed * (self.total - self.done) / self.done)} left")
        if note:
            parts.append(note)
        return ", ".join(parts)

    def step(self, count=1, note=""):
        """Counts `count` more steps done and shows them."""
        self.done = min(self.done + count, self.total) if self.total else self.done + count
        self.show(note)

    def show(self, note=""):
        if self.quiet:
            return
        try:
            if self.terminal:
                # A line longer than the terminal wraps, and the return to
                # its start would then redraw below instead of over it.
                width = shutil.get_terminal_size().columns
                try:
                    width = os.get_terminal_size(self.stream.fileno()).columns or width
                except (AttributeError, ValueError, OSError):
                    pass
                text = self.line(note)
                if len(text) >= width:
                    text = text[:max(width - 2, 0)] + "…"
                self.stream.write("\r\033[K" + text)
                self.drawn = True
            else:
                self.stream.write(self.line(note) + "\n")
            self.stream.flush()
        except (OSError, ValueError):
            self.quiet = True  # a closed standard error does not stop the work

    def close(self):
        """Ends the redrawn line, so that what follows starts on its own."""
        if self.drawn and not self.quiet:
            try:
                self.stream.write("\n")
                self.stream.flush()
            except (OSError, ValueError):
                pass
        self.drawn = False


# ---------------------------------------------------------------------------
# The programs the scripts run

# The folder of each program in a build tree (build/FOLDER/PROGRAM).
BUILD_FOLDERS = {"u3fit": "fit", "u3predict": "predict", "u3start": "start", "u3levels": "model",
                 "u3states": "model", "u3tridiag": "model", "linestrength": "linestrength"}


def _program_at(path):
    return path if os.path.isfile(path) and os.access(path, os.X_OK) else None


def beside(name, anchor):
    """Program `name` of the build or install that holds the program (or
    script) `anchor`: in its folder (an install's PREFIX/bin), else, when
    that folder is one of a build tree's, in the tree's folder of `name`."""
    here = os.path.dirname(os.path.realpath(anchor))
    found = _program_at(os.path.join(here, name))
    if found is None and os.path.basename(here) in BUILD_FOLDERS.values():
        found = _program_at(os.path.join(os.path.dirname(here), BUILD_FOLDERS[name], name))
    return found


def find_program(name, script, given=None, bin_dir=None, u3fit=None):
    """The path of program `name` to run, by one rule for every script: the
    program given (--NAME: a path, or a name on PATH), else the one in
    --bin DIR, else the one of u3fit's build or install (`u3fit`, the
    program a campaign runs), else the one beside the script (an install
    puts scripts and programs in PREFIX/bin), else the checkout's build
    tree beside the script's folder, else `name` on PATH. `script` is the
    calling script's own path."""
    if given:
        found = _program_at(given) if "/" in given else shutil.which(given)
        if found is None:
            raise InputError(f"{given}: no such program (given as --{name})")
        return os.path.abspath(found)
    if bin_dir:
        found = _program_at(os.path.join(bin_dir, name))
        if found is None:
            raise InputError(f"{os.path.join(bin_dir, name)}: no such program (--bin {bin_dir})")
        return os.path.abspath(found)
    anchors = ([u3fit] if u3fit else []) + [script]
    for anchor in anchors:
        found = beside(name, anchor)
        if found:
            return os.path.abspath(found)
    checkout = os.path.dirname(os.path.dirname(os.path.realpath(script)))
    built = os.path.join(checkout, "build", BUILD_FOLDERS[name], name)
    if _program_at(built):
        return built
    on_path = shutil.which(name)
    if on_path:
        return os.path.abspath(on_path)
    looked = ", ".join(os.path.dirname(os.path.realpath(a)) for a in anchors)
    raise InputError(f"{name}: not found in {looked}, in the build tree {os.path.dirname(built)} "
                     f"(scripts/build.sh builds it) nor on PATH; give --{name} PROGRAM or --bin DIR")


def path_argument(path):
    """A path as a program's argument: one beginning with '-' would be read
    as an option, so it goes as ./-NAME."""
    return "./" + path if path.startswith("-") else path


# ---------------------------------------------------------------------------
# The model Hamiltonian in the general one: P11 = (1 − ξ)·ε and
# P23 = −ξ·ε/(N − 1), every other coefficient 0.

def model_equivalent(p11, p23, n2):
    """(ε, ξ, ∂ξ) of the model with these P11 and P23 at N: ε, ξ and the
    derivatives of ξ by P11 and P23 (a dict). ε may come out 0 or below;
    then there is no model, and ξ and ∂ξ are None."""
    b = (n2 - 1) * p23
    eps = p11 - b
    if not eps > 0:
        return eps, None, None
    return eps, -b / eps, {"P11": b / eps ** 2, "P23": -(n2 - 1) * p11 / eps ** 2}


def p23_at(p23, n_from, n2):
    """P23 at N = n2 of the model that P23 gives at N = n_from, the same
    (ε, ξ) and so the same P11."""
    return p23 * (n_from - 1) / (n2 - 1)


# ---------------------------------------------------------------------------
# Writing

def refuse_special(path):
    """Refuses a name that is there and is not a regular file: a link, a
    device, a FIFO or a directory is never written through nor replaced."""
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        return
    except OSError as e:
        raise InputError(f"{path}: cannot write ({e.strerror})")
    if stat.S_ISDIR(st.st_mode):
        raise InputError(f"{path}: cannot write (is a directory)")
    if stat.S_ISLNK(st.st_mode):
        raise InputError(f"{path}: cannot write (is a symbolic link)")
    if not stat.S_ISREG(st.st_mode):
        raise InputError(f"{path}: cannot write (is not a regular file)")


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def write_whole(path, data, mode=0o666):
    """Makes `data` (bytes or text) the whole content of `path`: a temporary
    file in the same directory, flushed, then renamed over the name. Only a
    regular file is replaced (refuse_special). The file gets `mode` less the
    umask."""
    if not os.path.basename(path):
        raise InputError(f"'{path}': cannot write (an empty file name)")
    refuse_special(path)
    if isinstance(data, str):
        data = data.encode("utf-8")
    directory = os.path.dirname(os.path.abspath(path))
    tmp = None
    try:
        fd, tmp = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", dir=directory)
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(tmp, mode & ~current_umask())
        os.replace(tmp, path)
        tmp = None
    except OSError as e:
        raise InputError(f"{path}: cannot write ({e.strerror})")
    finally:
        if tmp is not None and os.path.lexists(tmp):
            os.unlink(tmp)


# ---------------------------------------------------------------------------
# Reading

def read_text(path, what=None):
    """The text of an input file. A file that is not a regular one (a FIFO
    that would block, a device without end) is refused before it is opened,
    and so is one beyond MAX_INPUT_BYTES."""
    said = f" ({what})" if what else ""
    try:
        st = os.stat(path)
        if stat.S_ISDIR(st.st_mode):
            raise InputError(f"{path}: cannot read{said} (is a directory)")
        if not stat.S_ISREG(st.st_mode):
            raise InputError(f"{path}: cannot read{said} (not a regular file)")
        if st.st_size > MAX_INPUT_BYTES:
            raise InputError(f"{path}: cannot read{said} ({st.st_size} bytes; at most "
                             f"{MAX_INPUT_BYTES} are read)")
        with open(path, encoding="utf-8", newline="") as f:
            return f.read(MAX_INPUT_BYTES + 1)
    except FileNotFoundError:
        raise InputError(f"{path}: no such file{said}")
    except UnicodeDecodeError:
        raise InputError(f"{path}: not a text file{said}")
    except OSError as e:
        raise InputError(f"{path}: cannot read{said} ({e.strerror})")


def _no_constant(name):
    raise ValueError(f"{name} is not a JSON number")


def read_json(path, what="a JSON file"):
    """The JSON value of the file `path`, `what` says what it should be: finite
    numbers only, nesting and digits within what Python holds, every
    refusal one line."""
    text = read_text(path)
    try:
        return json.loads(text, parse_constant=_no_constant)
    except json.JSONDecodeError as e:
        raise InputError(f"{path}: not {what} (not JSON: {e.msg}, line {e.lineno})")
    except RecursionError:
        raise InputError(f"{path}: not {what} (nested too deeply)")
    except ValueError as e:
        # An integer of thousands of digits, or NaN and the infinities.
        raise InputError(f"{path}: not {what} ({shown(e, 80)})")


# ---------------------------------------------------------------------------
# u3fit's results file

def _is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def _in_range(v):
    return _is_number(v) and abs(v) <= MAX_MAGNITUDE


KINDS = {
    "int": (lambda v: isinstance(v, int) and not isinstance(v, bool) and 0 <= v <= MAX_INT,
            f"an integer 0 ... {MAX_INT}"),
    "num": (_in_range, f"a number of magnitude at most {MAX_MAGNITUDE:g}"),
    "num?": (lambda v: v is None or _in_range(v), "a number or null"),
    "sigma": (lambda v: _in_range(v) and v >= 0, "a number at least 0"),
    "sigma?": (lambda v: v is None or (_in_range(v) and v >= 0), "a number at least 0, or null"),
    "bool": (lambda v: isinstance(v, bool), "true or false"),
    "str": (lambda v: isinstance(v, str), "a text"),
    "list": (lambda v: isinstance(v, list), "a list"),
    "dict": (lambda v: isinstance(v, dict), "an object"),
    "dict?": (lambda v: v is None or isinstance(v, dict), "an object or null"),
    "limits": (lambda v: v is None or (isinstance(v, list) and len(v) == 2 and all(map(_in_range, v))),
               "null or [lower, upper]"),
}


class Node:
    """A JSON value with the path that leads to it, for the messages."""

    def __init__(self, path, value, where):
        self.path, self.value, self.where = path, value, where

    def fail(self, what):
        raise InputError(f"{self.path}: {what}")

    def get(self, key, kind):
        """The member `key` of this object, of one of the KINDS."""
        name = f"{self.where}.{key}" if self.where else key
        if not isinstance(self.value, dict):
            self.fail(f"'{self.where}' is not an object")
        if key not in self.value:
            self.fail(f"missing key '{name}'")
        value = self.value[key]
        ok, wanted = KINDS[kind]
        if not ok(value):
            try:
                text = json.dumps(value)
            except ValueError:
                text = "a number of thousands of digits"
            self.fail(f"key '{name}' is {shown(text)}, not {wanted}")
        if kind in ("list", "dict") or (kind == "dict?" and value is not None):
            return Node(self.path, value, name)
        return value

    def items(self):
        return [Node(self.path, v, f"{self.where}[{i}]") for i, v in enumerate(self.value)]


def read_results(path):
    """u3fit's results file, every key the scripts read checked for its
    kind: a dict of bent, N, lmax, chi2, dof, chi2_per_dof,
    minimizer_status, converged (None in a file of an earlier version), matrix (the error matrix's status, 'none' without
    one), parameters (name, value, free, error, limits), values (name:
    value), covariance ((names, rows) or None), levels and calculated."""
    data = read_json(path, "a u3fit results file")
    root = Node(path, data, "")
    if not isinstance(data, dict) or data.get("format") != "u3fit-results":
        raise InputError(f"{path}: not a u3fit results file (its 'format' is not \"u3fit-results\")")
    version = data.get("version")
    if version != 1:
        raise InputError(f"{path}: results file version {shown(json.dumps(version))}; "
                         f"version 1 is read")
    conf = root.get("configuration", "dict")
    res = {
        "bent": conf.get("bent", "bool"),
        "N": conf.get("N", "int"),
        "lmax": conf.get("lmax", "int"),
        "chi2": root.get("chi2", "num"),
        "dof": root.get("dof", "int"),
        "chi2_per_dof": root.get("chi2_per_dof", "num?"),
        "minimizer_status": root.get("minimizer_status", "str"),
        "converged": root.get("converged", "bool") if "converged" in data else None,
        "matrix": "none",
        "parameters": [],
        "levels": [],
        "calculated": [],
    }
    for q in root.get("parameters", "list").items():
        res["parameters"].append({"name": q.get("name", "str"), "value": q.get("value", "num"),
                                  "free": q.get("free", "bool"), "error": q.get("error", "sigma?"),
                                  "limits": q.get("limits", "limits")})
    res["values"] = {q["name"]: q["value"] for q in res["parameters"]}
    res["covariance"] = None
    if data.get("covariance") is not None:
        node = root.get("covariance", "dict")
        names = node.get("names", "list").value
        rows = node.get("matrix", "list").value
        if (not all(isinstance(n, str) for n in names) or len(rows) != len(names)
                or any(not isinstance(r, list) or len(r) != len(names) or not all(map(_in_range, r))
                       for r in rows)):
            raise InputError(f"{path}: 'covariance' is not n names and an n x n matrix of numbers")
        res["covariance"] = (names, rows)
        res["matrix"] = node.get("status", "str")
    for lev in root.get("levels", "list").items():
        res["levels"].append({
            "l": lev.get("l", "int"), "label": lev.get("label", "int"),
            "energy_exp": lev.get("energy_exp", "num"), "sigma": lev.get("sigma", "sigma"),
            "energy_calc": lev.get("energy_calc", "num?"), "residual": lev.get("residual", "num?"),
        })
    for lev in root.get("calculated", "list").items():
        res["calculated"].append({"l": lev.get("l", "int"), "label": lev.get("label", "int"),
                                  "energy": lev.get("energy", "num")})
    return res


# ---------------------------------------------------------------------------
# The fit configuration: the groups &inp0, &inp1, &inp2 found as u3fit finds
# them (the first '&name' not followed by a name character and not within a
# '!' comment, each after the end of the previous group), and the items of
# each with their positions, so that a copy changes only what it must.

NAME_CHARS = re.compile(r"[A-Za-z0-9_]")
ITEM = re.compile(r"([A-Za-z][A-Za-z0-9_]*)[ \t]*=[ \t]*")


class Group:
    def __init__(self, name, opener, close):
        self.name, self.opener, self.close = name, opener, close
        self.items = {}  # lower-case name -> (value text, quoted, start, end)


def find_group(text, name, start):
    """Position of the '&' that opens group `name` at or after `start`, or
    -1; a '!' starts a comment to the end of its line."""
    i = start
    while i < len(text):
        c = text[i]
        if c == "!":
            end = text.find("\n", i)
            i = len(text) if end < 0 else end
        elif c == "&":
            end = i + 1 + len(name)
            if text[i + 1:end].lower() == name and (end >= len(text) or not NAME_CHARS.match(text[end])):
                return i
        i += 1
    return -1


def scan_configuration(text, path):
    groups = {}
    pos = 0
    for name in ("inp0", "inp1", "inp2"):
        opener = find_group(text, name, pos)
        if opener < 0:
            raise InputError(f"{path}: group &{name} is missing")
        i = opener + 1 + len(name)
        group = Group(name, opener, -1)
        while True:
            while i < len(text) and text[i] in " \t\r\n,!":
                if text[i] == "!":
                    while i < len(text) and text[i] != "\n":
                        i += 1
                else:
                    i += 1
            if i >= len(text):
                raise InputError(f"{path}: group &{name} has no closing '/'")
            if text[i] == "/":
                group.close = i
                break
            m = ITEM.match(text, i)
            if not m:
                raise InputError(f"{path}: group &{name}: an item 'name = value' expected "
                                 f"at line {text.count(chr(10), 0, i) + 1}")
            i = m.end()
            start = i
            if i < len(text) and text[i] in "'\"":
                quote = text[i]
                i += 1
                value = []
                while True:
                    if i >= len(text) or text[i] == "\n":
                        raise InputError(f"{path}: group &{name}: item {m.group(1)} has a text "
                                         f"without its closing {quote}")
                    if text[i] == quote:
                        if i + 1 < len(text) and text[i + 1] == quote:
                            value.append(quote)
                            i += 2
                            continue
                        i += 1
                        break
                    value.append(text[i])
                    i += 1
                group.items[m.group(1).lower()] = ("".join(value), True, start, i)
            else:
                while i < len(text) and text[i] not in " \t\r\n,/!":
                    i += 1
                group.items[m.group(1).lower()] = (text[start:i], False, start, i)
        groups[name] = group
        pos = group.close + 1
    return groups
