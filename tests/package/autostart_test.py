"""`quellix --autostart on|off`: the entry in the user's autostart folder.

Usage: autostart_test.py PATH/TO/quellix.bin [unittest names...]
Each case runs copies of the executable without a display, with
XDG_CONFIG_HOME and HOME pointing into a scratch folder.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BINARY = os.path.abspath(sys.argv.pop(1))
ENTRY = "autostart/org.example.quellix.Quellix.desktop"


class Autostart(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="quellix-autostart-")
        self.home = os.path.join(self.scratch, "home")
        os.mkdir(self.home)

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def copy(self, folder):
        os.makedirs(folder, exist_ok=True)
        program = os.path.join(folder, "quellix.bin")
        shutil.copy2(BINARY, program)
        return program

    def quellix(self, program, *args, xdg=None):
        env = {"PATH": "/usr/bin:/bin", "HOME": self.home}    # no DISPLAY, no WAYLAND_DISPLAY
        if xdg is not None:
            env["XDG_CONFIG_HOME"] = xdg
        return subprocess.run([program, *args], env=env, capture_output=True, text=True, timeout=30)

    def lines(self, entry, key):
        with open(entry) as f:
            return [line for line in f.read().splitlines() if line.startswith(key + "=")]

    def test_OnWritesAValidEntryOffRemovesIt(self):
        # folder, how the Exec line names the executable there, XDG_CONFIG_HOME (None: unset), entry's folder
        xdg = os.path.join(self.scratch, "xdg")
        plain = os.path.join(self.scratch, "bin")
        spaced = os.path.join(self.scratch, "my apps $1")
        cases = [
            (plain, plain + "/quellix.bin", xdg, xdg),
            (spaced, '"' + spaced.replace("$", "\\\\$") + '/quellix.bin"', xdg, xdg),
            (plain, plain + "/quellix.bin", None, self.home + "/.config"),
            (plain, plain + "/quellix.bin", "relative/config", self.home + "/.config"),
        ]
        for folder, exec_value, xdg_value, config in cases:
            with self.subTest(folder=folder, xdg=xdg_value):
                program = self.copy(folder)
                entry = os.path.join(config, ENTRY)
                on = self.quellix(program, "--autostart", "on", xdg=xdg_value)
                self.assertEqual(on.returncode, 0, on.stderr)
                self.assertIn(entry, on.stdout)
                self.assertEqual(self.lines(entry, "Exec"), ["Exec=" + exec_value])
                # Once the executable is gone the desktop skips the entry.
                self.assertEqual(self.lines(entry, "TryExec"), ["TryExec=" + program])
                out = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
                self.assertEqual((out.returncode, out.stdout + out.stderr), (0, ""))
                self.assertEqual(os.stat(os.path.dirname(entry)).st_mode & 0o777, 0o700)
                # Again: the entry replaced, still one.
                self.assertEqual(self.quellix(program, "--autostart", "on", xdg=xdg_value).returncode, 0)
                self.assertEqual(os.listdir(os.path.dirname(entry)), [os.path.basename(entry)])

                off = self.quellix(program, "--autostart", "off", xdg=xdg_value)
                self.assertEqual(off.returncode, 0, off.stderr)
                self.assertFalse(os.path.exists(entry))
                again = self.quellix(program, "--autostart", "off", xdg=xdg_value)
                self.assertEqual(again.returncode, 0, again.stderr)

    def test_WrongUseAndFailuresSayWhy(self):
        program = self.copy(os.path.join(self.scratch, "bin"))
        taken = os.path.join(self.scratch, "a file")
        with open(taken, "w"):
            pass
        # arguments, XDG_CONFIG_HOME, HOME set, exit status, words in the message
        cases = [
            (["--autostart"], None, True, 2, "--help"),
            (["--autostart", "maybe"], None, True, 2, "--help"),
            (["--autostart", "on", "now"], None, True, 2, "--help"),
            (["--autostart", "on"], taken, True, 1, "cannot write " + taken + "/" + ENTRY + ": Not a directory"),
            (["--autostart", "on"], None, False, 1, "XDG_CONFIG_HOME"),
        ]
        for args, xdg, with_home, status, message in cases:
            with self.subTest(args=args, xdg=xdg, home=with_home):
                if not with_home:
                    env = {"PATH": "/usr/bin:/bin"}
                    out = subprocess.run([program, *args], env=env, capture_output=True, text=True, timeout=30)
                else:
                    out = self.quellix(program, *args, xdg=xdg)
                self.assertEqual(out.returncode, status, out.stdout + out.stderr)
                self.assertIn(message, out.stderr)
                self.assertEqual(out.stdout, "")
        self.assertEqual(os.listdir(self.home), [], "nothing written on a failure")


if __name__ == "__main__":
    unittest.main(verbosity=2)
