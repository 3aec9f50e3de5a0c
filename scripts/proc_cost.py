"""What a running process costs, read from /proc.

Shared by the measurement scripts (measure.py, tray_soak.py). Every reader
takes the /proc root as an argument, so that tests can point it at a folder of
made-up files.

  cpu = CpuSample.take(pid)          # before
  ...
  cpu2 = CpuSample.take(pid)         # after
  cpu2.permille_since(cpu)           # per mille of one core over the window

CPU time comes from two places:
  - utime + stime of /proc/PID/stat, in clock ticks (usually 100 a second):
    the whole process, threads that have ended included; coarse (10 ms);
  - the first field of /proc/PID/task/*/schedstat, in nanoseconds, summed
    over the threads alive at the moment; exact, but the time of a thread that
    ended inside the window is lost.
"""
import os
import time

PROC = "/proc"


def clock_ticks_per_second():
    return os.sysconf("SC_CLK_TCK")


def _read(path):
    with open(path, encoding="ascii", errors="replace") as f:
        return f.read()


def stat_fields(pid, proc=PROC):
    """The fields of /proc/PID/stat after the command name, which is in
    parentheses and may itself hold blanks and parentheses: ["S", ppid, ...].
    Field n of proc(5) (counted from 1) is at index n - 3."""
    text = _read(f"{proc}/{pid}/stat")
    return text[text.rindex(")") + 2:].split()


def cpu_ticks(pid, proc=PROC):
    """utime + stime of the process, in clock ticks."""
    fields = stat_fields(pid, proc)
    return int(fields[14 - 3]) + int(fields[15 - 3])


def state(pid, proc=PROC):
    """The process's state letter (R, S, Z, ...), or None once it is gone."""
    try:
        return stat_fields(pid, proc)[0]
    except (OSError, ValueError, IndexError):
        return None


def ended(pid, proc=PROC):
    """True once the process has ended: gone, or a zombie not yet reaped."""
    return state(pid, proc) in (None, "Z", "X")


def comm(pid, proc=PROC):
    try:
        return _read(f"{proc}/{pid}/comm").rstrip("\n")
    except OSError:
        return None


def thread_ids(pid, proc=PROC):
    try:
        return sorted(int(t) for t in os.listdir(f"{proc}/{pid}/task") if t.isdigit())
    except OSError:
        return []


def schedstat_ns(pid, proc=PROC):
    """CPU time in nanoseconds summed over the threads alive now, or None
    where the kernel offers no schedstat."""
    total = 0
    found = False
    for tid in thread_ids(pid, proc):
        try:
            total += int(_read(f"{proc}/{pid}/task/{tid}/schedstat").split()[0])
            found = True
        except (OSError, ValueError, IndexError):
            pass     # the thread ended between the listing and the read
    return total if found else None


def status_fields(path):
    """The "Name:\tvalue" lines of a status file as a dict of strings."""
    fields = {}
    for line in _read(path).splitlines():
        key, sep, value = line.partition(":")
        if sep:
            fields[key] = value.strip()
    return fields


class ThreadSwitches:
    """One thread's name and context switches so far."""

    def __init__(self, name, voluntary, involuntary):
        self.name = name
        self.voluntary = voluntary         # it slept: waited for a timer, a read, a lock
        self.involuntary = involuntary     # the scheduler took the processor away

    def __repr__(self):
        return f"ThreadSwitches({self.name!r}, {self.voluntary}, {self.involuntary})"


def thread_switches(pid, proc=PROC):
    """{tid: ThreadSwitches} for every thread of the process alive now."""
    result = {}
    for tid in thread_ids(pid, proc):
        try:
            fields = status_fields(f"{proc}/{pid}/task/{tid}/status")
            result[tid] = ThreadSwitches(fields.get("Name", "?"),
                                         int(fields["voluntary_ctxt_switches"]),
                                         int(fields["nonvoluntary_ctxt_switches"]))
        except (OSError, KeyError, ValueError):
            pass
    return result


