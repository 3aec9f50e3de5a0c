#!/usr/bin/python3
"""Soak test of a tray program under both tray protocols that Qt speaks. Runs
PROGRAM with the ARGUMENTs for SECONDS seconds (default 60) after a warm-up,
once per protocol, and reports per run:
  - its CPU time, per mille of one core (scripts/proc_cost.py), and that of
    the processes serving it (X server, tray host, message bus, and the writer
    of the stand-in /proc/stat with --loads);
  - the voluntary context switches of each of its threads;
  - Rss and Private_Dirty from /proc/PID/smaps_rollup every 10 s, and the
    growth from the first sample to the last;
  - its open file descriptors at the start and near the end;
  - entries that appeared in /tmp (top level only), in $XDG_RUNTIME_DIR and
    in $HOME/.cache (the compiler cache left out): once near the end while
    the program still runs, and again after it has exited. /tmp is shared
    with every other process on the machine, so its list may name files that
    are not the program's; --trace tells them apart.
Protocols:
  xembed         Xvfb and trayer (scripts/desktop.sh) on the first display
                 (default :97), and a private session bus with no tray
                 watcher on it.
  sni            Xvfb on the second display (default :98) with no XEmbed host,
                 and a private session bus with scripts/sni_host.py as watcher
                 and host.
  sni-indicator  as sni, with com.canonical.indicator.application also owned
                 on the bus (Qt then writes icons to files).
The program gets the private bus and, when XDG_RUNTIME_DIR is not set, a
private runtime directory. It runs from a copy in a scratch directory, so a
configuration file written beside the executable lands there. At the end it is
sent SIGTERM (SIGKILL after 10 s).

  scripts/tray_soak.py [options] PROGRAM [SECONDS [ARGUMENT...]]

The last line of each run is a summary: "SUMMARY program protocol seconds load
cpu-permille rss-start rss-growth dirty-start dirty-growth new-files
left-after-exit new-icon-signals pixmap-fetches".
"""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True     # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import proc_cost  # noqa: E402
import stand_in_stat  # noqa: E402

ROOT = stand_in_stat.ROOT
PYTHON = stand_in_stat.PYTHON     # carries python3-dbus and python3-gi
SAMPLE_EVERY = 10                 # seconds between memory samples
TRACED_CALLS = ("open,openat,creat,mkdir,mkdirat,rename,renameat,renameat2,link,linkat,symlink,symlinkat,"
                "unlink,unlinkat,rmdir")


def wait_for(condition, timeout=10.0, step=0.1):
    deadline = time.monotonic() + timeout
    while True:
        if condition():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(step)


def load_average():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def list_new(before, after, limit=10):
    """The lines naming up to `limit` entries of `after` not in `before`."""
    new = sorted(set(after) - set(before))
    if not new:
        return ["    none"]
    lines = [f"    {p}" for p in new[:limit]]
    if len(new) > limit:
        lines.append(f"    ... and {len(new) - limit} more")
    return lines


QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')


def trace_report(lines, limit=10):
    """From strace lines (file calls only) the paths the program made (opened
    for creation, made as a folder, linked, renamed to) and those it removed
    (unlinked, renamed away): the report's lines."""
    created, removed = set(), set()
    for line in lines:
        if " = -1 " in line:
            continue      # a call that failed changed nothing
        call = line.split("(", 1)[0]
        paths = QUOTED.findall(line)
        if not paths:
            continue
        if call in ("open", "openat") and "O_CREAT" in line or call == "creat" or call in ("mkdir", "mkdirat"):
            created.add(paths[0])
        elif call in ("rename", "renameat", "renameat2") and len(paths) >= 2:
            removed.add(paths[0])
            created.add(paths[1])
        elif call in ("link", "linkat", "symlink", "symlinkat") and len(paths) >= 2:
            # linkat also names an unnamed O_TMPFILE file: the second path is the new name.
            created.add(paths[1])
        elif call in ("unlink", "unlinkat", "rmdir"):
            removed.add(paths[0])
    # A path made again after it was renamed away stays made.
    kept = sorted(created - removed)
    out = [f"  traced: {len(created)} paths made by the program, {len(kept)} of them not removed by it; "
           f"{len(removed)} paths removed"]
    out += [f"    not removed: {p}" for p in kept[:limit]]
    if len(kept) > limit:
        out.append(f"    ... and {len(kept) - limit} more")
    return out


