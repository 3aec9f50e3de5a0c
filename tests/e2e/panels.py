"""Tray hosts of real desktop panels on a virtual desktop of their own.

A PanelDesktop is an X server (Xvfb) on the display in $DISPLAY with a window
manager (openbox: tint2 waits for one), a scratch HOME and XDG_CONFIG_HOME
that hold the panel's configuration (never the user's), a private session bus
where the panel needs one, and the panel itself, which a case may end and
start again. Every process is ended by its PID in close().
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time

from Xlib import X, display

# The panel strip: top left, 24 pixels high, its background dark grey, which
# neither the icons' black frame nor their aqua bars can be taken for.
PANEL_HEIGHT = 24
PANEL_BACKGROUND = (0x40, 0x40, 0x40)

TINT2RC = """\
rounded = 0
border_width = 0
background_color = #404040 100
border_color = #000000 0
panel_items = S
panel_monitor = all
panel_position = top left horizontal
panel_size = 200 24
panel_margin = 0 0
panel_padding = 0 0 0
panel_background_id = 1
wm_menu = 0
panel_dock = 0
panel_layer = normal
strut_policy = none
autohide = 0
systray_padding = 0 0 4
systray_background_id = 0
systray_sort = left2right
systray_icon_size = 0
systray_icon_asb = 100 0 0
"""

# One panel, plugin 1 the notification area ("systray", which shows both
# XEmbed icons and StatusNotifierItems), icons of 16 pixels.
XFCE_PANEL_XML = """\
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="false"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="length" type="uint" value="15"/>
      <property name="size" type="uint" value="24"/>
      <property name="mode" type="uint" value="0"/>
      <property name="background-style" type="uint" value="1"/>
      <property name="background-rgba" type="array">
        <value type="double" value="0.25"/>
        <value type="double" value="0.25"/>
        <value type="double" value="0.25"/>
        <value type="double" value="1"/>
      </property>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray">
      <property name="icon-size" type="uint" value="16"/>
      <property name="square-icons" type="bool" value="false"/>
    </property>
  </property>
</channel>
"""

# The same at xfce4-panel's own sizes: a panel of 32 pixels, icons of 22 or 24.
def xfce_panel_xml(icon_size):
    return XFCE_PANEL_XML.replace('"icon-size" type="uint" value="16"', f'"icon-size" type="uint" value="{icon_size}"') \
        .replace('"size" type="uint" value="24"', '"size" type="uint" value="32"')


# One panel with the StatusNotifierItem host only, icons of 16 pixels.
LXQT_PANEL_CONF = """\
[General]
__userfile__=true

[panel1]
plugins=statusnotifier
position=Top
alignment=-1
desktop=0
panelSize=24
iconSize=16
lineCount=1
width=200
widthPercent=false
hidable=false
background-color=#404040
opacity=100

