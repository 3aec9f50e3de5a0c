"""A program run on a stand-in /proc/stat whose processors run at chosen loads.

tests/e2e/stat_writer.py keeps the file advancing; the program sees it bound
over /proc/stat in a private mount namespace (inside a user namespace, so no
root is needed). The writer rewrites the file only right after each read, so
that it wakes no more often than the program does and disturbs a measurement
little.
"""
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WRITER = os.path.join(ROOT, "tests", "e2e", "stat_writer.py")
PYTHON = "/usr/bin/python3"     # the system interpreter, whatever a venv says


def start_writer(path, phases, log=subprocess.DEVNULL):
    """Starts a writer of `path` whose processors run at phases[0] on the
    first read, phases[1] on the next, and so on round. Each phase is a
    string like "0.2,0.8": one load per processor, 0..1. Returns the writer's
    Popen once the file is there."""
    # A file left by an earlier writer would pass for this one's, and a
    # reader bound to it would see it stand still once this writer renames
    # its own over it.
    if os.path.lexists(path):
        os.remove(path)
    writer = subprocess.Popen([PYTHON, WRITER, path, *phases, "--step-on-read", "--period", "3600"],
                              stdout=log, stderr=log)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if os.path.exists(path) and os.path.getsize(path) > 0:
            return writer
        if writer.poll() is not None:
            break
        time.sleep(0.05)
    writer.kill()
    writer.wait()
    raise RuntimeError(f"the stand-in /proc/stat {path} did not appear")


def command(stat_path, argv):
    """argv run with stat_path over /proc/stat. unshare and sh both exec, so
    the process started is the program itself."""
    return ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
            'mount --bind "$0" /proc/stat && exec "$@"', stat_path, *argv]


def stop(process, timeout=10):
    """SIGTERM, then SIGKILL after `timeout` seconds; reaps the process."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def fail(message):
    print(f"{os.path.basename(sys.argv[0])}: {message}", file=sys.stderr)
    sys.exit(1)
