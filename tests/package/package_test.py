"""The Debian package that `cpack -G DEB` made in a Release build folder.

Usage: package_test.py BUILD_DIR DISPLAY [unittest names...]
Reads the package's fields and file list, runs lintian on it, validates its
desktop entry, metadata and manual page, asks apt whether it would install
(as root), makes sure cpack fails where the dependencies are not computed,
then unpacks it into a scratch root and runs the unpacked program on a
virtual desktop (started here on DISPLAY by scripts/desktop.sh) as the
unprivileged user nobody (when run as root) and, as root, with the package
laid over /usr in a mount namespace of its own: an installed copy keeps its
settings in $XDG_CONFIG_HOME/quellix/ whoever runs it, a copy of the program
in a folder it may write keeps them beside itself.
"""
import datetime
import glob
import gzip
import os
import re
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
                    "./usr/share/quellix/installed",
                    "./usr/share/man/man1/quellix.1.gz",
                    "./usr/share/doc/quellix/copyright",
                    "./usr/share/doc/quellix/changelog.gz",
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

    def test_LintianFindsNothing(self):
        # Errors, warnings and the informational tags (the hardening ones
        # among them). The package carries no overrides.
        out = run("lintian", "--info", "--display-info", "--fail-on", "error,warning,info", self.deb)
        tags = [line for line in out.stdout.splitlines() if re.match(r"^[EWIXOP]: ", line)]
        self.assertEqual((out.returncode, tags), (0, []), out.stdout + out.stderr)

    def test_ProgramIsStrippedAndHardened(self):
        sections = run("readelf", "--section-headers", "--wide", self.program).stdout
        self.assertNotIn(".symtab", sections)
        self.assertNotIn(".debug_", sections)
        self.assertIn("GNU_RELRO", run("readelf", "--program-headers", "--wide", self.program).stdout)
        self.assertRegex(run("readelf", "--dynamic", self.program).stdout, r"\(FLAGS(_1)?\).*\bNOW\b")
        symbols = run("readelf", "--dyn-syms", "--wide", self.program).stdout
        self.assertIn("__stack_chk_fail", symbols)
        self.assertRegex(symbols, r"__\w+_chk\b(?<!__stack_chk)")   # fortified libc calls

    def test_LicenceAndChangelog(self):
        with open(os.path.join(self.root, "usr/share/doc/quellix/copyright")) as f:
            copyright = f.read()
        self.assertTrue(copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertIn("\nFiles: *\nCopyright: 2027 The Quellix developers\nLicense: Expat\n", copyright)
        # The licence text is the repository's LICENSE, as DEP-5 folds it.
        with open(os.path.join(ROOT, "LICENSE")) as f:
            licence = f.read().split("\n\n", 2)[2]      # after the title and the copyright line
        folded = "\n".join(" " + line if line else " ." for line in licence.rstrip("\n").split("\n"))
        self.assertTrue(copyright.endswith("\nLicense: Expat\n" + folded + "\n"), copyright)
        with open(os.path.join(self.root, "usr/share/doc/quellix/changelog.gz"), "rb") as f:
            head = f.read(10)
        self.assertEqual(head[4:8], b"\0\0\0\0", "gzip -n: no time stamp")
        with gzip.open(os.path.join(self.root, "usr/share/doc/quellix/changelog.gz"), "rt") as f:
            first = f.readline()
        self.assertEqual(first, f"quellix ({project_version()}) unstable; urgency=medium\n")

    def test_ManualPage(self):
        page = os.path.join(self.root, "usr/share/man/man1/quellix.1.gz")
        out = run("man", "--warnings", "-l", page, env={"PATH": "/usr/bin:/bin", "MANWIDTH": "80", "LC_ALL": "C.UTF-8"})
        self.assertEqual((out.returncode, out.stderr), (0, ""))
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "ENVIRONMENT", "EXIT STATUS"):
            self.assertRegex(out.stdout, rf"(?m)^{section}$")
        # Every option the program's help names has its entry on the page.
        with gzip.open(page, "rt") as f:
            source = f.read().replace("\\-", "-")
        help_text = run(self.program, "--help", env={}).stdout
        options = set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", help_text))
        self.assertIn("--autostart", options)
        for option in options:
            self.assertRegex(source, rf"(?m)^\.(B|BR|TP) .*(?<![\w-]){option}(?![\w-])", option)

    def test_EntryAndMetadataValid(self):
        entry = os.path.join(self.root, f"usr/share/applications/{DESKTOP_ID}.desktop")
        out = run("desktop-file-validate", entry)
        self.assertEqual((out.returncode, out.stdout + out.stderr), (0, ""))
        with open(entry) as f:
            lines = f.read().splitlines()
        for line in ("Exec=quellix", "Icon=quellix", "Type=Application"):
            self.assertIn(line, lines)
        metainfo = os.path.join(self.root, f"usr/share/metainfo/{DESKTOP_ID}.metainfo.xml")
        out = run("appstreamcli", "validate", "--no-net", metainfo)
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        # The release's date is the build's: SOURCE_DATE_EPOCH, else the last commit's.
        epoch = os.environ.get("SOURCE_DATE_EPOCH") or run("git", "-C", ROOT, "log", "-1", "--format=%ct").stdout
        date = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc).strftime("%Y-%m-%d")
        with open(metainfo) as f:
            text = f.read()
        self.assertIn(f'<release version="{project_version()}" date="{date}"/>', text)
        self.assertIn("<project_license>MIT</project_license>", text)
        self.assertRegex(text, r"<image type=\"source\">https?://[^<]+/docs/screenshot\.png</image>")

    @unittest.skipUnless(IS_ROOT, "apt-get --simulate needs root")
    def test_AptWouldInstall(self):
        out = run("apt-get", "install", "--simulate", "-o", "DPkg::Lock::Timeout=600", self.deb)
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        self.assertRegex(out.stdout, r"(?m)^Inst quellix ")


