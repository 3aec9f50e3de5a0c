"""The Debian package that `cpack -G DEB` made in a Release build folder.

Usage: package_test.py BUILD_DIR DISPLAY [unittest names...]
Reads the package's fields and file list, validates its desktop entry and
metadata, asks apt whether it would install (as root), then unpacks it into
a scratch root and runs the unpacked program on a virtual desktop (started
here on DISPLAY by scripts/desktop.sh) as the unprivileged user nobody (when
run as root): its settings go to $XDG_CONFIG_HOME/quellix/, or beside the
executable when that folder may be written.
"""
import glob
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
BUILD = os.path.abspath(sys.argv.pop(1))
DISPLAY = sys.argv.pop(1)
DESKTOP_ID = "org.example.quellix.Quellix"
CONFIG_SIZE = 12264
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
NOBODY = 65534
IS_ROOT = os.geteuid() == 0


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        for line in f:
            if line.startswith("project("):
                return line.split("VERSION")[1].split()[0]
    raise AssertionError("no project version")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


def wait_for(condition, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


# The one package, unpacked into a scratch root.
DEB = None
UNPACKED = None


def setUpModule():
    global DEB, UNPACKED
    debs = sorted(glob.glob(os.path.join(BUILD, "quellix_*.deb")))
    assert len(debs) == 1, f"not exactly one package in {BUILD}: {debs}"
    DEB = debs[0]
    UNPACKED = tempfile.mkdtemp(prefix="quellix-deb-")
    os.chmod(UNPACKED, 0o755)    # the unprivileged user runs the program from here
    subprocess.run(["dpkg", "-x", DEB, UNPACKED], check=True)


def tearDownModule():
    if UNPACKED:
        shutil.rmtree(UNPACKED, ignore_errors=True)


class Package(unittest.TestCase):
    def setUp(self):
        self.deb, self.root = DEB, UNPACKED
        self.program = os.path.join(UNPACKED, "usr", "bin", "quellix")

    def field(self, name):
        out = run("dpkg-deb", "-f", self.deb, name)
        self.assertEqual(out.returncode, 0, out.stderr)
        return out.stdout.strip()

    def test_Fields(self):
        arch = run("dpkg", "--print-architecture").stdout.strip()
        version = project_version()
        self.assertEqual(os.path.basename(self.deb), f"quellix_{version}_{arch}.deb")
        self.assertEqual(self.field("Package"), "quellix")
        self.assertEqual(self.field("Version"), version)
        self.assertEqual(self.field("Architecture"), arch)
        self.assertEqual(run(self.program, "--version", env={}).stdout, f"quellix {version}\n")
        # Computed by dpkg-shlibdeps from the program's libraries.
        depends = [d.strip().split(" ")[0] for d in self.field("Depends").split(",")]
        self.assertIn("libc6", depends)
        self.assertTrue(any(d.startswith("libqt6") for d in depends), depends)
        self.assertTrue(any(d.startswith("libxcb") for d in depends), depends)
        for name in ("Section", "Maintainer", "Description", "Homepage"):
            self.assertNotEqual(self.field(name), "", name)

    def test_Files(self):
        listing = run("dpkg-deb", "-c", self.deb)
        self.assertEqual(listing.returncode, 0, listing.stderr)
        files = {line.split()[-1] for line in listing.stdout.splitlines() if not line.startswith("d")}
        expected = {"./usr/bin/quellix",
                    f"./usr/share/applications/{DESKTOP_ID}.desktop",
                    f"./usr/share/metainfo/{DESKTOP_ID}.metainfo.xml"}
        expected |= {f"./usr/share/icons/hicolor/{n}x{n}/apps/quellix.png" for n in ICON_SIZES}
        self.assertEqual(files, expected)
        for n in ICON_SIZES:
            self.assertEqual(png_size(os.path.join(self.root, f"usr/share/icons/hicolor/{n}x{n}/apps/quellix.png")),
                             (n, n))
        # Nothing points into the build tree: no run path, no build folder in the texts.
        dynamic = run("readelf", "-d", self.program).stdout
        self.assertNotIn("RPATH", dynamic)
        self.assertNotIn("RUNPATH", dynamic)
        for name in (f"usr/share/applications/{DESKTOP_ID}.desktop", f"usr/share/metainfo/{DESKTOP_ID}.metainfo.xml"):
            with open(os.path.join(self.root, name)) as f:
                text = f.read()
            self.assertNotIn(BUILD, text)
            self.assertNotIn(ROOT, text)

    def test_EntryAndMetadataValid(self):
        entry = os.path.join(self.root, f"usr/share/applications/{DESKTOP_ID}.desktop")
        out = run("desktop-file-validate", entry)
        self.assertEqual((out.returncode, out.stdout + out.stderr), (0, ""))
        with open(entry) as f:
            lines = f.read().splitlines()
        for line in ("Exec=quellix", "Icon=quellix", "Type=Application"):
            self.assertIn(line, lines)
        out = run("appstreamcli", "validate", "--no-net", os.path.join(self.root, f"usr/share/metainfo/{DESKTOP_ID}.metainfo.xml"))
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)

    @unittest.skipUnless(IS_ROOT, "apt-get --simulate needs root")
    def test_AptWouldInstall(self):
        out = run("apt-get", "install", "--simulate", "-o", "DPkg::Lock::Timeout=600", self.deb)
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        self.assertRegex(out.stdout, r"(?m)^Inst quellix ")