[statusnotifier]
type=statusnotifier
"""

# The same panel with its XEmbed system tray instead.
LXQT_TRAY_PANEL_CONF = LXQT_PANEL_CONF.replace("statusnotifier", "tray")

# Per host: the panel's command, the name of its top-level window, whether it
# needs a session bus, and its configuration file (path under
# XDG_CONFIG_HOME, text).
HOSTS = {
    "tint2": (["tint2", "-c", "{config}/tint2/tint2rc"], "tint2", False, ("tint2/tint2rc", TINT2RC)),
    "xfce": (["xfce4-panel"], "xfce4-panel", True,
             ("xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml", XFCE_PANEL_XML)),
    "xfce-22": (["xfce4-panel"], "xfce4-panel", True,
                ("xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml", xfce_panel_xml(22))),
    "xfce-24": (["xfce4-panel"], "xfce4-panel", True,
                ("xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml", xfce_panel_xml(24))),
    "lxqt": (["lxqt-panel"], "LXQt Panel", True, ("lxqt/panel.conf", LXQT_PANEL_CONF)),
    "lxqt-tray": (["lxqt-panel"], "LXQt Panel", True, ("lxqt/panel.conf", LXQT_TRAY_PANEL_CONF)),
    # Options only; it puts the icon docked last first (left). Its tint comes
    # out a shade darker (0x41 gives the panels' 0x40).
    "trayer": (["trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "200",
                "--heighttype", "pixel", "--height", str(PANEL_HEIGHT), "--transparent", "true", "--alpha", "0",
                "--tint", "0x414141", "--SetDockType", "false"], "panel", False, None),
}


def wait_for(condition, timeout=10.0, step=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


def end(proc, timeout=10):
    """Ends a child of ours by its PID: SIGTERM, SIGKILL after timeout."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class PanelDesktop:
    def __init__(self, host):
        self.host = host
        self.command, self.panel_name, needs_bus, config_file = HOSTS[host]
        self.display_name = os.environ["DISPLAY"]
        self.folder = tempfile.mkdtemp(prefix=f"quellix-panel-{host}-")
        self.config = os.path.join(self.folder, "config")
        os.makedirs(self.config)
        if config_file is not None:
            config_path, config_text = config_file
            path = os.path.join(self.config, config_path)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(config_text)
        self.env = dict(os.environ, HOME=self.folder, XDG_CONFIG_HOME=self.config,
                        XDG_CACHE_HOME=os.path.join(self.folder, "cache"),
                        XDG_RUNTIME_DIR=self.folder)
        self.env.pop("SESSION_MANAGER", None)
        # A bus address where no bus listens: the program sees no
        # StatusNotifierItem host there (and starts no bus of its own).
        self.no_bus = f"unix:path={os.path.join(self.folder, 'no-bus')}"
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.no_bus
        self.xvfb = self.wm = self.panel = None
        self.bus_pid = None
        self.d = None
        try:
            self._start(needs_bus)
        except BaseException:
            self.close()
            raise

    def _start(self, needs_bus):
        number = self.display_name.lstrip(":").split(".")[0]
        if os.path.exists(f"/tmp/.X{number}-lock"):
            raise RuntimeError(f"display {self.display_name} is taken (/tmp/.X{number}-lock)")
        self.xvfb = subprocess.Popen(["Xvfb", self.display_name, "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                                      "-noreset"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Connecting before the server listens would fail (and leave the
        # attempt's socket open): first its socket file.
        wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{number}") or self.xvfb.poll() is not None, timeout=10)
        self.d = wait_for(self._connect, timeout=10)
        if not self.d:
            raise RuntimeError(f"Xvfb did not start on {self.display_name}: {self.xvfb.poll()}")
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        if not wait_for(lambda: self.selection_owner("WM_S0"), timeout=10):
            raise RuntimeError(f"openbox did not start: {self.wm.poll()}")
        if needs_bus:
            # The bus gets the scratch folders too: what it starts on demand
            # (xfconfd) reads the configuration from there. It forks, so it
            # is ended by the PID it prints.
            out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                                 env=self.env, stdout=subprocess.PIPE, text=True, check=True).stdout.split()
            self.bus = out[0]
            self.bus_pid = int(out[1])
            self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus
        else:
            self.bus = None

    def _connect(self):
        try:
            return display.Display(self.display_name)
        except Exception:
            return None

    def selection_owner(self, name):
        owner = self.d.get_selection_owner(self.d.intern_atom(name))
        return 0 if owner == X.NONE else getattr(owner, "id", owner)

    def bus_name_owned(self, name):
        if self.bus is None:
            return False
        return subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                               "org.freedesktop.DBus.NameHasOwner", f"string:{name}"], env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.endswith("true\n")

    def start_panel(self, ready):
        """Starts the panel; returns once ready() holds (its tray or host is
        there), failing otherwise."""
        assert self.panel is None
        command = [a.format(config=self.config) for a in self.command]
        self.log = open(os.path.join(self.folder, f"{self.host}.log"), "a")
        self.panel = subprocess.Popen(command, env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        if not wait_for(ready, timeout=20):
            raise AssertionError(f"{self.host} did not come up ({self.panel.poll()}): {self.panel_log()}")

    def panel_log(self):
        with open(os.path.join(self.folder, f"{self.host}.log")) as f:
            return f.read()[-2000:]

    def stop_panel(self):
        end(self.panel)
        self.panel = None
        self.log.close()

    def close(self):
        if self.panel is not None:
            self.stop_panel()
        if self.bus_pid is not None:
            # xfconfd, started by the bus, ends with it.
            os.kill(self.bus_pid, signal.SIGTERM)
            self.bus_pid = None
        if self.d is not None:
            self.d.close()
        for proc in (self.wm, self.xvfb):
            if proc is not None:
                end(proc)
        shutil.rmtree(self.folder, ignore_errors=True)
