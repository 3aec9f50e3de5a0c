"""The built program on a real X display with a real tray host.

Usage: program_test.py PATH/TO/quellix.bin [unittest names...]
Each case copies the executable into a fresh folder (its settings file goes
beside it), starts it, looks at the X window tree and counts the settings
saves with inotify. A chosen /proc/stat is bound over the real one in a
private mount namespace.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from Xlib import X, display, protocol

BINARY = os.path.abspath(sys.argv.pop(1))
CAPTION = "Quellix v1.3.2 PR"
CONFIG_SIZE = 12264


def stat_text(processors):
    lines = ["cpu  400 0 400 4000 0 0 0 0 0 0"]
    lines += [f"cpu{i} 100 0 100 1000 0 0 0 0 0 0" for i in range(processors)]
    lines += ["intr 12345 1 2 3", "ctxt 999", "btime 1700000000", "processes 10"]
    return "\n".join(lines) + "\n"


def wait_for(condition, timeout=10.0, step=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


class Desktop:
    def __init__(self):
        self.d = display.Display()
        self.root = self.d.screen().root
        self.wm_delete = self.d.intern_atom("WM_DELETE_WINDOW")
        self.wm_protocols = self.d.intern_atom("WM_PROTOCOLS")

    def _name(self, w):
        try:
            return w.get_wm_name()
        except Exception:
            return None

    def _class(self, w):
        try:
            return w.get_wm_class()
        except Exception:
            return None

    def _descendants(self, w):
        try:
            children = w.query_tree().children
        except Exception:
            return []
        out = []
        for c in children:
            out.append(c)
            out += self._descendants(c)
        return out

    def tray_icons(self):
        """Icon windows of quellix.bin embedded in the tray host's panel."""
        icons = []
        for top in self.root.query_tree().children:
            if self._name(top) == "panel":
                for w in self._descendants(top):
                    cls = self._class(w)
                    if cls and cls[0] == "quellix.bin":
                        icons.append(w)
        return icons

    def main_window(self):
        for top in self.root.query_tree().children:
            if self._name(top) == CAPTION:
                return top
        return None

    def viewable(self, w):
        return w.get_attributes().map_state == X.IsViewable

    def geometry(self, w):
        g = w.get_geometry()
        pos = w.translate_coords(self.root, 0, 0)
        return -pos.x, -pos.y, g.width, g.height

    def popup_menus(self):
        menus = []
        for top in self.root.query_tree().children:
            cls = self._class(top)
            attrs = top.get_attributes()
            if cls and cls[0] == "quellix.bin" and attrs.override_redirect and attrs.map_state == X.IsViewable:
                menus.append(top)
        return menus

    def send_close(self, w):
        event = protocol.event.ClientMessage(window=w, client_type=self.wm_protocols,
                                             data=(32, [self.wm_delete, X.CurrentTime, 0, 0, 0]))
        w.send_event(event)
        self.d.flush()


