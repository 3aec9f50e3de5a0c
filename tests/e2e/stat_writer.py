#!/usr/bin/env python3
"""Keeps a stand-in for /proc/stat whose processors run at chosen loads.

  stat_writer.py FILE LOADS [LOADS ...] [--step SECONDS | --step-on-read]
                 [--period SECONDS] [--follow-stdin]

LOADS gives one load per processor, comma separated, each 0..1 (0.25: busy a
quarter of the time), e.g. "0,0.5". With several LOADS the writer moves on to
the next one every --step seconds (default 0.5) and starts over after the
last. With --step-on-read it moves on each time a reader has read the file
instead (a read that returned data; the reader may keep the file open): a
program that reads once per tick then sees other
loads on every tick, however its ticks fall against the writer's clock. With
--follow-stdin each line read from standard input ("0.5,1", or several LOADS
separated by blanks) replaces the loads from that moment on, and the writer
ends at the end of its input.

Each "cpuN" line's idle time (idle + iowait, 4th and 5th numbers, in jiffies
of 10 ms) grows by (1 - load) * 100 per second of the monotonic clock, and its
user time (1st number) by load * 100: a reader that divides the idle growth by
the time between its reads, or by the growth of all the line's numbers, gets
the load back. A quarter of the idle growth goes to iowait, the rest to idle.

The file is rewritten in place every --period seconds (default 0.01), whole,
with one write at offset 0: it is meant to be bind-mounted over /proc/stat,
so its inode must not change, and every number is zero-padded to a fixed
width, so its length never changes and a reader never sees a short file.
A new file appears by rename, already complete.
"""
import argparse
import ctypes
import ctypes.util
import os
import select
import sys
import time

JIFFIES_PER_SECOND = 100
WIDTH = 12                # digits of every counter: 10^12 jiffies, 300 years
IDLE_AT_START = 1000.0    # idle seconds each processor has when the writer starts
USER_AT_START = 50.0      # user seconds each processor has when the writer starts
BUSY = (30, 1500)         # nice and system jiffies of each processor: they stay put
IN_ACCESS = 0x01          # inotify: data was read from the file


def parse_loads(text):
    """ "0,0.5" -> (0.0, 0.5); ValueError unless every load lies in 0..1."""
    loads = tuple(float(v) for v in text.split(","))
    if not all(0.0 <= v <= 1.0 for v in loads):
        raise ValueError(f"loads must lie in 0..1: {text}")
    return loads


class Schedule:
    """Loads that repeat every len(phases) * step seconds from `start`."""

    def __init__(self, phases, step, start, idle_at_start, user_at_start):
        self.phases = phases
        self.step = step
        self.start = start
        self.idle_at_start = list(idle_at_start)
        self.user_at_start = list(user_at_start)

    def idle_seconds(self, now):
        """Each processor's idle seconds at `now`: the start value plus the
        integral of (1 - load) over the schedule."""
        elapsed = max(0.0, now - self.start)
        cycles, within = divmod(elapsed, self.step * len(self.phases))
        idle = [base + cycles * self.step * sum(1.0 - p[i] for p in self.phases)
                for i, base in enumerate(self.idle_at_start)]
        for phase in self.phases:
            span = min(within, self.step)
            if span <= 0.0:
                break
            idle = [v + (1.0 - load) * span for v, load in zip(idle, phase)]
            within -= span
        return idle

    def user_seconds(self, now):
        """Each processor's user seconds at `now`: what the time since the
        start did not give to idle."""
        elapsed = max(0.0, now - self.start)
        return [user + elapsed - (idle - base) for user, idle, base in
                zip(self.user_at_start, self.idle_seconds(now), self.idle_at_start)]


