#!/usr/bin/python3
"""Measures the running program as a user runs it: its window hidden, on a
virtual desktop with a tray host (scripts/desktop.sh), for SECONDS seconds
(default 60) after a warm-up. Prints the CPU time it used (per mille of one
core), the context switches of each of its threads, and its memory at the end.

  scripts/measure.py [-m MODE] [-p PROCESSORS] [-d DISPLAY] [--peer xosview|conky|gkrellm|all]
                     [--shown] [--sni] [--code-pages] [--table] [BINARY] [SECONDS]

MODE says what the program reads as /proc/stat:
  real      the machine's own (default)
  steady    PROCESSORS processors (default 2) at constant loads: after the
            first tick the tray icon never changes
  changing  PROCESSORS processors whose loads swap after every read of the
            file, that is every tick (500 ms): the icon changes every tick
In the last two a writer (tests/e2e/stat_writer.py) keeps a file advancing
that is bound over /proc/stat in a private mount namespace; its own CPU time
is not counted.

--peer xosview runs xosview (apt-get install xosview) on the same desktop in
the same window of time: one graph per processor, 2 samples a second, no other
meters; in steady and changing modes on a stand-in /proc/stat of its own that
follows the same loads. Both figures are printed, and their ratio.
--peer conky runs conky (conky-std) the same way: update_interval 0.5, a bar
and a graph per processor in a window of its own, nothing else. --peer
gkrellm runs gkrellm with update_HZ 2 and a configuration of its own (in a
scratch HOME) that switches off what it lets a configuration file switch off:
host name, clock, processes, memory and swap; its CPU charts, one per
processor and a composite, stay, and so do its disk and network panels.
--peer all runs the three at once, each with its own stand-in file.

--floor PATH runs PATH (build/bench/tick_floor: a plain loop that reads
/proc/stat at the same 500 ms deadlines, nothing else) beside them on a
stand-in file of its own: what merely waking and reading twice a second
costs on this machine in the same window of time. --qt-floor PATH
(build/bench/tick_floor_qt) runs the same loop on a thread of a toolkit
application that shows nothing: what a program built like this one costs
before it does anything of its own. --table runs both when they were built.

--beside PATH runs a second build of the program (a copy, in a folder of its
own) in the same window of time, on a stand-in file of its own in steady and
changing modes, and prints both figures and their difference: an A/B of two
builds that the load of the rest of the machine touches alike. With --shown
both windows are shown, each by a double click on its own tray icon.

--shown shows the program's window before the measurement (a double click on
its tray icon) and checks that it is on the screen.

--sni gives the program a session bus of its own with a StatusNotifierItem
host on it (scripts/sni_host.py; needs dbus-daemon, python3-dbus,
python3-gi), so that its tray icon travels over D-Bus instead of into the
XEmbed tray; the run fails unless the program registered with the host.

--code-pages runs the program once more, under callgrind, and prints how many
distinct 4 KiB code pages the thread that ticks ran per tick: callgrind dumps
the counts of the thread that enters the function TICK (--tick-function, a
callgrind pattern; default *SamplingTick*) each time it enters it, so one
dump holds one whole tick period of that thread, its wait and its icon upload
included. Threads are numbered in the order they were started, 1 the main
thread; the thread with the most dumps is the tick's, whether the main thread
or one of its own, and its figure is printed last, on a line of its own. The
first --skip-ticks dumps (start-up) are left out.

--table measures the four cases of the running-cost table (docs/performance.md) one after the other,
each beside xosview (so it needs xosview; with --peer all beside the three
peers, a column each), and prints one markdown row per
case: steady, changing, shown + changing (the window shown, loads changing)
and SNI steady (steady loads, the icon over D-Bus as with --sni). -m,
--shown and --sni are then ignored; SECONDS is the length of each.
"""
import argparse
import glob
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True     # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import proc_cost  # noqa: E402
import stand_in_stat  # noqa: E402

