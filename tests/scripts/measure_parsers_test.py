#!/usr/bin/env python3
"""The readers of tool output in the measurement scripts: callgrind dumps
(code pages per tick) and strace logs (files left behind)."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import measure  # noqa: E402
import tray_soak  # noqa: E402

# Two objects whose code lies at the same offsets: pages are told apart by
# object. The line after "calls=" is the call's inclusive cost (1000).
DUMP = """\
# callgrind format
version: 1
positions: instr line
events: Ir
summary: 1234

ob=/usr/lib/x86_64-linux-gnu/libc.so.6
fl=./io/poll.c
fn=poll
0x1f000 29 3
0x1fffe 30 2
0x20000 31 4
cob=/tmp/quellix.bin
cfn=tick
calls=1 0x1f010 5
0x20004 32 1000

ob=/tmp/quellix.bin
fl=tick.cpp
fn=tick
0x1f010 5 7
0x1f014 6 1
"""


class CallgrindDumpTest(unittest.TestCase):
    def write(self, folder, name, text):
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_pages_by_object_and_instructions_without_inclusive_costs(self):
        with tempfile.TemporaryDirectory() as d:
            # libc pages 0x1f and 0x20, the program's page 0x1f.
            self.assertEqual(measure.code_pages_of_dump(self.write(d, "dump", DUMP)), (3, 3 + 2 + 4 + 7 + 1))
            # Without a line column the count is the second field.
            one_position = DUMP.replace("positions: instr line", "positions: instr")
            one_position = "\n".join(" ".join(w for i, w in enumerate(line.split()) if i != 1)
                                     if line.startswith("0x") else line for line in one_position.splitlines())
            self.assertEqual(measure.code_pages_of_dump(self.write(d, "dump1", one_position)), (3, 17))

    def test_dumps_by_thread_in_numeric_order(self):
        with tempfile.TemporaryDirectory() as d:
            prefix = os.path.join(d, "callgrind.out")
            for name in ("callgrind.out.10-01", "callgrind.out.9-01", "callgrind.out.2-02", "callgrind.out-01",
                         "callgrind.out"):
                self.write(d, os.path.basename(name), "")
            threads = measure.dumps_by_thread(prefix)
            self.assertEqual({t: [os.path.basename(p) for p in files] for t, files in threads.items()},
                             {1: ["callgrind.out.9-01", "callgrind.out.10-01"], 2: ["callgrind.out.2-02"]})


class TickThreadTest(unittest.TestCase):
    def test_the_thread_with_the_most_dumps_ticks(self):
        with tempfile.TemporaryDirectory() as d:
            prefix = os.path.join(d, "callgrind.out")
            # The tick on a thread of its own (3): a dump each time it enters
            # the tick; the main thread has only its dump at exit.
            names = [f"callgrind.out.{n}-03" for n in range(1, 7)] + ["callgrind.out-01", "callgrind.out-03"]
            for name in names:
                with open(os.path.join(d, name), "w") as f:
                    f.write(DUMP)
            threads = measure.dumps_by_thread(prefix)
            self.assertEqual(sorted(threads), [3])
            self.assertEqual(measure.tick_thread(threads), 3)
            self.assertEqual(measure.thread_label(3), "thread 3 (not the main thread)")
            self.assertEqual(measure.code_pages_of_dump(threads[3][-1]), (3, 17))
        self.assertEqual(measure.tick_thread({1: ["a", "b"], 4: ["c", "d", "e"], 2: ["f"]}), 4)
        self.assertEqual(measure.tick_thread({5: ["a", "b"], 2: ["c", "d"]}), 2)   # a tie: the lower number
        self.assertIsNone(measure.tick_thread({}))
        self.assertEqual(measure.thread_label(1), "thread 1 (the main thread)")


class TableTest(unittest.TestCase):
    def test_rows_line_up_with_the_header(self):
        cases = [
            (["xosview"], ("steady", 0.4249, {"xosview": 0.8}, 0.215, 0.456, 4437, "≤ 0.5 ‰"),
             "| steady | 0.42 | 0.80 | 0.53 | 0.21 | 0.46 | 4.3 | ≤ 0.5 ‰ |"),
            (["xosview"], ("changing", 1.0, {"xosview": 0.0}, 0.3, None, 2048, "x"),
             "| changing | 1.00 | 0.00 | - | 0.30 | - | 2.0 | x |"),  # the peer idle, no Qt loop
            (["xosview", "conky", "gkrellm"],
             ("changing", 1.0, {"xosview": 0.5, "conky": 2.0, "gkrellm": 4.0}, None, None, None, "y"),
             "| changing | 1.00 | 0.50 | 2.00 | 2.00 | 0.50 | 4.00 | 0.25 | - | - | - | y |"),
        ]
        for peers, args, want in cases:
            with self.subTest(args[0], peers=peers):
                header = measure.table_header(peers).splitlines()
                columns = header[0].count("|")
                self.assertEqual(header[1].count("|"), columns)
                self.assertTrue(all(f"| {name} ‰ | ratio |" in header[0] for name in peers), header[0])
                row = measure.table_row(*args)
                self.assertEqual(row, want)
                self.assertEqual(row.count("|"), columns)


class TraceReportTest(unittest.TestCase):
    def test_paths_made_and_not_removed(self):
        log = [
            'openat(AT_FDCWD, "/tmp/kept", O_WRONLY|O_CREAT|O_TRUNC, 0600) = 3',
            'openat(AT_FDCWD, "/etc/hosts", O_RDONLY|O_CLOEXEC) = 4',                       # read only
            'openat(AT_FDCWD, "/tmp/failed", O_WRONLY|O_CREAT, 0600) = -1 EACCES (Permission denied)',
            'openat(AT_FDCWD, "/run/x/cfg.tmp", O_WRONLY|O_CREAT, 0600) = 5',
            'rename("/run/x/cfg.tmp", "/run/x/cfg") = 0',                                    # temp renamed away
            'mkdir("/tmp/dir", 0700) = 0',
            'rmdir("/tmp/dir") = 0',
            'linkat(5, "", AT_FDCWD, "/tmp/named", AT_EMPTY_PATH) = 0',                     # O_TMPFILE named
            'unlink("/tmp/never-made") = 0',
        ]
        report = tray_soak.trace_report(log)
        self.assertEqual(report[0], "  traced: 5 paths made by the program, 3 of them not removed by it; "
                                    "3 paths removed")
        self.assertEqual(report[1:], ["    not removed: /run/x/cfg", "    not removed: /tmp/kept",
                                      "    not removed: /tmp/named"])

    def test_new_entries_at_most_ten(self):
        self.assertEqual(tray_soak.list_new(["a"], ["a"]), ["    none"])
        lines = tray_soak.list_new([], [f"/tmp/{i:02}" for i in range(12)])
        self.assertEqual(lines[0], "    /tmp/00")
        self.assertEqual(lines[-1], "    ... and 2 more")
        self.assertEqual(len(lines), 11)


if __name__ == "__main__":
    unittest.main(verbosity=2)
