"""A one-node Slurm cluster for a test: munged, slurmctld and slurmd started
with their own key, configuration and state under a temporary folder, on
loopback ports of their own, and stopped again."""

import os
import shutil
import signal
import socket
import subprocess
import time

DAEMONS = ("munged", "slurmctld", "slurmd", "sbatch", "squeue", "scontrol", "sinfo")


class Unavailable(Exception):
    """The daemons cannot run here; the message says why."""


def _free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _find(program):
    for folder in ("", "/usr/sbin/", "/usr/bin/"):
        path = shutil.which(program) if not folder else folder + program
        if path and os.access(path, os.X_OK):
            return path
    return None


class OneNodeSlurm:
    def __init__(self, folder):
        self.folder = folder
        self.processes = []
        self.programs = {name: _find(name) for name in DAEMONS}
        self.environment = dict(os.environ, SLURM_CONF=os.path.join(folder, "slurm.conf"))

    def start(self):
        missing = [name for name, path in self.programs.items() if path is None]
        if missing:
            raise Unavailable(f"not installed: {', '.join(missing)}")
        if os.geteuid() != 0:
            raise Unavailable("slurmd runs jobs as their users and needs root")
        os.chmod(self.folder, 0o755)
        for sub in ("munge", "state", "spool", "log"):
            os.makedirs(os.path.join(self.folder, sub), mode=0o700, exist_ok=True)
        self._start_munge()
        self._write_config()
        conf = self.environment["SLURM_CONF"]
        self._spawn("slurmctld", [self.programs["slurmctld"], "-D", "-f", conf])
        self._spawn("slurmd", [self.programs["slurmd"], "-D", "-f", conf, "-N", self.node])
        self._wait_for_idle_node()
        return self

    def _start_munge(self):
        munge = os.path.join(self.folder, "munge")
        key = os.path.join(munge, "munge.key")
        with open(key, "wb") as out:
            out.write(os.urandom(1024))
        os.chmod(key, 0o400)
        os.chmod(munge, 0o711)
        self.munge_socket = os.path.join(munge, "munge.socket")
        self._spawn("munged", [
            self.programs["munged"], "--foreground", "--force",
            f"--socket={self.munge_socket}", f"--key-file={key}",
            f"--log-file={munge}/munged.log", f"--pid-file={munge}/munged.pid",
            f"--seed-file={munge}/munged.seed",
        ])
        self._wait(lambda: os.path.exists(self.munge_socket), "munged", 10)

    def _write_config(self):
        self.node = socket.gethostname().split(".")[0]
        cpus = len(os.sched_getaffinity(0))
        folder = self.folder
        # No cgroups: process tracking by the process table, no task
        # confinement, no accounting, so that a container can run it.
        lines = [
            "ClusterName=murmelixtest",
            f"SlurmctldHost={self.node}(127.0.0.1)",
            f"SlurmctldPort={_free_port()}",
            f"SlurmdPort={_free_port()}",
            "AuthType=auth/munge",
            "CredType=cred/munge",
            f"AuthInfo=socket={self.munge_socket}",
            "SlurmUser=root",
            "SlurmdUser=root",
            f"StateSaveLocation={folder}/state",
            f"SlurmdSpoolDir={folder}/spool",
            f"SlurmctldPidFile={folder}/slurmctld.pid",
            f"SlurmdPidFile={folder}/slurmd.pid",
            f"SlurmctldLogFile={folder}/log/slurmctld.log",
            f"SlurmdLogFile={folder}/log/slurmd.log",
            "ProctrackType=proctrack/linuxproc",
            "TaskPlugin=task/none",
            "JobAcctGatherType=jobacct_gather/none",
            "AccountingStorageType=accounting_storage/none",
            "SelectType=select/cons_tres",
            "SelectTypeParameters=CR_CPU",
            "MpiDefault=none",
            "ReturnToService=2",
            "MinJobAge=3600",
            f"NodeName={self.node} NodeAddr=127.0.0.1 CPUs={cpus} State=UNKNOWN",
            f"PartitionName=test Nodes={self.node} Default=YES MaxTime=INFINITE State=UP",
        ]
        with open(self.environment["SLURM_CONF"], "w") as conf:
            conf.write("\n".join(lines) + "\n")

    def _spawn(self, name, command):
        log = open(os.path.join(self.folder, "log", f"{name}.out"), "w")
        self.processes.append((name, subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=self.environment)))

    def _log_tail(self, name):
        for file_name in (f"{name}.log", f"{name}.out"):
            path = os.path.join(self.folder, "log", file_name)
            if os.path.exists(path) and os.path.getsize(path) > 0:
                with open(path, errors="replace") as log:
                    return " | ".join(line.strip() for line in log.readlines()[-4:])
        return "no log"

    def _wait(self, ready, name, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for daemon, process in self.processes:
                if process.poll() is not None:
                    raise Unavailable(f"{daemon} exited with status {process.returncode}: {self._log_tail(daemon)}")
            if ready():
                return
            time.sleep(0.1)
        raise Unavailable(f"{name} not ready after {seconds} s: {self._log_tail(name)}")

    def _node_state(self):
        result = self.run("sinfo", "-h", "-N", "-o", "%T", check=False)
        return result.stdout.strip() if result.returncode == 0 else ""

    def _wait_for_idle_node(self):
        self._wait(lambda: self._node_state() == "idle", "slurmd", 30)

    def run(self, program, *args, check=True, cwd=None, env=None):
        environment = dict(self.environment, **(env or {}))
        result = subprocess.run([self.programs[program], *map(str, args)], capture_output=True,
                                text=True, cwd=cwd, env=environment)
        if check and result.returncode != 0:
            raise AssertionError(f"{program} {' '.join(map(str, args))}: {result.returncode}\n{result.stderr}")
        return result

    def submit(self, script, *options, cwd, env=None):
        """sbatch with these options; the job id."""
        result = self.run("sbatch", "--parsable", *options, script, cwd=cwd, env=env)
        return result.stdout.strip().split(";")[0]

    def wait_for(self, job, seconds=120):
        """Waits until none of the job's tasks is pending or running; each
        task's state and exit code, by array index."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if not self.run("squeue", "-h", "-j", job, check=False).stdout.strip():
                break
            time.sleep(0.2)
        else:
            raise AssertionError(f"job {job} still running after {seconds} s")
        tasks = {}
        for line in self.run("scontrol", "-o", "show", "job", job).stdout.splitlines():
            fields = dict(field.split("=", 1) for field in line.split() if "=" in field)
            tasks[int(fields.get("ArrayTaskId", "0"))] = (fields["JobState"], fields["ExitCode"])
        return tasks

    def stop(self):
        for name, process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        for name, process in reversed(self.processes):
            try:
                process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.processes = []
