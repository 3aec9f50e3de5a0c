"""A real Xfce desktop session (xfce4-session with xfwm4 and xfce4-panel) on
a virtual X display of its own, logged in and out at will.

The X server (Xvfb, on the display in $DISPLAY), the session bus and the
scratch HOME, XDG_CONFIG_HOME, XDG_CONFIG_DIRS and XDG_CACHE_HOME are the
XfceSession's for its whole life: the autostart entries, the saved sessions
and the session's settings live there, never in the user's. Each login
starts xfce4-session, which starts xfwm4 and xfce4-panel (its default
panel, with the notification area) and the autostart entries. Whatever the
session started carries a token in its environment: close() ends those
processes by their PIDs, and nothing else.
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time
import uuid

from panels import wait_for

SESSION_XML = """\
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-session" version="1.0">
  <property name="general" type="empty">
    <property name="FailsafeSessionName" type="string" value="Failsafe"/>
    <property name="SaveOnExit" type="bool" value="{save}"/>
    <property name="PromptOnLogout" type="bool" value="false"/>
  </property>
  <property name="sessions" type="empty">
    <property name="Failsafe" type="empty">
      <property name="IsFailsafe" type="bool" value="true"/>
      <property name="Count" type="int" value="2"/>
      <property name="Client0_Command" type="array"><value type="string" value="xfwm4"/></property>
      <property name="Client0_Priority" type="int" value="15"/>
      <property name="Client0_PerScreen" type="bool" value="false"/>
      <property name="Client1_Command" type="array"><value type="string" value="xfce4-panel"/></property>
      <property name="Client1_Priority" type="int" value="25"/>
      <property name="Client1_PerScreen" type="bool" value="false"/>
    </property>
  </property>
</channel>
"""




class XfceSession:
    def __init__(self, save_on_exit=True):
        self.display_name = os.environ["DISPLAY"]
        self.folder = tempfile.mkdtemp(prefix="quellix-xfce-session-")
        self.token = uuid.uuid4().hex
        paths = {name: os.path.join(self.folder, name) for name in ("home", "config", "xdg", "cache", "run")}
        for path in paths.values():
            os.makedirs(path, mode=0o700)
        channel = os.path.join(paths["config"], "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(channel)
        with open(os.path.join(channel, "xfce4-session.xml"), "w") as f:
            f.write(SESSION_XML.format(save="true" if save_on_exit else "false"))
        self.env = {k: v for k, v in os.environ.items() if k not in ("SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS")}
        self.env.update(HOME=paths["home"], XDG_CONFIG_HOME=paths["config"], XDG_CONFIG_DIRS=paths["xdg"],
                        XDG_CACHE_HOME=paths["cache"], XDG_RUNTIME_DIR=paths["run"],
                        QUELLIX_XFCE_SESSION_TOKEN=self.token)
        self.sessions = os.path.join(paths["cache"], "sessions")
        self.xvfb = self.session = None
        self.bus_pid = None
        try:
            self._start()
        except BaseException:
            self.close()
            raise

    def _start(self):
        number = self.display_name.lstrip(":").split(".")[0]
        if os.path.exists(f"/tmp/.X{number}-lock"):
            raise RuntimeError(f"display {self.display_name} is taken (/tmp/.X{number}-lock)")
        self.xvfb = subprocess.Popen(["Xvfb", self.display_name, "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                                      "-noreset"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{number}") or self.xvfb.poll() is not None):
            raise RuntimeError(f"Xvfb did not start on {self.display_name}: {self.xvfb.poll()}")
        time.sleep(0.2)
        # The bus forks; it is ended by the PID it prints. What it starts on
        # demand (xfconfd) reads the scratch settings.
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             env=self.env, stdout=subprocess.PIPE, text=True, check=True).stdout.split()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = out[0]
        self.bus_pid = int(out[1])

    def run(self, *command):
        """A command in the session's environment (as the user would type it
        there); its completed process."""
        return subprocess.run(list(command), env=self.env, capture_output=True, text=True, timeout=30)

    def login(self):
        """Starts xfce4-session; returns once it has started its clients."""
        assert self.session is None
        self.log = open(os.path.join(self.folder, "session.log"), "a")
        self.session = subprocess.Popen(["xfce4-session"], env=self.env, stdout=self.log, stderr=subprocess.STDOUT)

    def logout(self, fast):
        """Logs out as the user's logout command does, with the session
        saved as set unless fast; returns once xfce4-session has ended."""
        out = self.run("xfce4-session-logout", "--logout", *(["--fast"] if fast else []))
        assert out.returncode == 0, out.stdout + out.stderr
        try:
            self.session.wait(timeout=30)
        finally:
            self.log.close()
        self.session = None

    def saved_sessions(self):
        """The text of the sessions xfce4-session saved."""
        text = ""
        for name in os.listdir(self.sessions) if os.path.isdir(self.sessions) else []:
            with open(os.path.join(self.sessions, name), errors="replace") as f:
                text += f.read()
        return text

    def log_text(self, whole=False):
        """What the session and the programs it started wrote on their
        standard output and error: the end of it, or all."""
        with open(os.path.join(self.folder, "session.log"), errors="replace") as f:
            text = f.read()
        return text if whole else text[-3000:]

    def ours(self):
        """The PIDs of the processes this session started, and their children."""
        pids = []
        marker = f"QUELLIX_XFCE_SESSION_TOKEN={self.token}".encode()
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as f:
                    if marker in f.read().split(b"\0"):
                        pids.append(int(entry))
            except OSError:
                pass    # gone, or not ours to read
        return [pid for pid in pids if pid != os.getpid()]

    def running(self, executable):
        """The PIDs of this session's processes that run `executable`."""
        found = []
        for pid in self.ours():
            try:
                if os.readlink(f"/proc/{pid}/exe") == executable:
                    found.append(pid)
            except OSError:
                pass
        return found

    def close(self):
        if self.session is not None and self.session.poll() is None:
            self.session.terminate()
            try:
                self.session.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.session.kill()
                self.session.wait()
            self.log.close()
        for pid in self.ours():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        if self.bus_pid is not None:
            try:
                os.kill(self.bus_pid, signal.SIGTERM)
            except OSError:
                pass
        if self.xvfb is not None and self.xvfb.poll() is None:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=10)
        shutil.rmtree(self.folder, ignore_errors=True)
