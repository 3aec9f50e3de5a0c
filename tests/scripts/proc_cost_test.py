#!/usr/bin/env python3
"""The /proc readers of scripts/proc_cost.py on a made-up /proc tree."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import proc_cost  # noqa: E402

SMAPS_ROLLUP = """\
55faf3130000-7ffc7d1c8000 ---p 00000000 00:00 0                          [rollup]
Rss:                9772 kB
Pss:                3181 kB
Shared_Clean:       5620 kB
Private_Clean:       440 kB
Private_Dirty:      3712 kB
Swap:                  0 kB
"""


def stat_line(pid, name, state, utime, stime):
    # 52 fields as in proc(5); utime and stime are the 14th and 15th.
    fields = [str(pid), f"({name})", state] + ["0"] * 49
    fields[13], fields[14] = str(utime), str(stime)
    fields[3] = "1"    # a parent id that is not a time
    return " ".join(fields) + "\n"


class FakeProc:
    """A /proc tree in a temporary folder, one process at a time."""

    def __init__(self):
        self._dir = tempfile.TemporaryDirectory()
        self.root = self._dir.name

    def close(self):
        self._dir.cleanup()

    def write(self, relative, text):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def process(self, pid, name="quellix.bin", state="S", utime=0, stime=0):
        self.write(f"{pid}/stat", stat_line(pid, name, state, utime, stime))
        self.write(f"{pid}/comm", name + "\n")

    def thread(self, pid, tid, name, run_ns=0, voluntary=0, involuntary=0):
        self.write(f"{pid}/task/{tid}/schedstat", f"{run_ns} 4000 12\n")
        self.write(f"{pid}/task/{tid}/status",
                   f"Name:\t{name}\nState:\tS (sleeping)\nTgid:\t{pid}\n"
                   f"voluntary_ctxt_switches:\t{voluntary}\nnonvoluntary_ctxt_switches:\t{involuntary}\n")

    def end_thread(self, pid, tid):
        for f in ("schedstat", "status"):
            os.remove(os.path.join(self.root, f"{pid}/task/{tid}/{f}"))
        os.rmdir(os.path.join(self.root, f"{pid}/task/{tid}"))


class ProcCostTest(unittest.TestCase):
    def setUp(self):
        self.proc = FakeProc()
        self.addCleanup(self.proc.close)

    def sample(self, pid, at_seconds):
        s = proc_cost.CpuSample.take(pid, self.proc.root)
        s.when_ns = int(at_seconds * 1e9)
        return s

    def test_cpu_ticks_skip_a_command_name_with_blanks_and_parentheses(self):
        # A name split at blanks, or cut at the first ")", shifts every field.
        for name in ("quellix.bin", "a b) S 7 (c", "x)"):
            with self.subTest(name=name):
                self.proc.process(42, name=name, state="S", utime=1234, stime=56)
                self.assertEqual(proc_cost.cpu_ticks(42, self.proc.root), 1290)
                self.assertEqual(proc_cost.state(42, self.proc.root), "S")

    def test_per_mille_of_one_core_from_two_samples(self):
        p = self.proc
        p.process(7, utime=100, stime=50)
        p.thread(7, 7, "quellix.bin", run_ns=2_000_000_000)
        p.thread(7, 8, "QXcbEventQueue", run_ns=500_000_000)
        start = self.sample(7, 10.0)
        # 60 s later: 30 ms more on the first thread, 6 ms on the second,
        # and 3 more clock ticks (10 ms each at 100 a second).
        p.process(7, utime=102, stime=51)
        p.thread(7, 7, "quellix.bin", run_ns=2_030_000_000)
        p.thread(7, 8, "QXcbEventQueue", run_ns=506_000_000)
        end = self.sample(7, 70.0)
        self.assertAlmostEqual(end.wall_seconds_since(start), 60.0)
        self.assertAlmostEqual(end.permille_since(start, hz=100), 0.6)         # 36 ms / 60 s
        self.assertAlmostEqual(end.tick_permille_since(start, hz=100), 0.5)    # 30 ms / 60 s
        self.assertIn("0.60 per mille of one core (utime+stime 3 ticks: 0.50)",
                      proc_cost.cpu_line(start, end, hz=100))
        with self.assertRaises(ValueError):
            start.permille_since(start, hz=100)

    def test_per_mille_falls_back_to_clock_ticks_without_schedstat(self):
        self.proc.process(9, utime=10, stime=0)
        os.makedirs(os.path.join(self.proc.root, "9/task/9"))
        start = self.sample(9, 0.0)
        self.assertIsNone(start.ns)
        self.proc.process(9, utime=16, stime=4)
        end = self.sample(9, 20.0)
        self.assertAlmostEqual(end.permille_since(start, hz=100), 5.0)     # 100 ms / 20 s

    def test_smaps_rollup_sizes_in_kib(self):
        self.proc.write("5/smaps_rollup", SMAPS_ROLLUP)
        sizes = proc_cost.smaps_rollup(5, self.proc.root)
        self.assertEqual(sizes["Private_Dirty"], 3712)
        self.assertEqual(sizes["Rss"], 9772)
        self.assertEqual(sizes["Swap"], 0)
        self.assertEqual(len(sizes), 6)      # the address line is no size

    def test_voluntary_switches_of_each_thread_over_a_window(self):
        p = self.proc
        p.process(3)
        p.thread(3, 3, "quellix.bin", voluntary=500, involuntary=4)
        p.thread(3, 4, "QXcbEventQueue", voluntary=90)
        p.thread(3, 5, "QDBusConnection", voluntary=7)
        before = proc_cost.thread_switches(3, p.root)
        p.thread(3, 3, "quellix.bin", voluntary=620, involuntary=5)
        p.thread(3, 4, "QXcbEventQueue", voluntary=90)
        p.end_thread(3, 5)
        p.thread(3, 6, "sampler", voluntary=40)      # born inside the window
        rows = proc_cost.switches_between(before, proc_cost.thread_switches(3, p.root))
        self.assertEqual(rows, [(3, "quellix.bin", 120, 1), (4, "QXcbEventQueue", 0, 0), (6, "sampler", 40, 0)])

    def test_ended_for_a_zombie_and_a_process_gone(self):
        self.proc.process(11, state="Z")
        self.proc.process(12, state="S")
        self.assertTrue(proc_cost.ended(11, self.proc.root))
        self.assertFalse(proc_cost.ended(12, self.proc.root))
        self.assertTrue(proc_cost.ended(13, self.proc.root))

    def test_entries_under_a_folder_to_a_depth_and_with_skips(self):
        root = self.proc.root
        for path in ("tmp/a/inner", "tmp/scratch/x", "run/q/deep/file", "run/top"):
            self.proc.write(path, "")
        tmp, run = os.path.join(root, "tmp"), os.path.join(root, "run")
        found = proc_cost.entries_under([(tmp, 1), (run, None), (os.path.join(root, "none"), None)],
                                        skip=[os.path.join(tmp, "scratch")])
        self.assertEqual([os.path.relpath(f, root) for f in found],
                         ["run/q", "run/q/deep", "run/q/deep/file", "run/top", "tmp/a"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