BUS_CONF = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={path}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class Run:
    """One protocol's run: its helpers, started and stopped in order."""

    def __init__(self, args, protocol, root):
        self.args = args
        self.protocol = protocol
        self.dir = os.path.join(root, protocol)
        os.makedirs(os.path.join(self.dir, "bin"))
        self.root = root
        self.helpers = []            # (name, Popen), stopped in reverse order
        self.desktop_state = None
        self.runtime = os.environ.get("XDG_RUNTIME_DIR") or os.path.join(self.dir, "runtime")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)

    def log(self, name):
        return open(os.path.join(self.dir, f"{name}.log"), "w")

    def helper(self, name, argv, **kwargs):
        with self.log(name) as log:
            p = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, **kwargs)
        self.helpers.append((name, p))
        return p

    def fail(self, what, log_name):
        with open(os.path.join(self.dir, f"{log_name}.log")) as f:
            raise RuntimeError(f"{what}:\n{f.read()[-2000:]}")

    def start_bus(self):
        path = os.path.join(self.dir, "bus")
        conf = os.path.join(self.dir, "bus.conf")
        with open(conf, "w") as f:
            f.write(BUS_CONF.format(path=path))
        self.helper("bus", ["dbus-daemon", f"--config-file={conf}", "--nofork", "--nopidfile"])
        if not wait_for(lambda: os.path.exists(path)):
            self.fail("the message bus did not start", "bus")
        self.bus_address = f"unix:path={path}"

    def start_xembed_desktop(self, display):
        self.desktop_state = os.path.join(self.dir, "desktop")
        env = dict(os.environ, QUELLIX_DESKTOP_STATE=self.desktop_state)
        subprocess.run([os.path.join(ROOT, "scripts", "desktop.sh"), "start", display], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        for name in ("xvfb", "trayer"):
            with open(os.path.join(self.desktop_state, f"{name}.pid")) as f:
                self.peers[name] = int(f.read())

    def stop_xembed_desktop(self, display):
        if self.desktop_state:
            env = dict(os.environ, QUELLIX_DESKTOP_STATE=self.desktop_state)
            subprocess.run([os.path.join(ROOT, "scripts", "desktop.sh"), "stop", display], env=env, check=False)
            self.desktop_state = None

    def start_xvfb(self, display):
        if os.path.exists(f"/tmp/.X{display[1:]}-lock"):
            raise RuntimeError(f"display {display} is taken (/tmp/.X{display[1:]}-lock exists)")
        p = self.helper("xvfb", ["Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"])
        self.peers["xvfb"] = p.pid
        ok = wait_for(lambda: subprocess.run(["xdpyinfo"], env=dict(os.environ, DISPLAY=display),
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0)
        if not ok:
            self.fail(f"Xvfb did not start on {display}", "xvfb")

    def start_host(self):
        self.host_json = os.path.join(self.dir, "host.json")
        argv = [PYTHON, os.path.join(ROOT, "scripts", "sni_host.py"), "--stats", self.host_json]
        if self.protocol == "sni-indicator":
            argv.append("--indicator")
        self.host = self.helper("host", argv, env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus_address))
        self.peers["host"] = self.host.pid
        if not wait_for(lambda: os.path.exists(self.host_json) and os.path.getsize(self.host_json) > 0):
            self.fail("the tray host did not start", "host")

    def host_counts(self):
        os.remove(self.host_json)
        self.host.send_signal(signal.SIGUSR1)
        if not wait_for(lambda: os.path.exists(self.host_json) and os.path.getsize(self.host_json) > 0):
            self.fail("the tray host wrote no counts", "host")
        with open(self.host_json) as f:
            return json.load(f)

    def snapshot(self):
        # The compiler cache is left out: builds running beside the soak fill it.
        ccache = os.environ.get("CCACHE_DIR") or os.path.expanduser("~/.cache/ccache")
        return proc_cost.entries_under(
            [("/tmp", 1), (self.runtime, None), (os.path.expanduser("~/.cache"), None)], skip=[self.root, ccache])

    def embedded_windows(self, display, name):
        """The program's windows inside the trayer panel, by class name."""
        env = dict(os.environ, DISPLAY=display)
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True).stdout
        panel = next((line.split()[0] for line in tree.splitlines() if '"panel"' in line), None)
        if panel is None:
            return 0
        inner = subprocess.run(["xwininfo", "-tree", "-id", panel], env=env, capture_output=True, text=True).stdout
        return inner.count(f'("{name}" ')

    def stop_helpers(self):
        for _, p in reversed(self.helpers):
            stand_in_stat.stop(p, timeout=5)
        self.helpers = []

    def run(self):
        args = self.args
        name = os.path.basename(args.program)
        binary = os.path.join(self.dir, "bin", name)
        shutil.copy2(args.program, binary)
        self.peers = {}
        self.start_bus()
        self.peers["bus"] = self.helpers[-1][1].pid
        if self.protocol == "xembed":
            display = args.xembed_display
            self.start_xembed_desktop(display)
        else:
            display = args.sni_display
            self.start_xvfb(display)
            self.start_host()
        try:
            return self.measure(name, binary, display)
        finally:
            self.stop_xembed_desktop(args.xembed_display)
            self.stop_helpers()

    def measure(self, name, binary, display):
        args = self.args
        launch = [binary, *args.arguments]
        if args.loads:
            stat = os.path.join(self.dir, "stat")
            with self.log("stat") as log:
                writer = stand_in_stat.start_writer(stat, args.loads.split(), log)
            self.helpers.append(("stat", writer))
            self.peers["stat"] = writer.pid
            launch = stand_in_stat.command(stat, launch)
        before = self.snapshot()
        strace = os.path.join(self.dir, "strace")
        if args.trace:
            launch = ["strace", "-f", "-ff", "-qq", "--seccomp-bpf", "-o", strace, "-e", f"trace={TRACED_CALLS}",
                      *launch]
        env = dict(os.environ, DISPLAY=display, DBUS_SESSION_BUS_ADDRESS=self.bus_address,
                   XDG_RUNTIME_DIR=self.runtime)
        with self.log("program") as log:
            launched = subprocess.Popen(launch, env=env, stdout=log, stderr=subprocess.STDOUT)
        try:
            return self.soak(name, display, launched, before, strace)
        finally:
            if launched.poll() is None:
                launched.kill()
                launched.wait()

    def program_pid(self, launched):
        if not self.args.trace:
            return launched.pid
        # The traced program is strace's child.
        children = f"/proc/{launched.pid}/task/{launched.pid}/children"
        try:
            with open(children) as f:
                found = f.read().split()
        except OSError:
            found = []
        return int(found[0]) if found else None

    def soak(self, name, display, launched, before, strace):
        args = self.args
        time.sleep(args.warmup)
        pid = self.program_pid(launched)
        if pid is None or proc_cost.ended(pid):
            with open(os.path.join(self.dir, "program.log")) as f:
                raise RuntimeError(f"{name} ended during the warm-up:\n{f.read()[-2000:]}")
        sni = self.protocol != "xembed"
        host_start = self.host_counts() if sni else None
        load0 = load_average()
        cpu0 = proc_cost.CpuSample.take(pid)
        switches0 = proc_cost.thread_switches(pid)
        peers0 = {n: proc_cost.CpuSample.take(p) for n, p in self.peers.items()}
        fds0 = proc_cost.open_files(pid)
        memory = [proc_cost.smaps_rollup(pid)]
        elapsed, early = 0, False
        while elapsed < args.seconds:
            step = min(SAMPLE_EVERY, args.seconds - elapsed)
            time.sleep(step)
            elapsed += step
            if proc_cost.ended(pid):
                early = True
                break
            memory.append(proc_cost.smaps_rollup(pid))
        if not early:
            cpu1 = proc_cost.CpuSample.take(pid)
            switches1 = proc_cost.thread_switches(pid)
            fds1 = proc_cost.open_files(pid)
        peers1 = {n: proc_cost.CpuSample.take(p) for n, p in self.peers.items()}
        load1 = load_average()
        host_end = self.host_counts() if sni else None
        embedded = self.embedded_windows(display, name) if not sni else "-"
        during = self.snapshot()

        # Stop: SIGTERM as at the end of a session, SIGKILL if it lingers.
        if early:
            status = launched.wait()
            how = f"ended by itself within {elapsed} s of the run's start, status {status}"
        else:
            os.kill(pid, signal.SIGTERM)
            if wait_for(lambda: proc_cost.ended(pid)):
                status = launched.wait()
                how = {0: "exited with status 0 on SIGTERM",
                       -signal.SIGTERM: "was killed by SIGTERM (no handler)",
                       143: "was killed by SIGTERM (no handler)"}.get(status,
                                                                       f"ended with status {status} on SIGTERM")
            else:
                os.kill(pid, signal.SIGKILL)
                launched.wait()
                how = "was still running 10 s after SIGTERM and was killed"
        time.sleep(0.5)
        after = self.snapshot()

        out = []
        what = " ".join([name, *args.arguments]) + (f" at loads {args.loads}" if args.loads else "")
        out.append(f"== {what}, {self.protocol} (display {display}, {args.seconds} s after {args.warmup} s "
                   f"warm-up, load average {load0} -> {load1})")
        if early:
            out.append(f"  {name} {how}; the end of its output:")
            with open(os.path.join(self.dir, "program.log")) as f:
                out += [f"    {line}" for line in f.read().splitlines()[-5:]]
        icons_new = icons_fetched = "-"
        if not sni:
            out.append(f"  protocol: XEmbed; windows of {name} embedded in the trayer panel at the end: {embedded}")
        else:
            if host_end["items"]:
                out.append(f"  protocol: D-Bus; item registered with the watcher: {' '.join(host_end['items'])}")
            elif host_start["items"]:
                out.append("  protocol: D-Bus; item registered with the watcher at the start: "
                           f"{' '.join(host_start['items'])}, gone at the end")
            else:
                out.append("  protocol: no item registered with the watcher, so Qt did not use D-Bus")
            icons_new = host_end["new_icon_signals"] - host_start["new_icon_signals"]
            icons_fetched = host_end["pixmap_fetches"] - host_start["pixmap_fetches"]
            changed = host_end["pixmap_changes"] - host_start["pixmap_changes"]
            sizes = host_end["last_pixmap_sizes"]
            sizes = " ".join(map(str, sizes)) if isinstance(sizes, list) else sizes
            out.append(f"  icons over the bus: {icons_new} NewIcon signals, {icons_fetched} IconPixmap fetches, "
                       f"{changed} of them a different picture; sizes offered: {sizes}; "
                       f"fetch errors in the whole run: {host_end['pixmap_fetch_errors']}")
            out.append(f"  IconName: {host_end['distinct_icon_names']} distinct in the whole run, "
                       f"{host_end['icon_names_missing_on_fetch']} named a missing file, "
                       f"last \"{host_end['last_icon_name']}\"")
        peer_text = " ".join(f"{n} {peers1[n].permille_since(peers0[n]):.2f}" for n in self.peers)
        if early:     # its threads are gone, and their times with them
            cpu_pm = "-"
            out.append(f"  cpu: - per mille of one core; serving it: {peer_text}")
        else:
            cpu_pm = f"{cpu1.permille_since(cpu0):.2f}"
            out.append(f"  cpu: {proc_cost.cpu_line(cpu0, cpu1)}; serving it: {peer_text}")
            wall = cpu1.wall_seconds_since(cpu0)
            out.append("  voluntary context switches by thread: " + ", ".join(
                f"{thread} {v} ({v / wall:.2f}/s)"
                for _, thread, v, _ in proc_cost.switches_between(switches0, switches1)))
            out.append(f"  open file descriptors: {len(fds0)} at the start, {len(fds1)} near the end")
            for fd in sorted(set(fds1) - set(fds0))[:10]:
                out.append(f"    new: {fd} -> {fds1[fd]}")

        def mibs(key):
            return " ".join(f"{proc_cost.mib(m[key]):.2f}" for m in memory)

        out.append(f"  memory (MiB) every {SAMPLE_EVERY} s: Rss {mibs('Rss')}; Private_Dirty {mibs('Private_Dirty')}")
        rss_growth = proc_cost.mib(memory[-1]["Rss"] - memory[0]["Rss"])
        dirty_growth = proc_cost.mib(memory[-1]["Private_Dirty"] - memory[0]["Private_Dirty"])
        out.append(f"  memory growth: Rss {rss_growth:+.2f} MiB, Private_Dirty {dirty_growth:+.2f} MiB")
        out.append(f"  new entries in /tmp, the runtime directory ({self.runtime}) and ~/.cache near the end "
                   "of the run:")
        out += list_new(before, during)
        out.append(f"  left after it {how}:")
        out += list_new(before, after)
        if args.trace:
            lines = []
            folder, stem = os.path.split(strace)
            for f in sorted(os.listdir(folder)):
                if f.startswith(stem + "."):
                    with open(os.path.join(folder, f), errors="replace") as log:
                        lines += log.read().splitlines()
            out += trace_report(lines)
        new_during = len(set(during) - set(before))
        new_after = len(set(after) - set(before))
        out.append(f"SUMMARY {name} {self.protocol} {args.seconds} {load0}/{load1} {cpu_pm} "
                   f"{proc_cost.mib(memory[0]['Rss']):.2f} {rss_growth:+.2f} "
                   f"{proc_cost.mib(memory[0]['Private_Dirty']):.2f} {dirty_growth:+.2f} "
                   f"{new_during} {new_after} {icons_new} {icons_fetched}")
        return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog=__doc__.split("\n\n", 1)[1])
    parser.add_argument("--protocols", default="xembed,sni,sni-indicator",
                        help="comma-separated subset of xembed,sni,sni-indicator")
    parser.add_argument("--warmup", type=float, default=3.0,
                        help="seconds between start and the first sample (default 3)")
    parser.add_argument("--trace", action="store_true",
                        help="run the program under strace (file calls only) and list the files it created and "
                             "removed; the CPU figures of such a run include the tracing cost")
    parser.add_argument("--loads", help='"L1 L2...": show the program a stand-in /proc/stat whose processors run '
                        'at L1 on its first read, L2 on the next, and so on round (each L like "0.1,0.9": one load '
                        "per processor, 0..1); alternating loads make every tick change the icon")
    parser.add_argument("--keep", action="store_true", help="keep the scratch directory and print its path")
    parser.add_argument("--xembed-display", default=":97")
    parser.add_argument("--sni-display", default=":98")
    parser.add_argument("program")
    parser.add_argument("seconds", nargs="?", type=int, default=60)
    parser.add_argument("arguments", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    args.program = os.path.realpath(args.program)
    if not os.access(args.program, os.X_OK) or os.path.isdir(args.program):
        parser.error(f"not an executable: {args.program}")
    if args.seconds <= 0:
        parser.error("SECONDS must be a positive whole number")
    protocols = args.protocols.split(",")
    for p in protocols:
        if p not in ("xembed", "sni", "sni-indicator"):
            parser.error(f"unknown protocol {p}")

    root = tempfile.mkdtemp(prefix="tray-soak.", dir=os.environ.get("TMPDIR", "/tmp"))
    try:
        for protocol in protocols:
            for line in Run(args, protocol, root).run():
                print(line, flush=True)
    except RuntimeError as e:
        stand_in_stat.fail(str(e))
    finally:
        if args.keep:
            print(f"scratch directory kept: {root}")
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