ROOT = stand_in_stat.ROOT
PYTHON = stand_in_stat.PYTHON
# The running-cost table's cases: name, /proc/stat mode, window shown, StatusNotifierItem
# host, target (per mille of one core, and the private dirty memory's).
CASES = (
    ("steady", "steady", False, False, "≤ 0.5 ‰, ≤ 8 MiB"),
    ("changing", "changing", False, False, "≤ 1.2 ‰ and below xosview, ≤ 8 MiB"),
    ("shown + changing", "changing", True, False, "≤ 2.0 ‰, ≤ 8 MiB"),
    ("SNI steady", "steady", False, True, "≤ 0.5 ‰, ≤ 8 MiB"),
)
STEADY_ROWS = (3, 10, 7, 12)      # of 14: the middle of a bar step, so that no bar wavers
# In the bottom-right corner, clear of the tray panel (top left) and of the window (centred).
# A fair peer: it wakes twice a second as the program does (samplesPerSec 2, the CPU meters updated on
# every sample: cpuPriority 1) and shows one graph per processor and nothing else: every meter with an
# option of its own switched off by it, those without one by their resource.
XOSVIEW = ["xosview", "-geometry", "-0-0", "+cpus", "-load", "-mem", "-swap", "-page", "-net", "-disk", "-int", "-irqrate",
           "-battery", "-gfx", "-wireless", "-lmstemp", "-coretemp", "-acpitemp", "-bsdsensor",
           "-xrm", "xosview*samplesPerSec: 2", "-xrm", "xosview*cpuPriority: 1", "-xrm", "xosview*cpuGraph: True",
           *(f for r in ("RAID", "NFSDStats", "NFSStats", *(f"serial{i}" for i in range(10)))
             for f in ("-xrm", f"xosview*{r}: False"))]


def conky_argv(scratch, processors):
    """conky waking twice a second, a bar and a graph per processor."""
    text = "".join(f"${{cpubar cpu{i + 1} 6,100}}\n${{cpugraph cpu{i + 1} 20,100}}\n" for i in range(processors))
    path = os.path.join(scratch, "conky.conf")
    with open(path, "w") as f:
        f.write("conky.config = {\n"
                "    out_to_x = true, out_to_console = false, own_window = true, own_window_type = 'normal',\n"
                "    alignment = 'bottom_left', gap_x = 10, gap_y = 10, update_interval = 0.5,\n"
                "    double_buffer = true, use_xft = false, background = false, cpu_avg_samples = 1,\n"
                "}\n"
                f"conky.text = [[\n{text}]]\n")
    return ["conky", "-c", path], None


GKRELLM_CONFIG = """update_HZ 2
enable_hostname 0
enable_sysname 0
proc enable 0 0
clock_cal enable 0
clock_cal clock_options 0
mem mem_meter 0
mem swap_meter 0
mem swap_chart 0
uptime enable 0
"""


def gkrellm_argv(scratch, processors):
    """gkrellm updating twice a second, in a HOME of its own holding its configuration."""
    home = os.path.join(scratch, "gkrellm-home")
    os.makedirs(os.path.join(home, ".gkrellm2"), exist_ok=True)
    with open(os.path.join(home, ".gkrellm2", "user-config"), "w") as f:
        f.write(GKRELLM_CONFIG)
    return ["gkrellm", "-g", "-0+0"], dict(os.environ, HOME=home)


# Each peer: its command line (and environment, None for ours) for a scratch folder and a processor count.
PEERS = {
    "xosview": lambda scratch, processors: (XOSVIEW, None),
    "conky": conky_argv,
    "gkrellm": gkrellm_argv,
}


def peers_of(choice):
    return [] if choice is None else list(PEERS) if choice == "all" else [choice]