class Running(unittest.TestCase):
    """The unpacked program on the virtual desktop, ended by SIGTERM (it saves then)."""

    @classmethod
    def setUpClass(cls):
        subprocess.run([os.path.join(ROOT, "scripts", "desktop.sh"), "start", DISPLAY], check=True)

    @classmethod
    def tearDownClass(cls):
        subprocess.run([os.path.join(ROOT, "scripts", "desktop.sh"), "stop", DISPLAY])

    def setUp(self):
        self.program = os.path.join(UNPACKED, "usr", "bin", "quellix")
        self.scratch = tempfile.mkdtemp(prefix="quellix-run-")
        os.chmod(self.scratch, 0o755)
        self.user = NOBODY if IS_ROOT else os.geteuid()

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def folder(self, name):
        path = os.path.join(self.scratch, name)
        os.mkdir(path, 0o755)
        os.chown(path, self.user, self.user)
        return path

    def run_and_end(self, program, xdg):
        command = [program]
        if IS_ROOT:
            command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + command
        home = os.path.join(self.scratch, "home")
        if not os.path.isdir(home):
            self.folder("home")
        env = {"PATH": "/usr/bin:/bin", "DISPLAY": DISPLAY, "XDG_CONFIG_HOME": xdg, "HOME": home,
               "QT_QPA_PLATFORM": "xcb"}
        proc = subprocess.Popen(command, env=env, cwd=self.scratch, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True)
        try:
            # Up when its windows are there (a signal before that would end it unsaved).
            up = wait_for(lambda: run("xdotool", "search", "--pid", str(proc.pid),
                                      env={"DISPLAY": DISPLAY, "PATH": "/usr/bin:/bin"}).stdout.strip() != ""
                          or proc.poll() is not None)
            self.assertTrue(up and proc.poll() is None, "the program did not start")
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=30), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
            output = proc.communicate()[0]
        return output

    def test_InstalledCopyKeepsItsSettingsInTheUsersConfigFolder(self):
        xdg = os.path.join(self.folder("user"), "config")    # made by the program
        output = self.run_and_end(self.program, xdg)
        config = os.path.join(xdg, "quellix", "quellix.cfg")
        self.assertTrue(os.path.isfile(config), output)
        self.assertEqual(os.path.getsize(config), CONFIG_SIZE)
        for folder in (xdg, os.path.dirname(config)):
            self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700, folder)
        self.assertEqual(os.listdir(os.path.dirname(self.program)), ["quellix"])
        # The file store's care holds in that folder too: a write-protected
        # file is left as it is, a killed save's temporary goes at the start.
        folder = os.path.dirname(config)
        stray = os.path.join(folder, ".quellix.cfg.kX3b9Q")
        with open(stray, "wb") as f:
            f.write(b"half a save")
        os.chown(stray, self.user, self.user)
        os.chmod(config, 0o444)
        before = os.stat(config)
        self.run_and_end(self.program, xdg)
        after = os.stat(config)
        self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))
        self.assertEqual(os.listdir(folder), ["quellix.cfg"])

    def test_CopyInAWritableFolderKeepsItsSettingsBesideIt(self):
        build = self.folder("build")
        program = os.path.join(build, "quellix.bin")
        shutil.copy2(self.program, program)
        xdg = os.path.join(self.folder("user"), "config")
        output = self.run_and_end(program, xdg)
        self.assertEqual(sorted(os.listdir(build)), ["quellix.bin", "quellix.cfg"], output)
        self.assertEqual(os.path.getsize(os.path.join(build, "quellix.cfg")), CONFIG_SIZE)
        self.assertFalse(os.path.exists(xdg))


if __name__ == "__main__":
    unittest.main(verbosity=2)