class Packaging(unittest.TestCase):
    def test_NoPackageWithoutDependencies(self):
        # As where dpkg-shlibdeps is missing: cpack makes no Depends and fails.
        out_dir = tempfile.mkdtemp(prefix="quellix-cpack-")
        try:
            out = run("cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out_dir,
                      "-D", "CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF", cwd=BUILD)
            self.assertNotEqual(out.returncode, 0, out.stdout + out.stderr)
            self.assertIn("dependencies were not computed", out.stdout + out.stderr)
            self.assertEqual(glob.glob(os.path.join(out_dir, "*.deb")), [])
        finally:
            shutil.rmtree(out_dir, ignore_errors=True)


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

    def folder(self, name, user=None):
        user = self.user if user is None else user
        path = os.path.join(self.scratch, name)
        os.mkdir(path, 0o755)
        os.chown(path, user, user)
        return path

    def run_and_end(self, program, xdg, as_root=False, over_usr=None):
        """Runs `program` as nobody (as root with `as_root`, or when not
        root), in a mount namespace with the folders `over_usr` laid over
        /usr when given, and ends it: its output."""
        command = [program]
        if IS_ROOT and not as_root:
            command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + command
        if over_usr:
            # Only this process sees the overlay; it goes with it.
            layers, upper, work = over_usr
            command = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                       'mount -t overlay overlay -o "lowerdir=$1:/usr,upperdir=$2,workdir=$3" /usr && shift 3 && '
                       'exec "$@"', "sh", ":".join(layers), upper, work] + command
        home = os.path.join(self.scratch, "root-home" if as_root else "home")
        if not os.path.isdir(home):
            self.folder(os.path.basename(home), 0 if as_root else None)
        env = {"PATH": "/usr/bin:/bin", "DISPLAY": DISPLAY, "XDG_CONFIG_HOME": xdg, "HOME": home,
               "QT_QPA_PLATFORM": "xcb"}
        proc = subprocess.Popen(command, env=env, cwd=self.scratch, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True)
        try:
            # Up when its windows are there (a signal before that would end it
            # unsaved); the wrappers exec it, so it has their process id.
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

    @unittest.skipUnless(IS_ROOT, "the mount namespace and the second user need root")
    def test_InstalledProgramKeepsEachUsersSettingsInTheirFolder(self):
        # The package where it goes, /usr, and a settings file an earlier
        # version of root's run left beside /usr/bin/quellix. Writes under
        # /usr would land in `upper`.
        old = os.path.join(self.folder("old", 0), "bin")
        os.mkdir(old)
        with open(os.path.join(old, "que.cfg"), "wb") as f:
            f.write(b"\1" * CONFIG_SIZE)
        upper, work = self.folder("upper", 0), self.folder("work", 0)
        over_usr = ([os.path.join(UNPACKED, "usr"), os.path.dirname(old)], upper, work)
        runs = [("root", True, "/usr/bin/quellix", over_usr), ("nobody", False, "/usr/bin/quellix", over_usr),
                # The same tree under another prefix, a folder root may write.
                ("root at a prefix", True, self.program, None)]
        for name, as_root, program, layers in runs:
            with self.subTest(name):
                xdg = os.path.join(self.folder(name.replace(" ", "-"), 0 if as_root else None), "config")
                output = self.run_and_end(program, xdg, as_root, layers)
                config = os.path.join(xdg, "quellix", "quellix.cfg")
                self.assertTrue(os.path.isfile(config), output)
                self.assertEqual(os.path.getsize(config), CONFIG_SIZE)
                self.assertEqual(os.stat(config).st_uid, 0 if as_root else NOBODY)
                self.assertEqual(os.listdir(upper), [], "written under /usr")
                self.assertEqual(os.listdir(os.path.dirname(self.program)), ["quellix"])
        with open(os.path.join(old, "que.cfg"), "rb") as f:
            self.assertEqual(f.read(), b"\1" * CONFIG_SIZE)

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

    @unittest.skipUnless(IS_ROOT, "a user without an account needs root")
    def test_InstalledCopyWithoutAnyConfigFolderSaysSoAndEnds(self):
        # No XDG_CONFIG_HOME, no HOME, no account: nowhere for the settings,
        # and never beside the executable instead.
        out = run("setpriv", "--reuid=54321", "--regid=54321", "--clear-groups", self.program,
                  env={"DISPLAY": DISPLAY, "QT_QPA_PLATFORM": "xcb", "XDG_RUNTIME_DIR": self.folder("run", 54321)},
                  cwd=self.scratch, timeout=30)
        self.assertEqual(out.returncode, 1, out.stdout + out.stderr)
        self.assertIn("quellix: no folder for the settings", out.stderr)
        self.assertEqual(os.listdir(os.path.dirname(self.program)), ["quellix"])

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