def loads(kind, processors):
    """Loads per processor, comma separated. steady: 3, 10, 7, 12 rows of
    14, repeating. even/odd: 20 % and 80 % alternating across the
    processors, and the other way round: every bar moves 8 rows each tick."""
    if kind == "steady":
        values = [STEADY_ROWS[i % 4] / 14 for i in range(processors)]
    else:
        first = 0.2 if kind == "even" else 0.8
        values = [first if i % 2 == 0 else 1.0 - first for i in range(processors)]
    return ",".join(f"{v:.6g}" for v in values)


def phases(mode, processors):
    if mode == "steady":
        return [loads("steady", processors)]
    return [loads("even", processors), loads("odd", processors)]


class Subject:
    """One measured program, with its stand-in /proc/stat in steady and changing modes."""

    def __init__(self, name, argv, mode, processors, display, scratch, wrap=(), env=None, comm=None):
        self.name = name
        self.comm = comm or name
        self.writer = None
        env = dict(os.environ if env is None else env, DISPLAY=display)
        command = [*wrap, *argv]
        if mode != "real":
            stat = os.path.join(scratch, f"{name}.stat")
            self.writer = stand_in_stat.start_writer(stat, phases(mode, processors))
            command = stand_in_stat.command(stat, command)
        self.log_path = os.path.join(scratch, f"{name}.log")
        cwd = os.path.dirname(argv[0]) if comm else scratch    # a copy of the program: its settings beside it
        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen(command, env=env, cwd=cwd, stdout=log, stderr=subprocess.STDOUT)
        self.pid = self.process.pid

    def check(self, comm):
        if proc_cost.ended(self.pid) or proc_cost.comm(self.pid) != comm[:15]:
            with open(self.log_path) as f:
                tail = f.read()[-2000:]
            stand_in_stat.fail(f"{self.name} (process {self.pid}) is not running as {comm}:\n{tail}")

    def stop(self):
        stand_in_stat.stop(self.process)
        stand_in_stat.stop(self.writer)


class StatusNotifierHost:
    """A session bus of its own with a StatusNotifierItem watcher and host
    on it (scripts/sni_host.py), for the program only."""

    def __init__(self, scratch):
        self.stats = os.path.join(scratch, "sni-host.json")
        self.host = None
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = self.bus.stdout.readline().strip()
        if not address:
            self.stop()
            stand_in_stat.fail("dbus-daemon gave no bus address")
        self.env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
        with open(os.path.join(scratch, "sni-host.log"), "w") as log:
            self.host = subprocess.Popen([PYTHON, os.path.join(ROOT, "scripts", "sni_host.py"), "--stats", self.stats],
                                         env=self.env, stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.stats):
            if self.host.poll() is not None or time.monotonic() > deadline:
                self.stop()
                stand_in_stat.fail("the StatusNotifierItem host did not start (python3-dbus, python3-gi?)")
            time.sleep(0.05)

    def registrations(self):
        """Stops the host (it writes its counts as it ends) and returns how
        many items registered with it."""
        self.host.send_signal(signal.SIGTERM)
        self.host.wait(timeout=10)
        with open(self.stats) as f:
            return json.load(f)["registrations"]

    def stop(self):
        for child in (self.host, self.bus):
            stand_in_stat.stop(child)
        self.bus.stdout.close()


def windows_of(display, cls, panel_only):
    """[(id, x, y, width, height)] of the windows of class `cls`: inside the
    tray panel, or anywhere on the screen."""
    env = dict(os.environ, DISPLAY=display)
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True).stdout
    if panel_only:
        panel = next((line.split()[0] for line in tree.splitlines() if '"panel"' in line), None)
        if panel is None:
            return []
        tree = subprocess.run(["xwininfo", "-tree", "-id", panel], env=env, capture_output=True, text=True).stdout
    found = []
    # "0x400006 "Quellix": ("quellix.bin" "Quellix")  22x22+0+0  +1+1"
    pattern = re.compile(r'^\s*(0x[0-9a-f]+) .*\("' + re.escape(cls) + r'" .*\s(\d+)x(\d+)[+-]\d+[+-]\d+\s+\+(-?\d+)\+(-?\d+)')
    for line in tree.splitlines():
        m = pattern.match(line)
        if m:
            w, h, x, y = (int(v) for v in m.groups()[1:])
            found.append((m.group(1), x, y, w, h))
    return found