class Program:
    """One run of the program in its own folder, optionally on a chosen /proc/stat."""

    def __init__(self, processors=None, x4_single_icon=None):
        self.dir = tempfile.mkdtemp(prefix="quellix-e2e-")
        self.binary = os.path.join(self.dir, "quellix.bin")
        self.config = os.path.join(self.dir, "quellix.cfg")
        shutil.copy2(BINARY, self.binary)
        self.processors = processors
        if processors is not None:
            self.stat = os.path.join(self.dir, "stat")
            with open(self.stat, "w") as f:
                f.write(stat_text(processors))
        if x4_single_icon is not None:
            record = bytearray(CONFIG_SIZE)
            record[40] = x4_single_icon
            record[42] = 200          # opacity
            with open(self.config, "wb") as f:
                f.write(record)
        self.watch = subprocess.Popen(
            ["inotifywait", "-m", "-e", "moved_to,close_write", "--format", "%e %f", self.dir],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # inotifywait says on standard error when its watch is in place.
        while "Watches established" not in self.watch.stderr.readline():
            pass
        if processors is None:
            command = [self.binary]
        else:
            # A private mount namespace (in a user namespace, so no root is
            # needed) where the chosen file lies over /proc/stat.
            command = ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                       'mount --bind "$0" /proc/stat && exec "$1"', self.stat, self.binary]
        self.proc = subprocess.Popen(command, cwd=self.dir, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)

    def saves(self):
        """How many times the settings file was written (atomic rename or in place)."""
        time.sleep(0.3)
        self.watch.terminate()
        out, _ = self.watch.communicate(timeout=5)
        return sum(1 for line in out.splitlines() if line.split(" ")[-1] == "quellix.cfg")

    def wait(self, timeout=10):
        return self.proc.wait(timeout=timeout)

    def close(self):
        for child in (self.proc, self.watch):
            if child.poll() is None:
                child.kill()
                child.wait()
            for stream in (child.stdout, child.stderr):
                if stream:
                    stream.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class ProgramTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.programs = []

    def tearDown(self):
        for p in self.programs:
            p.close()

    def start(self, processors=None, x4_single_icon=None):
        p = Program(processors, x4_single_icon)
        self.programs.append(p)
        return p

    def started(self, program, entries):
        """Waits until the tray shows the entries and the window has hidden itself."""
        icons = wait_for(lambda: len(self.desktop.tray_icons()) == entries and self.desktop.tray_icons())
        self.assertEqual(len(self.desktop.tray_icons()), entries, program.proc.poll())
        window = wait_for(self.desktop.main_window)
        self.assertIsNotNone(window)
        self.assertTrue(wait_for(lambda: not self.desktop.viewable(window), timeout=5))
        return icons, window

    def test_Layouts(self):
        # processors, quad-core single icon, tray entries, window height
        cases = [(1, 0, 1, 206), (2, 0, 1, 264), (3, 1, 1, 322), (4, 0, 2, 380), (4, 1, 1, 380), (6, 0, 1, 380)]
        for processors, single, entries, height in cases:
            with self.subTest(processors=processors, single=single):
                p = self.start(processors, single)
                _, window = self.started(p, entries)
                self.assertEqual(self.desktop.geometry(window)[2:], (440, height))
                p.proc.send_signal(signal.SIGTERM)
                self.assertEqual(p.wait(), 0)
                self.assertEqual(p.saves(), 1)
                with open(p.config, "rb") as f:
                    record = f.read()
                self.assertEqual(len(record), CONFIG_SIZE)
                self.assertEqual(record[40], single)
                self.assertEqual(record[1:10], b"v1.3.2 PR")
                p.close()
                wait_for(lambda: not self.desktop.tray_icons(), timeout=5)

    def test_ExitFromTrayMenu(self):
        p = self.start(2)
        icons, _ = self.started(p, 1)
        x, y, w, h = self.desktop.geometry(icons[0])
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "3"], check=True)
        menus = wait_for(self.desktop.popup_menus, timeout=5)
        self.assertTrue(menus, "the tray menu did not open")
        mx, my, mw, mh = self.desktop.geometry(menus[0])
        # "Exit" is the last item of the menu.
        subprocess.run(["xdotool", "mousemove", str(mx + mw // 2), str(my + mh - 8)], check=True)
        time.sleep(0.2)
        subprocess.run(["xdotool", "click", "1"], check=True)
        self.assertEqual(p.wait(), 0)
        self.assertEqual(p.saves(), 1)
        self.assertEqual(os.path.getsize(p.config), CONFIG_SIZE)

    def test_CloseRequests(self):
        p = self.start(2)
        _, window = self.started(p, 1)
        # A close request shows the hidden window, the next one hides it again.
        self.desktop.send_close(window)
        self.assertTrue(wait_for(lambda: self.desktop.viewable(window), timeout=5))
        self.desktop.send_close(window)
        self.assertTrue(wait_for(lambda: not self.desktop.viewable(window), timeout=5))
        self.assertIsNone(p.proc.poll())
        self.assertFalse(os.path.exists(p.config))
        p.proc.send_signal(signal.SIGHUP)
        self.assertEqual(p.wait(), 0)
        self.assertEqual(p.saves(), 1)

    def test_SignalDuringStartUp(self):
        # A signal that arrives while the window is still being built ends the
        # program through the same path as later: exit status 0, no half file.
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                p = self.start(2)
                wait_for(lambda: len(self.desktop.tray_icons()) == 1 or p.proc.poll() is not None, step=0.005)
                p.proc.send_signal(sig)
                self.assertEqual(p.wait(), 0)
                if os.path.exists(p.config):
                    self.assertEqual(os.path.getsize(p.config), CONFIG_SIZE)
                p.close()
                wait_for(lambda: not self.desktop.tray_icons(), timeout=5)

    def test_RealMachine(self):
        p = self.start()
        count = os.cpu_count() or 1
        self.started(p, 2 if count == 4 else 1)
        p.proc.send_signal(signal.SIGINT)
        self.assertEqual(p.wait(), 0)
        self.assertEqual(p.saves(), 1)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)