def switches_between(before, after):
    """[(tid, name, voluntary, involuntary)] over a window, for the threads
    alive at its end; a thread born inside the window counts from zero."""
    rows = []
    for tid, now in sorted(after.items()):
        then = before.get(tid)
        v0, i0 = (then.voluntary, then.involuntary) if then else (0, 0)
        rows.append((tid, now.name, now.voluntary - v0, now.involuntary - i0))
    return rows


def smaps_rollup(pid, proc=PROC):
    """The sums of /proc/PID/smaps_rollup in KiB: {"Rss": 12345, "Private_Dirty": ...}."""
    sizes = {}
    for line in _read(f"{proc}/{pid}/smaps_rollup").splitlines():
        parts = line.split()
        # "Rss:  1234 kB"; the first line names the address range instead.
        if len(parts) == 3 and parts[0].endswith(":") and parts[2] == "kB":
            sizes[parts[0][:-1]] = int(parts[1])
    return sizes


def open_files(pid, proc=PROC):
    """{fd: target} of the process's open file descriptors ("socket:[123]",
    "/tmp/x (deleted)", ...)."""
    result = {}
    folder = f"{proc}/{pid}/fd"
    for name in os.listdir(folder):
        try:
            result[int(name)] = os.readlink(f"{folder}/{name}")
        except OSError:
            pass     # closed meanwhile
    return result


def entries_under(folders, skip=()):
    """The sorted paths in each folder: (folder, depth) pairs, depth 1 for
    the top level only, None for the whole tree. Paths in skip (and what lies
    under them) are left out. Missing folders give nothing."""
    found = set()
    skip = tuple(os.path.normpath(s) for s in skip)

    def skipped(path):
        return any(path == s or path.startswith(s + "/") for s in skip)

    for folder, depth in folders:
        base = os.path.normpath(folder)
        if not os.path.isdir(base):
            continue
        for top, dirs, files in os.walk(base):
            level = top[len(base):].count("/") + 1
            for name in dirs + files:
                path = os.path.join(top, name)
                if not skipped(path):
                    found.add(path)
            if depth is not None and level >= depth:
                dirs[:] = []
            else:
                dirs[:] = [d for d in dirs if not skipped(os.path.join(top, d))]
    return sorted(found)


class CpuSample:
    """The CPU time of one process at one moment of the monotonic clock."""

    def __init__(self, when_ns, ticks, ns):
        self.when_ns = when_ns     # time.monotonic_ns()
        self.ticks = ticks         # utime + stime, clock ticks
        self.ns = ns               # schedstat, nanoseconds (None: not offered)

    @classmethod
    def take(cls, pid, proc=PROC):
        ns = schedstat_ns(pid, proc)
        ticks = cpu_ticks(pid, proc)
        return cls(time.monotonic_ns(), ticks, ns)

    def wall_seconds_since(self, start):
        return (self.when_ns - start.when_ns) / 1e9

    def permille_since(self, start, hz=None):
        """Per mille of one core used between start and this sample: from
        schedstat where both samples have it, else from the clock ticks."""
        wall = self.wall_seconds_since(start)
        if wall <= 0:
            raise ValueError("the window must have a length")
        if self.ns is not None and start.ns is not None:
            return 1000.0 * (self.ns - start.ns) / 1e9 / wall
        return self.tick_permille_since(start, hz)

    def tick_permille_since(self, start, hz=None):
        """Per mille of one core from utime + stime alone."""
        hz = hz or clock_ticks_per_second()
        wall = self.wall_seconds_since(start)
        if wall <= 0:
            raise ValueError("the window must have a length")
        return 1000.0 * (self.ticks - start.ticks) / hz / wall


def cpu_line(start, end, hz=None):
    """ "wall 60.0 s, cpu 0.031 s, 0.52 per mille of one core (utime+stime 3
    ticks: 0.50)" """
    hz = hz or clock_ticks_per_second()
    wall = end.wall_seconds_since(start)
    permille = end.permille_since(start, hz)
    return (f"wall {wall:.1f} s, cpu {permille * wall / 1000:.3f} s, {permille:.2f} per mille of one core "
            f"(utime+stime {end.ticks - start.ticks} ticks: {end.tick_permille_since(start, hz):.2f})")


def mib(kib):
    return kib / 1024.0