def viewable(display, window):
    info = subprocess.run(["xwininfo", "-id", window], env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True).stdout
    return "IsViewable" in info


def window_pid(display, window):
    """The _NET_WM_PID of a window, None without one."""
    prop = subprocess.run(["xprop", "-id", window, "_NET_WM_PID"], env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True).stdout
    m = re.search(r"= (\d+)", prop)
    return int(m.group(1)) if m else None


def show_window(display, cls="quellix.bin", pid=None):
    """Double-clicks the program's tray icon (that of process `pid` when
    given) and waits until a window of its own outside the tray is viewable."""
    icons = windows_of(display, cls, panel_only=True)
    client = None
    if pid is not None:
        # A tray icon carries no _NET_WM_PID: it goes by the X client that made
        # it, the bits of its id above the server's resource mask (0x1fffff on Xvfb).
        client = next((int(w[0], 16) >> 21 for w in windows_of(display, cls, panel_only=False)
                       if window_pid(display, w[0]) == pid), None)
        icons = [i for i in icons if int(i[0], 16) >> 21 == client]
    if not icons:
        stand_in_stat.fail(f"no tray icon of class {cls} in the panel on {display}")
    _, x, y, w, h = icons[0]
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "--repeat", "2",
                    "--delay", "100", "1"], env=dict(os.environ, DISPLAY=display), check=True)
    icon_ids = {i[0] for i in icons}
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if any(viewable(display, win[0]) for win in windows_of(display, cls, panel_only=False)
               if win[0] not in icon_ids and win[3] > 100 and (client is None or int(win[0], 16) >> 21 == client)):
            time.sleep(1)     # the window's first paint done
            return
        time.sleep(0.2)
    stand_in_stat.fail("the window did not show after a double click on the tray icon")


def report(name, start, end, switches0, switches1, memory):
    print(f"{name}: {proc_cost.cpu_line(start, end)}")
    wall = end.wall_seconds_since(start)
    rows = proc_cost.switches_between(switches0, switches1)
    print(f"  context switches over the window, voluntary/involuntary (voluntary per second) by thread:")
    for tid, thread, voluntary, involuntary in rows:
        print(f"    {tid} {thread}: {voluntary}/{involuntary} ({voluntary / wall:.2f}/s)")
    print("  memory: " + ", ".join(f"{k} {proc_cost.mib(memory[k]):.2f} MiB"
                                   for k in ("Rss", "Pss", "Private_Dirty", "Private_Clean") if k in memory))