class StatWriter:
    def __init__(self, phases, step, now):
        self.processors = len(phases[0])
        self.schedule = Schedule(phases, step, now, [IDLE_AT_START] * self.processors,
                                 [USER_AT_START] * self.processors)
        self.last = [0] * self.processors
        self.last_user = [0] * self.processors

    def replace(self, phases, now):
        """New loads from `now` on; the counters carry on from where they are."""
        if any(len(p) != self.processors for p in phases):
            raise ValueError("every LOADS needs the same number of processors")
        self.schedule = Schedule(phases, self.schedule.step, now, self.schedule.idle_seconds(now),
                                 self.schedule.user_seconds(now))

    def content(self, now):
        """The whole file at `now`; the same length at every `now`."""
        idle_seconds = self.schedule.idle_seconds(now)
        jiffies = [int(s * JIFFIES_PER_SECOND) for s in idle_seconds]
        # user takes what idle leaves of the whole, so that the line's numbers
        # together follow the clock to the jiffy.
        user = [int((i + u) * JIFFIES_PER_SECOND) - j
                for i, u, j in zip(idle_seconds, self.schedule.user_seconds(now), jiffies)]
        # Float rounding at a phase boundary must never move a counter back.
        self.last = [max(a, b) for a, b in zip(self.last, jiffies)]
        self.last_user = [max(a, b) for a, b in zip(self.last_user, user)]
        rows = []
        for total, busy in zip(self.last, self.last_user):
            iowait = total // 4
            rows.append((busy,) + BUSY + (total - iowait, iowait, 0, 0, 0, 0, 0))
        summed = tuple(sum(col) for col in zip(*rows))
        lines = ["cpu  " + " ".join(f"{v:0{WIDTH}d}" for v in summed)]
        lines += [f"cpu{i} " + " ".join(f"{v:0{WIDTH}d}" for v in row) for i, row in enumerate(rows)]
        lines += ["intr 123456 1 2 3", "ctxt 987654", "btime 1700000000", "processes 4321",
                  "procs_running 1", "procs_blocked 0"]
        return ("\n".join(lines) + "\n").encode()


def open_file(path, data):
    """A descriptor of `path` holding `data`. A new file appears complete by
    rename; an existing one (maybe bound over /proc/stat) is written in place."""
    if os.path.exists(path):
        fd = os.open(path, os.O_RDWR)
        os.pwrite(fd, data, 0)
        os.ftruncate(fd, len(data))
        return fd
    temp = f"{path}.{os.getpid()}.tmp"
    fd = os.open(temp, os.O_RDWR | os.O_CREAT | os.O_TRUNC, 0o644)
    os.pwrite(fd, data, 0)
    os.rename(temp, path)
    return fd


def watch_reads(path):
    """An inotify descriptor that becomes readable when a reader of `path`
    reads data from it. The writer itself only writes, so it never reports."""
    libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
    if fd < 0 or libc.inotify_add_watch(fd, os.fsencode(path), IN_ACCESS) < 0:
        err = ctypes.get_errno()
        raise OSError(err, f"inotify on {path}: {os.strerror(err)}")
    return fd


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("file")
    parser.add_argument("loads", nargs="+", type=parse_loads, metavar="LOADS")
    parser.add_argument("--step", type=float, default=0.5, help="seconds per LOADS (default 0.5)")
    parser.add_argument("--step-on-read", action="store_true", help="next LOADS after each read of FILE")
    parser.add_argument("--period", type=float, default=0.01, help="seconds between rewrites (default 0.01)")
    parser.add_argument("--follow-stdin", action="store_true", help="new LOADS from standard input")
    args = parser.parse_args(argv)
    if args.step <= 0 or args.period <= 0:
        parser.error("--step and --period must be positive")
    if any(len(p) != len(args.loads[0]) for p in args.loads):
        parser.error("every LOADS needs the same number of processors")
    # With --step-on-read time never moves the schedule on: it holds one
    # LOADS at a time, and each read puts the next in its place.
    cycle, reads = args.loads, 0
    writer = StatWriter(cycle[:1] if args.step_on_read else cycle, args.step, time.monotonic())

    fd = open_file(args.file, writer.content(time.monotonic()))
    size = os.fstat(fd).st_size
    watch = watch_reads(args.file) if args.step_on_read else None
    control = sys.stdin.fileno() if args.follow_stdin else None
    pending = b""
    print("ready", flush=True)
    deadline = time.monotonic()
    while True:
        now = time.monotonic()
        data = writer.content(now)
        assert len(data) == size, "the file's length changed"
        os.pwrite(fd, data, 0)
        deadline += args.period
        if deadline < now:          # fell behind (the machine was busy): no catching up
            deadline = now + args.period
        wait = max(0.0, deadline - time.monotonic())
        inputs = [f for f in (watch, control) if f is not None]
        if not inputs:
            time.sleep(wait)
            continue
        ready = select.select(inputs, [], [], wait)[0]
        if watch in ready:
            os.read(watch, 4096)    # however many reads were reported: one step
            reads += 1
            writer.replace([cycle[reads % len(cycle)]], time.monotonic())
        if control in ready:
            chunk = os.read(control, 4096)
            if not chunk:
                return 0
            *lines, pending = (pending + chunk).split(b"\n")
            for line in lines:
                if line.strip():
                    writer.replace([parse_loads(w) for w in line.decode().split()], time.monotonic())


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
