"""A one-node Slurm cluster of this machine for the tests: munged, slurmctld
and slurmd started in a temporary directory with their own configuration,
sockets and ports, and stopped again, also when a test fails.

Nothing outside the directory is touched: the daemons run in the
foreground as children of the test, the commands find the cluster through
SLURM_CONF, and munge's socket, key and state live in the directory.
"""

import getpass
import os
import shutil
import socket
import subprocess
import time

DAEMONS = ["munged", "mungekey", "slurmctld", "slurmd", "sbatch", "squeue", "scontrol", "sinfo"]


class ClusterUnavailable(Exception):
    """Why the cluster cannot start here, in one line."""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def program(name):
    for d in os.environ.get("PATH", "").split(os.pathsep) + ["/usr/sbin", "/sbin"]:
        path = os.path.join(d, name)
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    return None


SLURM_CONF = """ClusterName=u3test
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort={ctld_port}
SlurmdPort={slurmd_port}
SlurmUser={user}
SlurmdUser={user}
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket={dir}/munge.socket
StateSaveLocation={dir}/state
SlurmdSpoolDir={dir}/spool
SlurmctldPidFile={dir}/slurmctld.pid
SlurmdPidFile={dir}/slurmd.pid
SlurmctldLogFile={dir}/slurmctld.log
SlurmdLogFile={dir}/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
MinJobAge=600
KillWait=5
NodeName=localhost NodeAddr=127.0.0.1 CPUs={cpus} State=UNKNOWN
PartitionName=u3test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
"""


class Cluster:
    """start() brings the cluster up or raises ClusterUnavailable; stop()
    ends the daemons it started (by their process ids) and removes the
    directory. env() is the environment under which sbatch and friends see
    this cluster."""

    def __init__(self, directory):
        self.dir = directory
        self.processes = []

    def env(self):
        e = dict(os.environ)
        e["SLURM_CONF"] = os.path.join(self.dir, "slurm.conf")
        return e

    def start(self):
        missing = [d for d in DAEMONS if program(d) is None]
        if missing:
            raise ClusterUnavailable(f"{', '.join(missing)} not installed "
                                     f"(scripts/setup.sh installs slurm-wlm and munge)")
        for sub in ("state", "spool"):
            os.mkdir(os.path.join(self.dir, sub), 0o700)
        key = os.path.join(self.dir, "munge.key")
        self.call([program("mungekey"), "--create", "--keyfile", key], "mungekey")
        socket_path = os.path.join(self.dir, "munge.socket")
        self.daemon([program("munged"), "--foreground", "--force", "--socket", socket_path,
                     "--key-file", key, "--pid-file", os.path.join(self.dir, "munged.pid"),
                     "--log-file", os.path.join(self.dir, "munged.log"),
                     "--seed-file", os.path.join(self.dir, "munged.seed")], "munged")
        self.wait(lambda: os.path.exists(socket_path), "munged", "munged.log", 10)
        conf = os.path.join(self.dir, "slurm.conf")
        with open(conf, "w") as f:
            f.write(SLURM_CONF.format(dir=self.dir, ctld_port=free_port(), slurmd_port=free_port(),
                                      user=getpass.getuser(), cpus=os.cpu_count() or 1))
        self.daemon([program("slurmctld"), "-D", "-i", "-f", conf], "slurmctld")
        self.daemon([program("slurmd"), "-D", "-N", "localhost", "-f", conf], "slurmd")

        def idle():
            r = subprocess.run([program("sinfo"), "-h", "-o", "%T"], env=self.env(),
                               capture_output=True, text=True)
            return r.returncode == 0 and r.stdout.strip() == "idle"
        self.wait(idle, "the node", "slurmd.log", 30)

    def call(self, command, name):
        r = subprocess.run(command, capture_output=True, text=True, stdin=subprocess.DEVNULL)
        if r.returncode != 0:
            raise ClusterUnavailable(f"{name}: {last_line(r.stderr)}")

    def daemon(self, command, name):
        log = open(os.path.join(self.dir, name + ".out"), "w")
        self.processes.append((name, subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                                                      stderr=subprocess.STDOUT, env=self.env())))
        log.close()

    def wait(self, ready, what, log, seconds):
        deadline = time.monotonic() + seconds
        while not ready():
            for name, p in self.processes:
                if p.poll() is not None:
                    raise ClusterUnavailable(f"{name} exited with status {p.returncode}: "
                                             f"{self.last_words(name)}")
            if time.monotonic() > deadline:
                raise ClusterUnavailable(f"{what} not ready after {seconds} s: "
                                         f"{self.last_words(log.split('.')[0])}")
            time.sleep(0.2)

    def last_words(self, name):
        for suffix in (".out", ".log"):
            try:
                with open(os.path.join(self.dir, name + suffix), errors="replace") as f:
                    text = f.read()
            except OSError:
                continue
            if text.strip():
                return last_line(text)
        return "nothing logged"

    def stop(self):
        # Jobs first, so that slurmd leaves no task behind, then the daemons
        # in the reverse order of their start.
        if program("scancel") and any(p.poll() is None for _, p in self.processes):
            subprocess.run([program("scancel"), "--user", getpass.getuser()], env=self.env(),
                           capture_output=True, stdin=subprocess.DEVNULL)
        for _, p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        self.processes = []
        shutil.rmtree(self.dir, ignore_errors=True)


def last_line(text):
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    return lines[-1][:200] if lines else "no message"