def measure(args, scratch, mode, shown, sni, peer, floor=None, qt_floor=None):
    """One run beside the peer and the floors (if any) in the same window of
    time. Prints the report and returns (ours, peer or None, floor or None,
    Qt floor or None: per mille of one core, our Private_Dirty in KiB)."""
    host = StatusNotifierHost(scratch) if sni else None
    subjects = []
    try:
        subjects.append(Subject("quellix.bin", [os.path.join(scratch, "quellix.bin")], mode, args.processors,
                                args.display, scratch, env=host.env if host else None))
        if getattr(args, "beside", None):
            subjects.append(Subject("beside", [os.path.join(scratch, "beside", "quellix.bin")], mode, args.processors,
                                    args.display, scratch, env=host.env if host else None, comm="quellix.bin"))
        for name in peers_of(peer):
            argv, env = PEERS[name](scratch, args.processors)
            subjects.append(Subject(name, argv, mode, args.processors, args.display, scratch, env=env))
        if floor:
            subjects.append(Subject("tick_floor", [floor], mode, args.processors, args.display, scratch))
        if qt_floor:
            subjects.append(Subject("tick_floor_qt", [qt_floor], mode, args.processors, args.display, scratch))
        time.sleep(args.warmup)   # start-up done, window hidden
        for s in subjects:
            s.check(s.comm)
        if shown:
            programs = [s for s in subjects if s.comm == "quellix.bin"]
            for s in programs:
                show_window(args.display, pid=s.pid if len(programs) > 1 else None)
        starts = [(proc_cost.CpuSample.take(s.pid), proc_cost.thread_switches(s.pid)) for s in subjects]
        time.sleep(args.seconds)
        ends = [(proc_cost.CpuSample.take(s.pid), proc_cost.thread_switches(s.pid)) for s in subjects]
        memories = [proc_cost.smaps_rollup(s.pid) for s in subjects]
    finally:
        for s in subjects:
            s.stop()
        registered = host.registrations() if host else None
        if host:
            host.stop()
    print(f"== mode {mode}{'' if mode == 'real' else f', {args.processors} processors'}, "
          f"window {'shown' if shown else 'hidden'}, {'StatusNotifierItem host' if sni else 'XEmbed tray'}, "
          f"display {args.display}, {args.seconds} s after {args.warmup} s")
    if sni and not registered:
        stand_in_stat.fail("the program did not register with the StatusNotifierItem host")
    for s, (c0, w0), (c1, w1), m in zip(subjects, starts, ends, memories):
        report(s.name, c0, c1, w0, w1, m)
    permilles = {s.name: e[0].permille_since(b[0]) for s, b, e in zip(subjects, starts, ends)}
    ours = permilles["quellix.bin"]
    for name in peers_of(peer):
        theirs = permilles[name]
        ratio = f"{ours / theirs:.2f}" if theirs > 0 else "- (the peer used no time)"
        print(f"ratio quellix.bin / {name}: {ratio} ({ours:.2f} / {theirs:.2f} per mille)")
    if "beside" in permilles:
        other = permilles["beside"]
        print(f"beside: quellix.bin {ours:.3f}, beside {other:.3f} per mille, difference {other - ours:+.3f}")
    return (ours, {name: permilles[name] for name in peers_of(peer)}, permilles.get("tick_floor"),
            permilles.get("tick_floor_qt"), memories[0].get("Private_Dirty"))


def table_header(peers):
    columns = "".join(f" {name} ‰ | ratio |" for name in peers)
    return (f"| case | Quellix ‰ |{columns} plain loop ‰ | Qt loop ‰ | private dirty MiB | target |\n"
            + "|---" * (6 + 2 * len(peers)) + "|")


def table_row(case, ours, peers, floor, qt_floor, dirty_kib, target):
    """One markdown row: per mille to two places, for each peer its per mille
    and the ratio ours / peer ("-" when the peer used no time), each floor's
    per mille ("-" without it), MiB to one place ("-" when unknown)."""
    def permille(value):
        return "-" if value is None else f"{value:.2f}"
    columns = "".join(f" {permille(v)} | {f'{ours / v:.2f}' if v else '-'} |" for v in peers.values())
    dirty = "-" if dirty_kib is None else f"{proc_cost.mib(dirty_kib):.1f}"
    return (f"| {case} | {ours:.2f} |{columns} {permille(floor)} | {permille(qt_floor)} "
            f"| {dirty} | {target} |")


def table(args, scratch):
    rows = []
    choice = "all" if args.peer == "all" else "xosview"
    for case, mode, shown, sni, target in CASES:
        ours, peers, floor, qt_floor, dirty = measure(args, scratch, mode, shown, sni, choice, args.floor,
                                                      args.qt_floor)
        rows.append(table_row(case, ours, peers, floor, qt_floor, dirty, target))
    print(f"== the table: {args.processors} processors, Xvfb + trayer, {args.seconds:g} s after {args.warmup:g} s "
          f"each, {time.strftime('%Y-%m-%d')}")
    print(table_header(peers_of(choice)))
    for row in rows:
        print(row)


def code_pages_of_dump(path, page_size=4096):
    """(distinct code pages, instructions) in one callgrind dump written with
    --dump-instr=yes --compress-pos=no --compress-strings=no. Every cost line
    starts with the address of an instruction that ran (relative to its
    object, named by the last "ob=" line), then the other positions the
    "positions:" line names (a source line), then its count. The line after a
    "calls=" line holds the call's inclusive cost: its address counts, its
    cost does not."""
    pages = set()
    instructions = 0
    positions = 1
    obj = ""
    after_calls = False
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith("0x"):
                parts = line.split()
                pages.add((obj, int(parts[0], 16) // page_size))
                if not after_calls and len(parts) > positions:
                    instructions += int(parts[positions])
            elif line.startswith("ob="):
                obj = line[3:].strip()
            elif line.startswith("positions:"):
                positions = len(line.split()) - 1
            after_calls = line.startswith("calls=")
    return len(pages), instructions


def dumps_by_thread(prefix):
    """{thread number: [dump files in order]} from callgrind's files
    PREFIX.N-TT (dump N, thread TT); the final dump at exit is left out."""
    threads = {}
    for path in glob.glob(glob.escape(prefix) + ".*-*"):
        number, _, thread = path[len(prefix) + 1:].partition("-")
        if number.isdigit() and thread.isdigit():
            threads.setdefault(int(thread), []).append((int(number), path))
    return {t: [p for _, p in sorted(files)] for t, files in threads.items()}


def tick_thread(threads):
    """The thread that ran the tick: the one with the most dumps (each dump
    is an entry into the tick function), the lower number on a tie; None
    without dumps."""
    if not threads:
        return None
    return min(threads, key=lambda t: (-len(threads[t]), t))


def thread_label(thread):
    return f"thread {thread} ({'the main thread' if thread == 1 else 'not the main thread'})"


def code_pages(args, scratch):
    prefix = os.path.join(scratch, "callgrind.out")
    wrap = ["valgrind", "--tool=callgrind", "--dump-instr=yes", "--compress-pos=no", "--compress-strings=no",
            "--separate-threads=yes", f"--dump-before={args.tick_function}", f"--callgrind-out-file={prefix}"]
    subject = Subject("quellix.bin", [os.path.join(scratch, "quellix.bin")], args.mode, args.processors,
                      args.display, scratch, wrap=wrap)
    try:
        time.sleep(args.warmup + args.code_pages_seconds)
    finally:
        subject.stop()
    print(f"== code pages per tick under callgrind (mode {args.mode}, {args.code_pages_seconds} s, "
          f"a dump on each entry into {args.tick_function}, the first {args.skip_ticks} left out)")
    threads = dumps_by_thread(prefix)
    if not threads:
        print(f"  no dumps: is {args.tick_function} a function of the program? The end of valgrind's output:")
        with open(subject.log_path) as f:
            print("    " + "\n    ".join(f.read().splitlines()[-5:]))
        return
    figures = {}
    for thread, files in sorted(threads.items()):
        counts = [code_pages_of_dump(p) for p in files[args.skip_ticks:]]
        counts = [c for c in counts if c[1] > 0]
        if not counts:
            continue
        pages = [c[0] for c in counts]
        ins = [c[1] for c in counts]
        figures[thread] = statistics.median(pages)
        print(f"  {thread_label(thread)}: {figures[thread]:.0f} code pages per tick (min {min(pages)}, "
              f"max {max(pages)}), {statistics.median(ins):.0f} instructions per tick, over {len(counts)} ticks")
    ticker = tick_thread(threads)
    if ticker in figures:
        print(f"code pages per tick of the tick's thread, {thread_label(ticker)}: {figures[ticker]:.0f}")
    else:
        print(f"code pages per tick of the tick's thread: - (fewer than {args.skip_ticks + 1} ticks in "
              f"{args.code_pages_seconds} s: raise --code-pages-seconds)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog=__doc__.split("\n\n", 1)[1])
    parser.add_argument("-m", "--mode", choices=("real", "steady", "changing"), default="real")
    parser.add_argument("-p", "--processors", type=int, default=2)
    parser.add_argument("-d", "--display", default=":78")
    parser.add_argument("--peer", choices=(*PEERS, "all"))
    parser.add_argument("--floor", metavar="PATH", help="a plain loop run beside (build/bench/tick_floor)")
    parser.add_argument("--qt-floor", metavar="PATH",
                        help="the plain loop in a bare toolkit application, run beside (build/bench/tick_floor_qt)")
    parser.add_argument("--beside", metavar="PATH",
                        help="a second build of the program, run in the same window of time (A/B)")
    parser.add_argument("--warmup", type=float, default=10.0, help="seconds before the window (default 10)")
    parser.add_argument("--shown", action="store_true", help="measure with the window shown")
    parser.add_argument("--sni", action="store_true", help="the tray icon over D-Bus, to a host of the script's own")
    parser.add_argument("--table", action="store_true", help="the four cases of the running-cost table (docs/performance.md) beside xosview, as markdown")
    parser.add_argument("--code-pages", action="store_true", help="then count code pages per tick with callgrind")
    parser.add_argument("--code-pages-seconds", type=float, default=20.0,
                        help="length of the callgrind run after the warm-up (default 20)")
    parser.add_argument("--tick-function", default="*SamplingTick*")
    parser.add_argument("--skip-ticks", type=int, default=4)
    parser.add_argument("binary", nargs="?", default=os.path.join(ROOT, "build", "quellix.bin"))
    parser.add_argument("seconds", nargs="?", type=float, default=60.0)
    args = parser.parse_args()
    if args.processors < 1:
        parser.error("PROCESSORS must be a positive number")
    if args.seconds <= 0:
        parser.error("SECONDS must be positive")
    for path in (args.binary, args.beside):
        if path is not None and not os.access(path, os.X_OK):
            parser.error(f"not an executable: {path}")
    for option, built in (("floor", "tick_floor"), ("qt_floor", "tick_floor_qt")):
        path = getattr(args, option)
        built = os.path.join(ROOT, "build", "bench", built)
        if args.table and path is None and os.access(built, os.X_OK):
            path = built
        if path is not None and not os.access(path, os.X_OK):
            parser.error(f"not an executable: {path}")
        if path is not None:
            path = os.path.abspath(path)   # it runs in the scratch folder
        setattr(args, option, path)
    for tool, wanted in (*((p, p in peers_of(args.peer)) for p in PEERS), ("xosview", args.table),
                         ("valgrind", args.code_pages),
                         ("dbus-daemon", args.sni or args.table)):
        if wanted and shutil.which(tool) is None:
            parser.error(f"{tool} is not installed (apt-get install {tool})")

    desktop = os.path.join(ROOT, "scripts", "desktop.sh")
    subprocess.run([desktop, "start", args.display], check=True, stdout=subprocess.DEVNULL)
    scratch = tempfile.mkdtemp(prefix="quellix-measure-")
    try:
        # A copy, so that a settings file written beside it lands in the scratch folder.
        shutil.copy2(args.binary, os.path.join(scratch, "quellix.bin"))
        if args.beside:
            os.mkdir(os.path.join(scratch, "beside"))
            shutil.copy2(args.beside, os.path.join(scratch, "beside", "quellix.bin"))
        if args.table:
            table(args, scratch)
        else:
            measure(args, scratch, args.mode, args.shown, args.sni, args.peer, args.floor, args.qt_floor)
        if args.code_pages:
            code_pages(args, scratch)
    finally:
        subprocess.run([desktop, "stop", args.display], check=False)
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
