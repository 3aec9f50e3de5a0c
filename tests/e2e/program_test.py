"""The built program on a real X display with a real tray host.

Usage: program_test.py PATH/TO/quellix.bin [unittest names...]
Each case copies the executable into a fresh folder (its settings file goes
beside it), starts it, looks at the X window tree and counts the settings
saves with inotify. A chosen /proc/stat is bound over the real one in a
private mount namespace; stat_writer.py keeps it advancing at chosen loads
when a case needs the bars to move.
"""
import collections
import os
import queue
import re
import resource
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import json
import operator
import zlib

from Xlib import X, display, protocol

BINARY = os.path.abspath(sys.argv.pop(1))
CAPTION = "Quellix v1.3.2 PR"
CONFIG_SIZE = 12264
STAMP = b"\x09v1.3.2 PR"
# The unprivileged user that runs the program where permissions must count.
NOBODY = 65534
WRITER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stat_writer.py")
# A stand-in StatusNotifierItem watcher and host on a private session bus.
SNI_HOST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "sni_host.py")
# The measurement scripts' readers of /proc and their stand-in /proc/stat.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import proc_cost  # noqa: E402
import stand_in_stat  # noqa: E402
# Real desktop panels as tray hosts, beside this file.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panels  # noqa: E402
import xfce_session  # noqa: E402
# Pictures of the tray that a person can look at after a run.
PICTURES = os.environ.get("QUELLIX_E2E_PICTURES", tempfile.gettempdir())

ICON = 16
BLACK = (0, 0, 0)
AQUA = (0, 255, 255)
RED = (255, 0, 0)
# Bar areas of each tray icon, in processor order, keyed by (processors,
# quad-core single icon): (left, right, top, bottom), inclusive, y = 0 at the
# top. Everything else in the 16 x 16 icon is opaque black frame.
BAR_AREAS = {
    (1, 0): [[(1, 14, 1, 14)]],
    (2, 0): [[(1, 6, 1, 14), (9, 14, 1, 14)]],
    (3, 0): [[(1, 4, 1, 14), (6, 9, 1, 14), (11, 14, 1, 14)]],
    (4, 0): [[(1, 6, 1, 14), (9, 14, 1, 14)], [(1, 6, 1, 14), (9, 14, 1, 14)]],
    (4, 1): [[(1, 6, 1, 6), (9, 14, 1, 6), (1, 6, 9, 14), (9, 14, 9, 14)]],
}


def stat_text(processors):
    lines = ["cpu  400 0 400 4000 0 0 0 0 0 0"]
    lines += [f"cpu{i} 100 0 100 1000 0 0 0 0 0 0" for i in range(processors)]
    lines += ["intr 12345 1 2 3", "ctxt 999", "btime 1700000000", "processes 10"]
    return "\n".join(lines) + "\n"


def sane_record(left=30, top=40, alpha=200, stamp=STAMP):
    """A record as the program writes it: stamp, colours, place, opacity."""
    record = bytearray(CONFIG_SIZE)
    record[0:len(stamp)] = stamp
    record[12:16] = bytes((0xFF, 0x00, 0xFF, 0))    # TrayBackColor clFuchsia
    record[16:20] = bytes((0, 0, 0, 0))             # GraphBackColor clBlack
    record[20:24] = bytes((0x00, 0x80, 0x80, 0))    # TickMarkColor clTeal
    record[24:28] = bytes((0x00, 0xFF, 0xFF, 0))    # TrayColor clAqua
    record[28:32] = bytes((0xFF, 0xFF, 0x00, 0))    # LowColor clYellow
    record[41] = 1                                  # GradientOn
    record[42] = alpha
    for n in range(10):
        name = f"Preset #{n}".encode()
        record[44 + 1220 * n] = len(name)
        record[45 + 1220 * n:45 + 1220 * n + len(name)] = name
    record[12244:12248] = struct.pack("<hh", left, top)
    return bytes(record)


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


def icon_text(areas, heights):
    """The icon as it should look, one letter a pixel: K opaque black, A a bar
    row, . see-through (the tray's own background). Bars fill the bottom
    `height` rows of their area."""
    grid = [["K"] * ICON for _ in range(ICON)]
    for (left, right, top, bottom), height in zip(areas, heights):
        for y in range(top, bottom + 1):
            grid[y][left:right + 1] = ["A" if y > bottom - height else "."] * (right - left + 1)
    return "\n".join("".join(row) for row in grid)


def argb_icon_text(data):
    """A 16 x 16 ARGB32 image in network byte order (a StatusNotifierItem's
    IconPixmap) in icon_text's letters: . for alpha 0, ? for a colour that
    is neither black nor aqua."""
    letters = {BLACK: "K", AQUA: "A"}
    rows = []
    for y in range(ICON):
        row = ""
        for x in range(ICON):
            a, r, g, b = data[4 * (y * ICON + x):4 * (y * ICON + x) + 4]
            row += "." if a == 0 else letters.get((r, g, b), "?") if a == 255 else "?"
        rows.append(row)
    return "\n".join(rows)


def write_png(path, image, scale=8):
    """Saves an Image as an RGB PNG, each pixel a scale x scale square."""
    rows = []
    for y in range(image.height):
        row = b"".join(bytes(image.pixel(x, y)) * scale for x in range(image.width))
        rows += [b"\0" + row] * scale

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))

    header = struct.pack(">IIBBBBB", image.width * scale, image.height * scale, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows)))
                + chunk(b"IEND", b""))


class Image:
    """A window's pixels as the screen shows them (24-bit colour, 32 bits a pixel)."""

    def __init__(self, window):
        g = window.get_geometry()
        self.width, self.height = g.width, g.height
        image = window.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
        self.data = image.data
        self.stride = len(self.data) // g.height
        assert image.depth == 24 and self.stride >= 4 * g.width, (image.depth, self.stride)

    def pixel(self, x, y):
        o = y * self.stride + 4 * x
        return self.data[o + 2], self.data[o + 1], self.data[o]


# Sides a tray icon is drawn at: the side its window or slot has, limited to these.
MIN_SIDE, MAX_SIDE = 12, 64


def clamp_side(side):
    return max(MIN_SIDE, min(MAX_SIDE, side))


def axis_spans(side, frame, count, separator16):
    """Pixels of `count` bars along one side: a frame of `frame` pixels at
    both ends, separators of separator16 frames, the rest shared alike; what
    does not divide widens the middle (the separator of two bars, the middle
    bar of three for one pixel over, both separators for two)."""
    separator = separator16 * frame
    rest = side - 2 * frame - (count - 1) * separator
    widths = [rest // count] * count
    over = rest % count
    if count == 2:
        separator += over
    elif over == 1:
        widths[1] += 1
    elif over == 2:
        separator += 1
    spans, at = [], frame
    for width in widths:
        spans.append((at, at + width - 1))
        at += width + separator
    return spans


def areas_at(areas, side):
    """The bar areas (left, right, top, bottom) at `side` of the layout whose
    16 x 16 areas these are: frame and separators max(1, round(side / 16))
    thick, two bars apart twice that. At 16 the areas themselves; at 22 two
    bars are columns 1-9 and 12-20, rows 1-20; at 24, 2-9 and 14-21, rows 2-21."""
    side = clamp_side(side)
    frame = (side + 8) // 16
    if len(areas) == 4:
        spans = axis_spans(side, frame, 2, 2)
        return [(*spans[i % 2], *spans[i // 2]) for i in range(4)]
    columns = axis_spans(side, frame, len(areas), 2 if len(areas) == 2 else 1)
    return [(left, right, frame, side - frame - 1) for left, right in columns]


def heights_at(areas, heights, side):
    """Bar heights at `side` for the load that fills `heights` rows of the
    16 x 16 bars exactly: the share of the scaled rows, an exact half to the
    even row (as Python's round does)."""
    scaled = areas_at(areas, side)
    return [min(b - t + 1, round(h / (bottom - top + 1) * (b - t + 1)))
            for h, (_, _, top, bottom), (_, _, t, b) in zip(heights, areas, scaled)]


def icon_text_at(areas, heights, side):
    """icon_text at `side`: the icon a tray draws for a slot of that side."""
    side = clamp_side(side)
    grid = [["K"] * side for _ in range(side)]
    for (left, right, top, bottom), height in zip(areas_at(areas, side), heights_at(areas, heights, side)):
        for y in range(top, bottom + 1):
            grid[y][left:right + 1] = ["A" if y > bottom - height else "."] * (right - left + 1)
    return "\n".join("".join(row) for row in grid)


def icon_square(image):
    """Where our icon lies in its tray window: (left, top, side), drawn at
    the window's smaller side and centred."""
    side = clamp_side(min(image.width, image.height))
    return (image.width - side) // 2, (image.height - side) // 2, side


def icon_pixel(window, x, y):
    """The pixel of the icon in a tray icon window at x, y of the 16 x 16
    picture, moved to the side it is drawn at (the pixel whose middle lies
    nearest), or None while the icon's square shows no black frame."""
    image = Image(window)
    ox, oy, side = icon_square(image)
    ring = [(i, j) for i in range(side) for j in (0, side - 1)] + [(i, j) for j in range(side) for i in (0, side - 1)]
    if any(image.pixel(ox + i, oy + j) != BLACK for i, j in ring):
        return None
    def scaled(v):
        return min(side - 1, int((v + 0.5) * side / ICON))
    return image.pixel(ox + scaled(x), oy + scaled(y))


def read_icon(image):
    """The icon in a tray icon window, in icon_text's letters (? for any
    other colour), or a line saying why there is none. It is drawn at the
    window's side (icon_square); what the window shows around it and through
    its see-through parts is the tray's background: the colour around it
    where there is room, else the commonest colour in it that is neither
    black nor aqua."""
    ox, oy, side = icon_square(image)
    inside = [(x, y) for y in range(oy, oy + side) for x in range(ox, ox + side)]
    around = [(x, y) for y in range(image.height) for x in range(image.width)
              if not (ox <= x < ox + side and oy <= y < oy + side)]
    if around:
        background = image.pixel(*around[0])
        stray = [(x, y) for x, y in around if image.pixel(x, y) != background]
        if stray:
            x, y = stray[0]
            return f"pixel {x},{y} outside the icon is {image.pixel(x, y)}, the tray is {background}"
    else:
        others = collections.Counter(image.pixel(x, y) for x, y in inside) - collections.Counter()
        others = [c for c, _ in others.most_common() if c not in (BLACK, AQUA)]
        background = others[0] if others else None
    if background in (BLACK, AQUA):
        return f"the tray background {background} cannot be told from the icon's colours"
    letters = {BLACK: "K", AQUA: "A", background: "."}
    return "\n".join("".join(letters.get(image.pixel(ox + x, oy + y), "?") for x in range(side))
                     for y in range(side))


wait_for = panels.wait_for


def busy_thread(pid):
    """True while a thread of pid other than its first is on a processor:
    with the window hidden, only the sampler thread's tick runs."""
    for tid in os.listdir(f"/proc/{pid}/task"):
        if int(tid) == pid:
            continue
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if state == "R":
            return True
    return False


# Graph rows as the rainbow gradient colours them, top row first ($00BBGGRR).
RAINBOW = [
    0x00000DFF, 0x00001BFF, 0x000029FF, 0x000036FF, 0x000045FF, 0x000055FF, 0x000065FF, 0x000075FF, 0x000086FF,
    0x000099FF, 0x0000ACFF, 0x0000BFFF, 0x0000C9FF, 0x0000D4FF, 0x0000DFFF, 0x0000E9FF, 0x0000F4FF, 0x0000FFFF,
    0x0000FFE4, 0x0000FFC8, 0x0000FFAC, 0x0000FF91, 0x0000FF72, 0x0000FF4C, 0x0000FF26, 0x001BFF00, 0x0036FF00,
    0x0051FF00, 0x006CFF00, 0x0087FF00, 0x00A1FF00, 0x00BAFF00, 0x00D4FF00, 0x00EDFF00, 0x00FFF400, 0x00FFD400,
    0x00FFB400, 0x00FF9400, 0x00FF7500, 0x00FF5500, 0x00FF3500, 0x00FF1509, 0x00FF0027, 0x00FF0044, 0x00FF0061,
    0x00FF007F, 0x00FF009F, 0x00FF00BF, 0x00FF00DF, 0x00FF00FF,
]
# The scale strip beside each graph: X aqua, . teal; labels 90, 70, 50, 30, 10.
STRIP_LABELS = {3: ".XXX.XXX.", 4: ".X.X.X.X.", 5: ".XXX.X.X.", 6: "...X.X.X.", 7: "...X.XXX.",
                13: ".XXX.XXX.", 14: "...X.X.X.", 15: "...X.X.X.", 16: "...X.X.X.", 17: "...X.XXX.",
                23: ".XXX.XXX.", 24: ".X...X.X.", 25: ".XXX.X.X.", 26: "...X.X.X.", 27: ".XXX.XXX.",
                33: ".XXX.XXX.", 34: "...X.X.X.", 35: ".XXX.X.X.", 36: "...X.X.X.", 37: ".XXX.XXX.",
                43: "..X.XXX..", 44: "..X.X.X..", 45: "..X.X.X..", 46: "..X.X.X..", 47: "..X.XXX.."}
TEAL = (0x00, 0x80, 0x80)
# Graph i's top-left corner in the window's client area.
GRAPH_LEFT, GRAPH_TOP, GRAPH_STEP = 12, 68, 58


def rgb(colour):
    """$00BBGGRR as an (r, g, b) tuple."""
    return colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF


def graph_text(image, i, legend):
    """Graph i as text, one letter a pixel from legend ((r, g, b) -> letter), ? for other colours."""
    top = GRAPH_TOP + GRAPH_STEP * i
    return "\n".join("".join(legend.get(image.pixel(GRAPH_LEFT + x, top + y), "?") for x in range(418))
                     for y in range(50))


def expected_graph(samples, full):
    """A graph after `samples` ticks from start-up, as graph_text writes it
    with legend strips: # aqua, : teal; grid: . background, + tick; a column
    of a full (100 %) sample: 0..9 and a..z, A..N for the rainbow rows."""
    rows = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN"
    lines = []
    for y in range(50):
        strip = "".join("#" if c == "X" else ":" for c in STRIP_LABELS.get(y, "........."))
        plot = ""
        for x in range(9, 409):
            if full and x > 408 - samples:
                plot += rows[y]
            else:
                # Counts run on from the start-up grid (pairs at 11-12, ...,
                # 407-408): column x has count (x - 408 + samples) mod 6, and
                # counts 5 and 6 carry the tick marks.
                count = (x - 408 + samples) % 6
                plot += "+" if count in (5, 0) and y % 5 == 0 else "."
        lines.append(strip + plot + strip)
    return "\n".join(lines)


def expected_look(samples, full, rainbow):
    """expected_graph for a look drawn in one curve colour (W) when not rainbow."""
    text = expected_graph(samples, full)
    return text if rainbow else re.sub("[0-9a-zA-N]", "W", text)


def look_legend(back, ticks, curve=None):
    """graph_text's legend for graphs in the colours back, ticks ($00BBGGRR)
    and either one curve colour (W) or, without one, the rainbow rows."""
    if curve is None:
        legend = {rgb(c): "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN"[y] for y, c in enumerate(RAINBOW)}
    else:
        legend = {rgb(curve): "W"}
    legend.update({AQUA: "#", TEAL: ":", rgb(back): ".", rgb(ticks): "+"})
    assert len(legend) == (54 if curve is None else 5), "two parts of the look share a colour"
    return legend


def put_preset(record, n, name, look, icon, reserved=b""):
    """Fills preset slot n of a record: its name (bytes), its look (back,
    ticks, low, mid, high, gradient on, gradient mode, curve mode, upper edge
    line), its icon (x, y) -> $00BBGGRR and the start of its reserved bytes."""
    base = 44 + 1220 * n
    record[base] = len(name)
    record[base + 1:base + 1 + len(name)] = name
    for x in range(ICON):
        for y in range(ICON):
            struct.pack_into("<I", record, base + 36 + 64 * x + 4 * y, icon(x, y))
    back, ticks, low, mid, high, on, mode, curve, upper = look
    struct.pack_into("<IIIIIBBBxI", record, base + 1060, back, ticks, low, mid, high, on, mode, curve, upper)
    record[base + 1088:base + 1088 + len(reserved)] = reserved


def framed(colour):
    """An icon of one colour inside a black one-pixel frame."""
    return lambda x, y: 0 if x in (0, ICON - 1) or y in (0, ICON - 1) else colour


def icon_in(pixel, left, top, width, height):
    """The 16 x 16 picture (rows of (r, g, b)) inside the only black 16 x 16
    frame in the area, None when there is no such frame or more than one."""
    places = []
    for oy in range(top, top + height - ICON + 1):
        for ox in range(left, left + width - ICON + 1):
            if all(pixel(ox + i, oy + j) == BLACK for i in range(ICON) for j in (0, ICON - 1)) and \
                    all(pixel(ox + i, oy + j) == BLACK for j in range(ICON) for i in (0, ICON - 1)):
                places.append((ox, oy))
    if len(places) != 1:
        return None
    ox, oy = places[0]
    return [[pixel(ox + x, oy + y) for x in range(ICON)] for y in range(ICON)]


def inside(icon):
    """The colours inside an icon's frame."""
    return {icon[y][x] for y in range(1, ICON - 1) for x in range(1, ICON - 1)}


def claim_name(config):
    """The abstract socket name by which the program claims its settings file:
    the folder made canonical, the file name, 64-bit FNV-1a."""
    text = os.path.join(os.path.realpath(os.path.dirname(config)), os.path.basename(config)).encode()
    value = 14695981039346656037
    for byte in text:
        value = ((value ^ byte) * 1099511628211) % 2 ** 64
    return f"-{value:016x}"


def claimed(config):
    """The abstract Unix socket name by which a process holds the settings
    file's claim, None while nobody does."""
    with open("/proc/net/unix") as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            if len(fields) == 8 and fields[-1].startswith("@quellix-") and fields[-1].endswith(claim_name(config)):
                return fields[-1]
    return None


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

    def _tops(self):
        """The top-level windows (without a window manager: the root's children)."""
        return self.root.query_tree().children

    def tray_icons(self):
        """Icon windows of quellix.bin embedded in the tray host's panel."""
        icons = []
        for top in self._tops():
            if self._name(top) == "panel":
                for w in self._descendants(top):
                    cls = self._class(w)
                    if cls and cls[0] == "quellix.bin":
                        icons.append(w)
        return icons

    def panel(self):
        for top in self._tops():
            if self._name(top) == "panel":
                return top
        return None

    def main_window(self):
        for top in self._tops():
            if self._name(top) == CAPTION:
                return top
        return None

    def viewable(self, w):
        return w.get_attributes().map_state == X.IsViewable

    def compositor(self):
        """The owner of screen 0's compositing manager selection, 0 for none."""
        atom = self.d.intern_atom("_NET_WM_CM_S0", only_if_exists=True)
        if atom == X.NONE:
            return 0
        owner = self.d.get_selection_owner(atom)
        return getattr(owner, "id", owner)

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

    def error_box(self, pid=None):
        """A message box of the program (titled with the application's name),
        of the process pid if given."""
        net_wm_pid = self.d.intern_atom("_NET_WM_PID")
        for top in self.root.query_tree().children:
            try:
                cls = self._class(top)
                if not (cls and cls[0] == "quellix.bin" and self._name(top) == "Quellix" and self.viewable(top)):
                    continue
                owner = top.get_full_property(net_wm_pid, X.AnyPropertyType)
            except Exception:
                continue    # gone while we looked
            if pid is None or (owner and owner.value[0] == pid):
                return top
        return None

    def main_windows(self):
        """The program's main windows by process id (_NET_WM_PID)."""
        net_wm_pid = self.d.intern_atom("_NET_WM_PID")
        windows = {}
        for top in self.root.query_tree().children:
            try:
                if self._name(top) != CAPTION:
                    continue
                owner = top.get_full_property(net_wm_pid, X.AnyPropertyType)
            except Exception:
                continue    # gone while we looked
            if owner:
                windows[owner.value[0]] = top
        return windows

    def opacity(self, w):
        """The window's _NET_WM_WINDOW_OPACITY as 0..1, None when not set."""
        prop = w.get_full_property(self.d.intern_atom("_NET_WM_WINDOW_OPACITY"), X.AnyPropertyType)
        return prop.value[0] / 0xFFFFFFFF if prop else None

    def send_close(self, w):
        event = protocol.event.ClientMessage(window=w, client_type=self.wm_protocols,
                                             data=(32, [self.wm_delete, X.CurrentTime, 0, 0, 0]))
        w.send_event(event)
        self.d.flush()


class WmDesktop(Desktop):
    """The desktop with a window manager, which puts each window it manages
    into a frame of its own: the clients inside the frames count as the
    top-level windows."""

    def _tops(self):
        tops = []
        for top in self.root.query_tree().children:
            try:
                if self._name(top) is not None or top.get_attributes().override_redirect:
                    tops.append(top)
                else:
                    tops += [w for w in self._descendants(top) if self._name(w) is not None]
            except Exception:
                pass    # gone while we looked
        return tops

    def net_wm_state(self, w):
        """The names of the window's _NET_WM_STATE atoms."""
        prop = w.get_full_property(self.d.intern_atom("_NET_WM_STATE"), X.AnyPropertyType)
        return {self.d.get_atom_name(a) for a in prop.value} if prop else set()


def screenshot(name):
    """The whole screen as `import` takes it: saved as PICTURES/name.png for a
    person to look at, and returned as a pixel reader (x, y) -> (r, g, b)."""
    ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], check=True,
                         stdout=subprocess.PIPE).stdout
    subprocess.run(["convert", "ppm:-", os.path.join(PICTURES, name + ".png")], input=ppm, check=True)
    # P6, width, height, maximum 255, then the RGB bytes, which end the file.
    fields = ppm.split(maxsplit=4)
    width, height = int(fields[1]), int(fields[2])
    assert fields[0] == b"P6" and fields[3] == b"255", fields[:4]
    data = ppm[len(ppm) - width * height * 3:]

    def pixel(x, y):
        o = 3 * (y * width + x)
        return data[o], data[o + 1], data[o + 2]
    return pixel


class Program:
    """One run of the program in its own folder, optionally on a chosen /proc/stat."""

    def __init__(self, processors=None, x4_single_icon=None, loads=None, stat=None, settings=None, user=None,
                 settings_owner=True, file_size_limit=None, env=None, phases=None):
        """With loads (one per processor, 0..1) the stat file's idle counters
        follow the clock at those loads; without, the file stays as written
        (stat: its text instead of the processors' usual one). With phases
        (loads as "0.2,0.8", one string per phase) the loads move on to the
        next phase at each read of the file, that is every tick. settings(path)
        puts what the case needs at the settings path. user: run as that uid,
        in a folder open to all, owning what settings() put there unless
        settings_owner is false.
        file_size_limit: RLIMIT_FSIZE in bytes."""
        self.dir = tempfile.mkdtemp(prefix="quellix-e2e-")
        self.binary = os.path.join(self.dir, "quellix.bin")
        self.config = os.path.join(self.dir, "quellix.cfg")
        shutil.copy2(BINARY, self.binary)
        self.processors = processors
        self.writer = None
        if processors is not None:
            self.stat = os.path.join(self.dir, "stat")
            if phases is not None:
                self.writer = stand_in_stat.start_writer(self.stat, phases)
            elif loads is None:
                with open(self.stat, "w") as f:
                    f.write(stat if stat is not None else stat_text(processors))
            else:
                assert len(loads) == processors
                # A rewrite every 5 ms keeps the idle growth the program sees
                # over a 500 ms tick within about 1.5 jiffies of the load's:
                # 3 %, inside the half row (3.6 %) of a 14-row bar.
                self.writer = subprocess.Popen(
                    [sys.executable, WRITER, self.stat, ",".join(map(str, loads)), "--follow-stdin",
                     "--period", "0.005"],
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
                assert self.writer.stdout.readline() == "ready\n", self.writer.poll()
        if x4_single_icon is not None:
            record = bytearray(CONFIG_SIZE)
            # Colours are little-endian $00BBGGRR. The empty part of the bars
            # is clFuchsia, the icons' transparent colour: see-through.
            record[12:16] = bytes((0xFF, 0x00, 0xFF, 0))    # TrayBackColor clFuchsia
            record[24:28] = bytes((0x00, 0xFF, 0xFF, 0))    # TrayColor clAqua
            record[40] = x4_single_icon
            record[42] = 200          # opacity
            with open(self.config, "wb") as f:
                f.write(record)
        if settings is not None:
            settings(self.config)
        if user is not None:
            os.chmod(self.dir, 0o777)
            for name in os.listdir(self.dir) if settings_owner else []:
                if name.startswith(".quellix.cfg") or name == "quellix.cfg":
                    os.chown(os.path.join(self.dir, name), user, user, follow_symlinks=False)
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
        if user is not None:
            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + command

        def limit():
            if file_size_limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))

        self.proc = subprocess.Popen(command, cwd=self.dir, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, env=env, preexec_fn=limit)

    def set_loads(self, loads):
        """The processors' loads from now on."""
        self.writer.stdin.write(",".join(map(str, loads)) + "\n")
        self.writer.stdin.flush()

    def saves(self):
        """How many times the settings file was written (atomic rename or in place)."""
        time.sleep(0.3)
        self.watch.terminate()
        out, _ = self.watch.communicate(timeout=5)
        return sum(1 for line in out.splitlines() if line.split(" ")[-1] == "quellix.cfg")

    def wait(self, timeout=10):
        return self.proc.wait(timeout=timeout)

    def ends_within(self, timeout):
        """The exit status, or None if the program still runs after timeout seconds."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def settings_bytes(self):
        with open(self.config, "rb") as f:
            return f.read()

    def close(self):
        for child in (self.proc, self.watch, self.writer):
            if child is None:
                continue
            if child.poll() is None:
                child.kill()
                child.wait()
            for stream in (child.stdin, child.stdout, child.stderr):
                if stream:
                    stream.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class SessionManager:
    """The stand-in session manager (SessionManagerStandIn.cpp): commands in,
    what the client did out, one line each."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="quellix-sm-")
        # No ICE authority file: the stand-in lets any local client in.
        self.env = dict(os.environ, ICEAUTHORITY=os.path.join(self.dir, "iceauthority"))
        self.proc = subprocess.Popen([os.environ["QUELLIX_SESSION_MANAGER"]], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, env=self.env)
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=lambda: [self.lines.put(line.strip()) for line in self.proc.stdout],
                                       daemon=True)
        self.reader.start()
        first = self.lines.get(timeout=10)
        assert first.startswith("address "), first
        self.env["SESSION_MANAGER"] = first.split(" ", 1)[1]

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def expect(self, event, timeout=10):
        """Waits for the line `event`; returns the lines seen up to it, or
        fails with them."""
        seen = []
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                seen.append(self.lines.get(timeout=max(0.01, end - time.monotonic())))
            except queue.Empty:
                break
            if seen[-1] == event:
                return seen
        raise AssertionError(f"the session manager did not see {event!r}; it saw {seen}")

    def close(self):
        self.proc.stdin.close()    # its end
        self.proc.wait(timeout=10)
        self.reader.join(timeout=10)
        self.proc.stdout.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class TrayHosts:
    """The tray hosts of one case, each started and stopped at will: the test
    desktop's XEmbed tray (trayer) and a stand-in StatusNotifierItem watcher
    and host on a private session bus. The desktop's tray runs again at the
    end, as the other cases expect it."""

    DESKTOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "desktop.sh")

    def __init__(self):
        import dbus  # the system interpreter's; only these cases need it
        self.dbus = dbus
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.bus.stdout.readline().strip()
        assert self.address, self.bus.poll()
        self.env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        self.connection = dbus.bus.BusConnection(self.address)
        self.folder = tempfile.mkdtemp(prefix="quellix-hosts-")
        self.host = None
        self.stats = None
        self.hosts = 0

    def xembed(self, running):
        """Starts (a new) or stops the desktop's XEmbed tray; returns once it
        shows or has gone."""
        subprocess.run([self.DESKTOP, "restart-tray" if running else "stop-tray", os.environ["DISPLAY"]],
                       check=True, stdout=subprocess.DEVNULL)

    def start_host(self):
        """A new stand-in watcher and host; returns once it owns its name."""
        assert self.host is None
        self.hosts += 1
        self.stats = os.path.join(self.folder, f"host-{self.hosts}.json")
        self.host = subprocess.Popen(["/usr/bin/python3", SNI_HOST, "--stats", self.stats], env=self.env)
        assert wait_for(lambda: os.path.exists(self.stats) or self.host.poll() is not None), self.host.poll()
        assert self.host.poll() is None, self.host.poll()

    def stop_host(self):
        self.host.terminate()
        self.host.wait(timeout=10)
        self.host = None

    def host_counts(self):
        """The stand-in's counts now."""
        before = os.stat(self.stats).st_mtime_ns
        self.host.send_signal(signal.SIGUSR1)
        wait_for(lambda: os.stat(self.stats).st_mtime_ns != before, timeout=2)
        with open(self.stats) as f:
            return json.load(f)

    def items(self):
        """The items registered with the stand-in watcher now: "name path"."""
        watcher = self.connection.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                             introspect=False)
        return [str(i) for i in watcher.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
                                            dbus_interface="org.freedesktop.DBus.Properties")]

    def item(self, key):
        name, path = key.split(" ")
        return self.connection.get_object(name, path, introspect=False)

    def item_property(self, key, name):
        return self.item(key).Get("org.kde.StatusNotifierItem", name,
                                  dbus_interface="org.freedesktop.DBus.Properties")

    def item_icon(self, key):
        """The item's 16 x 16 picture in icon_text's letters."""
        for width, height, data in self.item_property(key, "IconPixmap"):
            if (width, height) == (ICON, ICON):
                return argb_icon_text(bytes(data))
        return "no 16 x 16 picture"

    def close(self):
        self.connection.close()
        if self.host is not None:
            self.host.terminate()
            self.host.wait(timeout=10)
        self.bus.terminate()
        self.bus.wait(timeout=10)
        self.bus.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)
        self.xembed(True)


class ProgramTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.programs = []

    def tearDown(self):
        for p in self.programs:
            p.close()

    def start(self, processors=None, x4_single_icon=None, loads=None, **options):
        p = Program(processors, x4_single_icon, loads, **options)
        self.programs.append(p)
        return p

    def started(self, program, entries):
        """Waits until the tray shows the entries and the window has hidden itself."""
        icons = wait_for(lambda: len(self.desktop.tray_icons()) == entries and self.desktop.tray_icons())
        self.assertEqual(len(self.desktop.tray_icons()), entries, program.proc.poll())
        window = wait_for(self.desktop.main_window)
        self.assertIsNotNone(window)
        self.start_up_done(window)
        self.assertFalse(self.desktop.viewable(window))
        return icons, window

    def start_up_done(self, window):
        """Waits until the window was hidden once: its stored opacity (200 of
        255 unless a case stores another; not 0, not 255) replaces the 0 it
        starts with."""
        self.assertTrue(wait_for(lambda: self.desktop.opacity(window) not in (None, 0), timeout=10))

    def test_Layouts(self):
        # processors, quad-core single icon, tray entries, window height
        cases = [(1, 0, 1, 206), (2, 0, 1, 264), (3, 1, 1, 322), (4, 0, 2, 380), (4, 1, 1, 380), (6, 0, 2, 380)]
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

    def test_StartUpWithoutCompositor(self):
        # Opacity cannot hide a window where no compositor runs: during the
        # start-up the window must not be mapped at all, not even briefly.
        self.assertEqual(self.desktop.compositor(), 0, "this test needs a desktop without a compositor")
        watch = display.Display()
        watch.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        watch.sync()
        try:
            p = self.start(2, 0)
            window = wait_for(self.desktop.main_window)
            self.assertIsNotNone(window, p.proc.poll())
            self.start_up_done(window)
            watch.sync()
            mapped = []
            while watch.pending_events():
                event = watch.next_event()
                if event.type == X.MapNotify:
                    mapped.append(event.window.id)
            self.assertNotIn(window.id, mapped)
            self.assertFalse(self.desktop.viewable(window))
            # Shown later, it is mapped as any window.
            self.desktop.send_close(window)
            self.assertTrue(wait_for(lambda: self.desktop.viewable(window), timeout=5))
        finally:
            watch.close()

    def test_TrayClickXEmbed(self):
        # An XEmbed tray reports a click, then a double click: only the
        # double click shows or hides the window. No settings file: the
        # window appears centred, away from the tray.
        p = self.start(2)
        icons, window = self.started(p, 1)
        x, y, w, h = self.desktop.geometry(icons[0])
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)
        time.sleep(1.0)  # past the double-click interval: one click, alone
        self.assertFalse(self.desktop.viewable(window))
        for viewable in (True, False):
            subprocess.run(["xdotool", "click", "--repeat", "2", "--delay", "60", "1"], check=True)
            self.assertTrue(wait_for(lambda: self.desktop.viewable(window) == viewable, timeout=5), viewable)
            time.sleep(1.0)  # the next click starts a new double click

    def test_TrayClickStatusNotifier(self):
        # A StatusNotifierItem host reports a click as activation, never as a
        # double click: there activation shows or hides the window.
        import dbus  # the system interpreter's; only this case needs it

        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        stats = os.path.join(tempfile.mkdtemp(prefix="quellix-sni-"), "host.json")
        host = p = None
        try:
            address = bus.stdout.readline().strip()
            self.assertTrue(address, bus.poll())
            env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
            host = subprocess.Popen(["/usr/bin/python3", SNI_HOST, "--stats", stats], env=env)
            self.assertTrue(wait_for(lambda: os.path.exists(stats) or host.poll() is not None), host.poll())
            p = self.start(2, 0, [1, 1], env=env)
            window = wait_for(self.desktop.main_window)
            self.assertIsNotNone(window, p.proc.poll())
            self.start_up_done(window)
            connection = dbus.bus.BusConnection(address)
            watcher = connection.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                            introspect=False)

            def items():
                return watcher.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
                                   dbus_interface="org.freedesktop.DBus.Properties")

            registered = wait_for(items)
            self.assertEqual(len(registered), 1, registered)
            self.assertEqual(self.desktop.tray_icons(), [], "the icon went to the XEmbed tray")
            name, path = str(registered[0]).split(" ")
            item = connection.get_object(name, path, introspect=False)

            # The bars reach this host too, through the interface thread:
            # both processors fully busy.
            def icon():
                pixmaps = item.Get("org.kde.StatusNotifierItem", "IconPixmap",
                                   dbus_interface="org.freedesktop.DBus.Properties")
                for width, height, data in pixmaps:
                    if (width, height) == (ICON, ICON):
                        return argb_icon_text(bytes(data))
                return f"no {ICON} x {ICON} image among {[(int(w), int(h)) for w, h, _ in pixmaps]}"

            full = icon_text(BAR_AREAS[(2, 0)][0], [14, 14])
            wait_for(lambda: icon() == full, timeout=5)
            self.assertEqual(icon(), full)
            for viewable in (True, False):
                item.Activate(0, 0, dbus_interface="org.kde.StatusNotifierItem")
                self.assertTrue(wait_for(lambda: self.desktop.viewable(window) == viewable, timeout=5), viewable)
                time.sleep(1.0)  # past the double-click time: the next activation is a gesture of its own
            connection.close()
        finally:
            if p is not None:
                p.close()  # before its bus goes
            for child in (host, bus):
                if child is not None and child.poll() is None:
                    child.terminate()
                    child.wait(timeout=10)
            bus.stdout.close()
            shutil.rmtree(os.path.dirname(stats), ignore_errors=True)

    def test_DetailedTooltipStatusNotifier(self):
        # A StatusNotifierItem host reports no mouse motion: with the detailed
        # tooltip on (stored in the settings), the item's tooltip follows the
        # ticks by itself. Both processors fully busy.
        def detailed(path):
            with open(path, "r+b") as f:
                f.seek(12260)  # DetailedTrayHint
                f.write(b"\x01")

        hosts, p, _ = self.hosts_case(xembed=False, status_notifier=True, loads=[1, 1], settings=detailed)
        self.assertTrue(wait_for(hosts.items, timeout=self.MOVE_SECONDS), p.proc.poll())
        key = hosts.items()[0]

        def tooltip():
            _, _, title, text = hosts.item_property(key, "ToolTip")
            return str(title) + str(text)

        want = "C 100.0% 100.0% \r\nA 100.0% 100.0% \r\nMhz"
        self.assertTrue(wait_for(lambda: tooltip() == want, timeout=5), repr(tooltip()))

    # The tray cases that follow the hosts run two processors, at 3 of 14
    # rows and full. A host that comes is served within a second.
    HOST_LOADS = [3 / 14, 1.0]
    HOST_BARS = icon_text(BAR_AREAS[(2, 0)][0], [3, 14])
    MOVE_SECONDS = 1.0

    def hosts_case(self, xembed, status_notifier=False, loads=None, settings=None):
        """Private tray hosts for this case, the desktop's tray and the
        stand-in host running or not, and the program started on them (at
        HOST_LOADS unless given, `settings` as for Program); returns both and its window."""
        hosts = TrayHosts()
        self.addCleanup(hosts.close)  # after tearDown has ended the program
        if not xembed:
            hosts.xembed(False)
        if status_notifier:
            hosts.start_host()
        loads = loads or self.HOST_LOADS
        p = self.start(len(loads), 0, loads, env=hosts.env, settings=settings)
        window = wait_for(self.desktop.main_window)
        self.assertIsNotNone(window, p.proc.poll())
        self.start_up_done(window)
        return hosts, p, window

    def assert_docked(self, p):
        """Our icon docks in the XEmbed tray within a second, once, with the bars."""
        self.assertTrue(wait_for(lambda: self.desktop.tray_icons(), timeout=self.MOVE_SECONDS), p.proc.poll())
        self.assertEqual(wait_for(lambda: self.tray_icons_text() == self.HOST_BARS, timeout=5) and self.HOST_BARS,
                         self.tray_icons_text())
        time.sleep(0.6)  # past a tick: no second window follows
        self.assertEqual(len(self.desktop.tray_icons()), 1)

    def assert_registered(self, hosts, p):
        """Our item is registered with the stand-in watcher within a second,
        once, with the bars, the hint and the menu; returns it."""
        self.assertTrue(wait_for(hosts.items, timeout=self.MOVE_SECONDS), p.proc.poll())
        key = hosts.items()[0]
        self.assertEqual(wait_for(lambda: hosts.item_icon(key) == self.HOST_BARS, timeout=5) and self.HOST_BARS,
                         hosts.item_icon(key))
        self.assertEqual(str(hosts.item_property(key, "ToolTip")[2]), "Core 0,1")
        # The menu on the bus beside it, for a host that draws it itself.
        self.assertEqual(str(hosts.item_property(key, "Menu")), "/MenuBar")
        self.assertFalse(bool(hosts.item_property(key, "ItemIsMenu")))
        time.sleep(0.6)
        self.assertEqual(hosts.items(), [key])
        self.assertEqual(hosts.host_counts()["registrations"], 1)
        return key

    def assert_activation_shows(self, hosts, key, window):
        for viewable in (True, False):
            hosts.item(key).Activate(0, 0, dbus_interface="org.kde.StatusNotifierItem")
            self.assertTrue(wait_for(lambda: self.desktop.viewable(window) == viewable, timeout=5), viewable)
            time.sleep(1.0)  # past the double-click time: the next activation is a gesture of its own

    NO_TRAY_LINE = "quellix: no system tray found; the window stays open and closing it ends the program"

    def test_NoTrayKeepsTheWindowOpen(self):
        # Neither an XEmbed tray nor a StatusNotifierItem host: hidden, the
        # window could never be had back, so it stays, and closing it is the
        # exit, which saves as the tray menu's Exit does.
        hosts, p, window = self.hosts_case(xembed=False)
        self.assertTrue(wait_for(lambda: self.desktop.viewable(window), timeout=5))
        time.sleep(0.6)
        self.assertTrue(self.desktop.viewable(window))
        self.desktop.send_close(window)
        self.assertEqual(p.ends_within(10), 0)
        self.assertEqual(p.saves(), 1)
        self.assertEqual(len(p.settings_bytes()), CONFIG_SIZE)
        self.assertEqual(p.settings_bytes()[1:10], b"v1.3.2 PR")
        self.assertEqual(p.proc.stdout.read().splitlines().count(self.NO_TRAY_LINE), 1)

    def use_window(self, window):
        """A click in the window's graphs, as a user who looks at it."""
        x, y, w, h = self.desktop.geometry(window)
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)

    def test_XEmbedTrayComesLate(self):
        # Started before any tray, as autostart may run before the panel, and
        # the window used meanwhile: it stays open when the tray comes, then
        # a close hides it again.
        hosts, p, window = self.hosts_case(xembed=False)
        self.assertEqual(self.desktop.tray_icons(), [])
        self.assertTrue(wait_for(lambda: self.desktop.viewable(window), timeout=5))
        self.use_window(window)
        hosts.xembed(True)
        self.assert_docked(p)
        self.assertTrue(self.desktop.viewable(window), "the window hid after it was used")
        self.desktop.send_close(window)
        self.assertTrue(wait_for(lambda: not self.desktop.viewable(window), timeout=5))
        self.assertIsNone(p.proc.poll())
        self.assertEqual(self.show_window(p).id, window.id)
        self.desktop.send_close(window)
        # Neither the time without a tray nor the XEmbed tray keeps the icon
        # from a StatusNotifierItem host later.
        hosts.xembed(False)
        hosts.start_host()
        self.assert_registered(hosts, p)

    def test_StatusNotifierHostComesLate(self):
        hosts, p, window = self.hosts_case(xembed=False)
        self.assertTrue(wait_for(lambda: self.desktop.viewable(window), timeout=5))  # no tray yet
        self.use_window(window)
        hosts.start_host()
        key = self.assert_registered(hosts, p)
        self.assertEqual(self.desktop.tray_icons(), [])
        self.assertTrue(self.desktop.viewable(window), "the window hid after it was used")
        self.desktop.send_close(window)
        self.assertTrue(wait_for(lambda: not self.desktop.viewable(window), timeout=5))
        self.assert_activation_shows(hosts, key, window)

    LATE_TRAY_LINE = "quellix: a system tray came; the window hides into it"

    def test_LateTrayHidesTheWindow(self):
        # At login the program and the panel start together: a tray that comes
        # 1, 3 or 10 s after the program, the window untouched meanwhile, has
        # the window hide into it as at a start with a tray; from then on a
        # close request shows and hides it.
        for seconds, status_notifier in ((1, False), (3, False), (10, False), (3, True)):
            with self.subTest(seconds=seconds, status_notifier=status_notifier):
                began = time.monotonic()
                hosts, p, window = self.hosts_case(xembed=False)
                try:
                    self.assertTrue(wait_for(lambda: self.desktop.viewable(window), timeout=5))
                    time.sleep(max(0.0, began + seconds - time.monotonic()))
                    self.assertTrue(self.desktop.viewable(window))
                    if status_notifier:
                        hosts.start_host()
                        key = self.assert_registered(hosts, p)
                    else:
                        hosts.xembed(True)
                        self.assert_docked(p)
                    self.assertTrue(wait_for(lambda: not self.desktop.viewable(window), timeout=5),
                                    "the window stayed open when the tray came")
                    if status_notifier:
                        # Hidden into the tray as the menu's command hides it,
                        # the menu offers to show it again.
                        self.assertTrue(wait_for(lambda: [i["label"] for i in self.host_menu(hosts, key)][:1]
                                                 == ["Unhide Tool"], timeout=5), self.host_menu(hosts, key))
                    self.desktop.send_close(window)
                    self.assertTrue(wait_for(lambda: self.desktop.viewable(window), timeout=5))
                    self.desktop.send_close(window)
                    self.assertTrue(wait_for(lambda: not self.desktop.viewable(window), timeout=5))
                    self.assertIsNone(p.proc.poll())
                    p.proc.send_signal(signal.SIGTERM)
                    self.assertEqual(p.ends_within(10), 0)
                    lines = p.proc.stdout.read().splitlines()
                    self.assertEqual((lines.count(self.NO_TRAY_LINE), lines.count(self.LATE_TRAY_LINE)), (1, 1))
                finally:
                    p.close()
                    self.programs.remove(p)
                    self.doCleanups()  # this case's hosts: the desktop's tray runs again

    def test_TrayAfterTheWaitLeavesTheWindowOpen(self):
        # No tray for the whole wait (30 s, the program's own constant: this
        # case takes that long): the window stays open, and a tray that comes
        # later has the icon but leaves the window as it is.
        hosts, p, window = self.hosts_case(xembed=False)
        self.assertTrue(wait_for(lambda: self.desktop.viewable(window), timeout=5))
        time.sleep(31)
        self.assertTrue(self.desktop.viewable(window))
        hosts.xembed(True)
        self.assert_docked(p)
        time.sleep(1)
        self.assertTrue(self.desktop.viewable(window), "a tray after the wait hid the window")
        self.assertIsNone(p.proc.poll())

    TRAY_MENU = [("standard", "Unhide Tool"), ("separator", ""), ("standard", "Exit")]

    def host_menu(self, hosts, key):
        """The top-level items of our menu as the stand-in host read it last."""
        return hosts.host_counts()["menus"].get(key, [])

    def menu_event(self, hosts, key, item_id, event="clicked"):
        menu = hosts.connection.get_object(key.split(" ")[0], "/MenuBar", introspect=False)
        menu.Event(item_id, event, hosts.dbus.Int32(0, variant_level=1), 0, signature="isvu",
                   dbus_interface="com.canonical.dbusmenu")

    def test_TrayMenuStatusNotifier(self):
        # A host that draws our menu itself: it reads the items with their
        # pictures, a click on "Unhide Tool" there shows the window, the
        # caption follows with one update, nothing goes out per tick, and
        # "Exit" ends the program with one save.
        hosts, p, window = self.hosts_case(xembed=False, status_notifier=True)
        key = self.assert_registered(hosts, p)
        items = wait_for(lambda: self.host_menu(hosts, key), timeout=5)
        self.assertEqual([(i["type"], i["label"]) for i in items], self.TRAY_MENU)
        self.assertTrue(all(i["enabled"] and i["visible"] for i in items), items)
        self.assertEqual(len({i["id"] for i in items}), 3, items)
        for i in (items[0], items[2]):
            png = bytes.fromhex(i["icon_data"])
            # The PNG header's IHDR: 16 x 16.
            self.assertEqual((png[:8], png[12:16], png[16:24]),
                             (b"\x89PNG\r\n\x1a\n", b"IHDR", bytes((0, 0, 0, 16, 0, 0, 0, 16))), i)
        self.assertNotEqual(items[0]["icon_data"], items[2]["icon_data"])
        self.assertEqual(items[1]["icon_data"], "")
        counts = hosts.host_counts()
        self.assertEqual(counts["menu_fetch_errors"], 0)
        self.assertEqual((counts["layout_updated_signals"], counts["properties_updated_signals"]), (0, 0))

        self.menu_event(hosts, key, items[0]["id"])
        self.assertTrue(wait_for(lambda: self.desktop.viewable(window), timeout=5))
        self.assertTrue(wait_for(lambda: [i["label"] for i in self.host_menu(hosts, key)][:1] == ["Hide Tool"],
                                 timeout=5), self.host_menu(hosts, key))
        time.sleep(1.2)    # past two ticks: nothing more on the bus
        counts = hosts.host_counts()
        self.assertEqual((counts["layout_updated_signals"], counts["properties_updated_signals"]), (1, 1))
        self.assertEqual([i["id"] for i in counts["menus"][key]], [i["id"] for i in items])
        with self.assertRaises(hosts.dbus.exceptions.DBusException):
            self.menu_event(hosts, key, 9999)

        self.menu_event(hosts, key, items[2]["id"])
        self.assertEqual(p.wait(), 0)
        self.assertEqual(p.saves(), 1)
        self.assertEqual(os.path.getsize(p.config), CONFIG_SIZE)

    def test_TrayDoubleActivationStatusNotifier(self):
        # A host that turns both clicks of a double click into activations:
        # the gesture shows or hides the window once, not twice.
        hosts, p, window = self.hosts_case(xembed=False, status_notifier=True)
        key = self.assert_registered(hosts, p)
        self.assertFalse(self.desktop.viewable(window))
        for viewable in (True, False):
            item = hosts.item(key)
            item.Activate(0, 0, dbus_interface="org.kde.StatusNotifierItem")
            time.sleep(0.1)
            item.Activate(0, 0, dbus_interface="org.kde.StatusNotifierItem")
            self.assertTrue(wait_for(lambda: self.desktop.viewable(window) == viewable, timeout=5), viewable)
            time.sleep(1.0)  # past the double-click time: the second one was dropped, not late
            self.assertEqual(self.desktop.viewable(window), viewable)

    def test_TrayHostChangesKind(self):
        # An XEmbed tray replaced by a StatusNotifierItem host and back; with
        # both, the StatusNotifierItem host has the icon.
        hosts, p, window = self.hosts_case(xembed=True)
        self.assert_docked(p)
        hosts.xembed(False)
        hosts.start_host()
        key = self.assert_registered(hosts, p)
        hosts.xembed(True)
        time.sleep(0.6)
        self.assertEqual(self.desktop.tray_icons(), [])
        self.assertEqual(hosts.items(), [key])
        hosts.stop_host()
        self.assert_docked(p)
        self.assertEqual(self.show_window(p).id, window.id)

    def test_StatusNotifierWatcherRestarts(self):
        # Meanwhile the XEmbed tray has the icon; the new watcher has it
        # registered once.
        hosts, p, window = self.hosts_case(xembed=True, status_notifier=True)
        self.assert_registered(hosts, p)
        self.assertEqual(self.desktop.tray_icons(), [])
        hosts.stop_host()
        self.assert_docked(p)
        hosts.start_host()
        key = self.assert_registered(hosts, p)
        self.assertEqual(self.desktop.tray_icons(), [])
        self.assert_activation_shows(hosts, key, window)

    def test_TwoItemsStatusNotifier(self):
        # Four processors, two entries: each an item of its own, with its own
        # Id and title, the same in every run, registered in the entries'
        # order, also with a new watcher. A host's right click opens our menu
        # where the host says.
        hosts, p, _ = self.hosts_case(xembed=False, status_notifier=True, loads=[1, 1, 0, 0])
        names = [("quellix-core-0-1", "Core 0,1"), ("quellix-core-2-3", "Core 2,3")]
        for watcher in range(2):
            self.assertTrue(wait_for(lambda: len(hosts.items()) == 2, timeout=5), (watcher, hosts.items()))
            time.sleep(0.6)  # past a tick: nothing registers again
            registered = hosts.host_counts()["registered"]
            self.assertEqual([(r["id"], r["title"]) for r in registered], names, watcher)
            keys = [r["item"] for r in registered]
            self.assertEqual(sorted(hosts.items()), sorted(keys))
            for key, (_, title) in zip(keys, names):
                self.assertTrue(key.startswith(f"org.kde.StatusNotifierItem-{p.proc.pid}-"), key)
                self.assertEqual(str(hosts.item_property(key, "Title")), title)
                self.assertEqual(str(hosts.item_property(key, "Category")), "Hardware")
                self.assertEqual(str(hosts.item_property(key, "Status")), "Active")
                self.assertFalse(bool(hosts.item_property(key, "ItemIsMenu")))
                self.assertEqual(str(hosts.item_property(key, "ToolTip")[2]), title)
            # The first item has cores 0 and 1 (busy), the second 2 and 3 (idle).
            areas = BAR_AREAS[(4, 0)]
            for key, area, heights in zip(keys, areas, ([14, 14], [0, 0])):
                want = icon_text(area, heights)
                self.assertTrue(wait_for(lambda: hosts.item_icon(key) == want, timeout=5), hosts.item_icon(key))
            if watcher == 0:
                hosts.stop_host()
                self.assertTrue(wait_for(lambda: self.desktop.main_window() is not None))
                hosts.start_host()
        self.assertEqual(self.desktop.popup_menus(), [])
        hosts.item(keys[1]).ContextMenu(300, 200, dbus_interface="org.kde.StatusNotifierItem")
        menus = wait_for(self.desktop.popup_menus, timeout=5)
        self.assertTrue(menus, p.proc.poll())
        self.assertEqual(self.desktop.geometry(menus[0])[:2], (300, 200))
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        self.assertTrue(wait_for(lambda: not self.desktop.popup_menus(), timeout=5))
        # A place within the icon (as waybar gives it): where the pointer is.
        subprocess.run(["xdotool", "mousemove", "250", "150"], check=True)
        hosts.item(keys[0]).ContextMenu(7, 12, dbus_interface="org.kde.StatusNotifierItem")
        menus = wait_for(self.desktop.popup_menus, timeout=5)
        self.assertTrue(menus, p.proc.poll())
        self.assertEqual(self.desktop.geometry(menus[0])[:2], (250, 150))
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        self.assertTrue(wait_for(lambda: not self.desktop.popup_menus(), timeout=5))

    def test_NoSessionBusStartsNone(self):
        # Without a session bus named (variable unset or empty) no bus is
        # asked for, so none is started for us (the bus library would start
        # one that outlives the program): the XEmbed tray has the icon.
        display = os.environ["DISPLAY"]

        def buses_for_display():
            """Bus processes (not this test's) started with our display and no bus named."""
            found = set()
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    with open(f"/proc/{pid}/comm") as f:
                        if f.read().strip() not in ("dbus-daemon", "dbus-launch"):
                            continue
                    with open(f"/proc/{pid}/environ", "rb") as f:
                        env = dict(v.split(b"=", 1) for v in f.read().split(b"\0") if b"=" in v)
                    with open(f"/proc/{pid}/stat") as f:
                        parent = int(f.read().rsplit(")", 1)[1].split()[1])
                except OSError:
                    continue
                if env.get(b"DISPLAY") == display.encode() and not env.get(b"DBUS_SESSION_BUS_ADDRESS") \
                        and parent != os.getpid():
                    found.add(int(pid))
            return found

        before = buses_for_display()
        plain = {k: v for k, v in os.environ.items() if k != "DBUS_SESSION_BUS_ADDRESS"}
        for env in (plain, dict(plain, DBUS_SESSION_BUS_ADDRESS="")):
            with self.subTest(address=env.get("DBUS_SESSION_BUS_ADDRESS")):
                p = self.start(2, env=env)
                self.started(p, 1)
                time.sleep(1.0)
                self.assertEqual(buses_for_display() - before, set())
                p.proc.send_signal(signal.SIGTERM)
                self.assertEqual(p.wait(), 0)
                p.close()
                self.assertEqual(buses_for_display() - before, set())
                wait_for(lambda: not self.desktop.tray_icons(), timeout=5)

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

    def tray_icons_text(self):
        """Every tray icon in icon_text's letters, in a fixed order, one blank
        line between icons."""
        return "\n\n".join(sorted(read_icon(Image(w)) for w in self.desktop.tray_icons()))

    def tray_side(self):
        """The side our icons are drawn at: their windows' (the tray's slot)."""
        icons = self.desktop.tray_icons()
        return icon_square(Image(icons[0]))[2] if icons else ICON

    def check_bars(self, processors, single, stretches):
        """Runs the program through stretches of steady loads and compares
        every pixel of its tray icons with the bar heights of each stretch."""
        icons = BAR_AREAS[processors, single]
        areas = [area for icon in icons for area in icon]
        loads = [[h / (bottom - top + 1) for h, (_, _, top, bottom) in zip(heights, areas)] for heights in stretches]
        p = self.start(processors, single, loads[0])
        try:
            self.started(p, len(icons))
            picture = os.path.join(PICTURES, f"tray-{processors}-processors-{single}.png")
            print(f"\ntray picture: {picture}", file=sys.stderr)
            for heights, stretch_loads in zip(stretches, loads):
                p.set_loads(stretch_loads)
                want, i = [], 0
                for icon in icons:
                    want.append(icon_text_at(icon, heights[i:i + len(icon)], self.tray_side()))
                    i += len(icon)
                # Two icons may sit in the tray either way round.
                want = "\n\n".join(sorted(want))
                if wait_for(lambda: self.tray_icons_text() == want, timeout=10):
                    time.sleep(1.2)   # steady loads: the icons stay as they are, tick after tick
                seen = self.tray_icons_text()
                write_png(picture, Image(self.desktop.panel()))
                self.assertMultiLineEqual(
                    seen, want, f"bar heights {heights}, exit status {p.proc.poll()}, picture {picture}")
        finally:
            p.close()
            wait_for(lambda: not self.desktop.tray_icons(), timeout=5)

    def test_TrayPixels(self):
        # Bar heights of the 16 x 16 bars, one per processor, for each stretch
        # of steady loads. Each is fed as the load height / rows; the icons are
        # drawn at the tray's side (16 on the test desktop; at 22, say, 20
        # rows, or 9 in the 2 x 2 icon), and no load lies near a rounding edge
        # at either: 0, 3/14, 1/2, 1 for 14 rows; 0, 1/3, 2/3, 1 for 6.
        # The first stretch has a bar above 0 (the empty start frame shows
        # none), and bars go down as well as up, so rows above a bar must be
        # cleared again.
        self.maxDiff = None
        cases = [
            (1, 0, [(14,), (3,), (0,)]),
            (2, 0, [(3, 14), (7, 0)]),
            (3, 0, [(14, 7, 0), (3, 0, 7)]),
            (4, 0, [(3, 14, 0, 7), (7, 0, 14, 3)]),
            (4, 1, [(0, 2, 4, 6), (6, 4, 2, 0)]),
        ]
        for processors, single, stretches in cases:
            with self.subTest(processors=processors, single=single):
                self.check_bars(processors, single, stretches)

    def test_TrayColorFromTheMenuByKeys(self):
        # The main menu opened with a right click on the shown window, then
        # keys alone: down to "Tray Icon Color", right into its submenu, down
        # from "Lime" to "Red", Enter. The next tick paints the full bars red.
        # No settings file: the window shows centred, away from the tray.
        p = self.start(2, loads=[1.0, 1.0])
        try:
            icons, window = self.started(p, 1)
            self.assertTrue(wait_for(lambda: icon_pixel(icons[0], 3, 3) == AQUA), icon_pixel(icons[0], 3, 3))
            self.desktop.send_close(window)  # shows the hidden window
            self.assertTrue(wait_for(lambda: self.desktop.viewable(window), timeout=5))
            x, y, w, h = self.desktop.geometry(window)
            subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + 90), "click", "3"], check=True)
            self.assertTrue(wait_for(self.desktop.popup_menus, timeout=5), "the main menu did not open")
            for key in ("Down", "Right", "Down", "Return"):
                time.sleep(0.3)
                subprocess.run(["xdotool", "key", key], check=True)
            self.assertTrue(wait_for(lambda: icon_pixel(icons[0], 3, 3) == RED, timeout=5),
                            icon_pixel(icons[0], 3, 3))
            self.assertEqual(icon_pixel(icons[0], 12, 14), RED)
            self.assertEqual(icon_pixel(icons[0], 7, 7), BLACK)
            p.proc.send_signal(signal.SIGTERM)
            self.assertEqual(p.wait(), 0)
            self.assertEqual(p.settings_bytes()[24:28], bytes((0xFF, 0, 0, 0)))  # TrayColor clRed
        finally:
            p.close()
            wait_for(lambda: not self.desktop.tray_icons(), timeout=5)

    def test_CountersThatStop(self):
        # The stat file stops changing altogether (its writer paused, as a
        # paused virtual machine's counters would): the bars keep the heights
        # of the last ticks that moved instead of showing full load. An idle
        # and a fully busy processor: the tick whose interval the pause cuts
        # short still sees the same shares.
        heights = (0, 14)
        p = self.start(2, 0, [h / 14 for h in heights])
        self.started(p, 1)
        want = icon_text(BAR_AREAS[2, 0][0], heights)
        self.assertTrue(wait_for(lambda: self.tray_icons_text() == want, timeout=10), self.tray_icons_text())
        p.writer.send_signal(signal.SIGSTOP)
        try:
            for _ in range(5):     # at least four ticks on the frozen file
                time.sleep(0.5)
                self.assertMultiLineEqual(self.tray_icons_text(), want)
        finally:
            p.writer.send_signal(signal.SIGCONT)

    # Machines with more than four processors: four contiguous groups of
    # processors where a four-processor machine's cores would be, each at its
    # processors' busy time over their time. The caption bar (status bar 2)
    # of the window with four graphs: eight panels of 54 pixels from x = 4,
    # 19 rows from y = 60 + 316 - 4 * 19 + 19 (client pixels).
    CAPTION_LEFT, CAPTION_TOP, CAPTION_WIDTH = 4, 319, 54

    def caption_pixels(self, image, i):
        """Caption panel i inside its sunken edge, row by row."""
        left = self.CAPTION_LEFT + self.CAPTION_WIDTH * i
        return [[image.pixel(left + x, self.CAPTION_TOP + y) for x in range(1, self.CAPTION_WIDTH - 1)]
                for y in range(1, 18)]

    def caption_ink(self, image, i):
        """Caption panel i's text: the pixels unlike the panel's background
        (which turns red with the load), as a set of (x, y)."""
        rows = self.caption_pixels(image, i)
        return {(x, y) for y, row in enumerate(rows) for x, colour in enumerate(row) if colour != rows[0][0]}

    def caption_width(self, image, i):
        """How many columns caption panel i's text spans."""
        columns = [x for x, _ in self.caption_ink(image, i)]
        return max(columns) - min(columns) + 1 if columns else 0

    def graph_heights(self, image, x):
        """The rainbow rows of column x (0..417) of each of the four graphs,
        counted from the bottom; None for a graph whose rainbow pixels do
        not run from the bottom up without a gap."""
        heights = []
        for g in range(4):
            top = GRAPH_TOP + GRAPH_STEP * g
            filled = [y for y in range(50) if image.pixel(GRAPH_LEFT + x, top + y) == rgb(RAINBOW[y])]
            heights.append(len(filled) if filled == list(range(50 - len(filled), 50)) else None)
        return heights

    def assert_graph_heights(self, image, x, loads, picture):
        """Column x of the graphs (solid, rainbow) shows the four loads: a
        sample fills rows 50 - round(50 * load) to 49. 0 and 100 % are exact,
        others within the 3 % of noise of the stand-in stat file."""
        heights = self.graph_heights(image, x)
        self.assertTrue(all(h is not None and abs(h - 50 * load) <= (0 if load in (0, 1) else 2)
                            for h, load in zip(heights, loads)),
                        f"column {x}: rows {heights} for loads {loads}, picture {picture}")

    def steady_image(self, window):
        """The window between two ticks: two pictures a moment apart agree."""
        def steady():
            first = Image(window)
            time.sleep(0.1)
            second = Image(window)
            return second if first.data == second.data else None
        image = wait_for(steady, timeout=5)
        self.assertIsNotNone(image)
        return image

    def four_processor_captions(self):
        """The caption bar's text widths of a four-processor machine ("Core 0"
        to "Core 3"), to measure the groups' captions against."""
        p = self.start(4, 0)
        try:
            self.started(p, 2)
            window = self.show_window(p)
            time.sleep(1)
            image = self.steady_image(window)
            return [self.caption_width(image, i) for i in range(4)]
        finally:
            p.close()
            wait_for(lambda: not self.desktop.tray_icons(), timeout=5)

    def check_groups(self, loads, group_loads, hints, name):
        """Runs the program on len(loads) processors at `loads` in both
        four-processor layouts and checks what the groups' loads must show:
        the XEmbed tray's bars and, for the two-icon layout, the shown
        window's graphs (solid, rainbow) and its caption bar; then a
        StatusNotifierItem host takes the entries, whose hints name the
        groups (`hints[X4SingleIcon]`, one per icon) and whose pictures
        carry the bars of those groups. Returns the caption panels' text
        widths."""
        self.maxDiff = None
        processors = len(loads)
        widths = None
        for single in (0, 1):
            with self.subTest(single=single):
                icons = BAR_AREAS[4, single]
                rows = 14 if single == 0 else 6
                heights = [round(load * rows) for load in group_loads]
                record = bytearray(sane_record())
                record[40] = single                             # X4SingleIcon
                record[43] = 2                                  # GradientMode gmRainbow
                record[12249] = 1                               # CurveMode cmSolid
                hosts = TrayHosts()
                p = self.start(processors, loads=loads, env=hosts.env,
                               settings=lambda path: write_file(path, bytes(record)))
                try:
                    self.started(p, len(icons))
                    want, first = [], 0
                    for icon in icons:
                        want.append(icon_text(icon, heights[first:first + len(icon)]))
                        first += len(icon)
                    picture = os.path.join(PICTURES, f"tray-{name}-{single}.png")
                    wait_for(lambda: self.tray_icons_text() == "\n\n".join(sorted(want)), timeout=10)
                    write_png(picture, Image(self.desktop.panel()))
                    self.assertMultiLineEqual(self.tray_icons_text(), "\n\n".join(sorted(want)),
                                              f"group loads {group_loads}, picture {picture}")
                    if single == 0:
                        window = self.show_window(p)
                        time.sleep(2.5)     # five ticks in the graphs
                        image = self.steady_image(window)
                        picture = os.path.join(PICTURES, f"window-{name}.png")
                        write_png(picture, image, scale=2)
                        screenshot(f"screen-{name}")
                        print(f"\nwindow picture: {picture}", file=sys.stderr)
                        # The three newest samples of each group.
                        for x in (406, 407, 408):
                            self.assert_graph_heights(image, x, group_loads, picture)
                        # Each group's caption stands in both halves of the bar alike
                        # (on backgrounds that follow the average and the current load).
                        captions = [self.caption_ink(image, g) for g in range(4)]
                        for g in range(4):
                            self.assertEqual(captions[g], self.caption_ink(image, g + 4),
                                             f"caption {g}, picture {picture}")
                        self.assertTrue(all(captions[a] != captions[b] for a in range(4) for b in range(a)), picture)
                        widths = [self.caption_width(image, g) for g in range(4)]
                        self.desktop.send_close(window)
                        self.assertTrue(wait_for(lambda: not self.desktop.viewable(window), timeout=5))
                    # A StatusNotifierItem host takes the entries over.
                    hosts.start_host()
                    self.assertTrue(wait_for(lambda: len(hosts.items()) == len(icons), timeout=5), hosts.items())
                    entries = {str(hosts.item_property(key, "ToolTip")[2]): key for key in hosts.items()}
                    self.assertEqual(sorted(entries), sorted(hints[single]))
                    for hint, icon in zip(hints[single], want):
                        self.assertTrue(wait_for(lambda: hosts.item_icon(entries[hint]) == icon, timeout=5),
                                        f"{hint}:\n{hosts.item_icon(entries[hint])}")
                finally:
                    p.close()
                    hosts.close()
                    wait_for(lambda: not self.desktop.tray_icons(), timeout=5)
        return widths

    def test_EightProcessorGroups(self):
        # Groups 0-1, 2-3, 4-5, 6-7: busy, one busy and one idle, idle, both half busy.
        widths = self.check_groups([1, 1, 1, 0, 0, 0, 0.5, 0.5], [1, 0.5, 0, 0.5],
                                   {0: ["Core 0-1,2-3", "Core 4-5,6-7"], 1: ["Core 0-1,2-3,4-5,6-7"]}, "8-processors")
        self.assertIsNotNone(widths, "the window's case failed")
        # "Core 0-1" to "Core 6-7": wider than "Core 0" to "Core 3" by "-1" and the like.
        cores = self.four_processor_captions()
        self.assertTrue(all(w > c + 4 for w, c in zip(widths, cores)), (widths, cores))

    def test_SixteenProcessorGroups(self):
        # Groups 0-3, 4-7, 8-11, 12-15: half busy (two busy, two idle), idle,
        # busy, half busy (one busy, two half, one idle). Taken two at a time
        # or every fourth processor, the groups would show other loads.
        widths = self.check_groups([1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0.5, 0.5, 0], [0.5, 0, 1, 0.5],
                                   {0: ["Core 0-3,4-7", "Core 8-11,12-15"], 1: ["Core 0-3,4-7,8-11,12-15"]},
                                   "16-processors")
        self.assertIsNotNone(widths, "the window's case failed")
        # "0-3" to "12-15", without "Core": narrower than "Core 0" to "Core 3".
        cores = self.four_processor_captions()
        self.assertTrue(all(0 < w < c for w, c in zip(widths, cores)), (widths, cores))

    def test_ProcessorCountChanges(self):
        # The groups are fixed at start-up: 8 processors, groups 0-1, 2-3,
        # 4-5, 6-7 at 100, 50, 0 and 50 %. Then processors 6 and 7 leave the
        # file (a missing processor counts as idle: the last group at 0 %),
        # then they come back beside four new ones, busy, which no group
        # holds. The file is rewritten in place (its length changes with the
        # lines), so a read may even catch it half written.
        loads = [1, 1, 1, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1]
        present = list(range(8))
        started_at = time.monotonic()

        def text():
            seconds = time.monotonic() - started_at
            rows = [(int(5000 + 100 * seconds * loads[i]), int(100000 + 100 * seconds * (1 - loads[i])))
                    for i in present]
            lines = ["cpu  " + " ".join(f"{v:012d}" for v in (sum(r[0] for r in rows), 0, 0,
                                                               sum(r[1] for r in rows), 0, 0, 0, 0, 0, 0))]
            lines += [f"cpu{i} {user:012d} 0 0 {idle:012d} 0 0 0 0 0 0" for i, (user, idle) in zip(present, rows)]
            return ("\n".join(lines + ["intr 1 2 3", "ctxt 99", "btime 1700000000", "processes 10"]) + "\n").encode()

        record = bytearray(sane_record())
        record[43] = 2                                  # GradientMode gmRainbow
        record[12249] = 1                               # CurveMode cmSolid
        p = self.start(8, stat=text().decode(), settings=lambda path: write_file(path, bytes(record)))
        stop = threading.Event()

        def write():
            fd = os.open(p.stat, os.O_RDWR)
            try:
                while not stop.is_set():
                    data = text()
                    os.pwrite(fd, data, 0)
                    os.ftruncate(fd, len(data))
                    time.sleep(0.005)
            finally:
                os.close(fd)

        writer = threading.Thread(target=write)
        writer.start()
        try:
            self.started(p, 2)
            window = self.show_window(p)
            for phase, shown, group_loads in ((0, range(8), [1, 0.5, 0, 0.5]), (1, range(6), [1, 0.5, 0, 0]),
                                              (2, range(12), [1, 0.5, 0, 0.5])):
                present = list(shown)
                areas = BAR_AREAS[4, 0][0]
                heights = [round(14 * load) for load in group_loads]
                want = "\n\n".join(sorted([icon_text(areas, heights[:2]), icon_text(areas, heights[2:])]))
                self.assertTrue(wait_for(lambda: self.tray_icons_text() == want, timeout=10),
                                f"phase {phase}, exit status {p.proc.poll()}:\n{self.tray_icons_text()}")
                time.sleep(1.1)     # two ticks more at these loads
                image = self.steady_image(window)
                picture = os.path.join(PICTURES, f"window-processors-come-and-go-{phase}.png")
                write_png(picture, image, scale=2)
                self.assert_graph_heights(image, 408, group_loads, picture)
            p.proc.send_signal(signal.SIGTERM)
            self.assertEqual(p.wait(), 0)
            self.assertEqual(p.saves(), 1)
        finally:
            stop.set()
            writer.join()

    def test_RealMachine(self):
        p = self.start()
        count = os.cpu_count() or 1
        # Two icons from four processors on, without a settings file.
        self.started(p, 2 if count >= 4 else 1)
        p.proc.send_signal(signal.SIGINT)
        self.assertEqual(p.wait(), 0)
        self.assertEqual(p.saves(), 1)

    def show_window(self, program):
        """Double-clicks the tray icon, as a user brings the window up."""
        icons = wait_for(self.desktop.tray_icons)
        x, y, w, h = self.desktop.geometry(icons[0])
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "--repeat", "2",
                        "--delay", "80", "1"], check=True)
        window = self.desktop.main_window()
        self.assertTrue(wait_for(lambda: self.desktop.viewable(window), timeout=5), program.proc.poll())
        return window

    def test_GraphPixels(self):
        """Two processors, the first at 100 % and the second idle, in the
        solid style with the rainbow gradient and green tick marks: the shown
        window's graphs, strips and grid, pixel for pixel."""
        record = bytearray(sane_record())
        record[20:24] = bytes((0x00, 0x80, 0x00, 0))    # TickMarkColor clGreen
        record[41] = 1                                  # GradientOn
        record[43] = 2                                  # GradientMode gmRainbow
        record[12249] = 1                               # CurveMode cmSolid
        p = self.start(2, loads=[1, 0], settings=lambda path: write_file(path, bytes(record)))
        _, window = self.started(p, 1)
        self.desktop.send_close(window)     # shows the hidden window
        self.assertTrue(wait_for(lambda: self.desktop.viewable(window), timeout=5))
        time.sleep(2)
        legend = {rgb(c): "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN"[y] for y, c in enumerate(RAINBOW)}
        legend.update({AQUA: "#", TEAL: ":", BLACK: ".", (0x00, 0x80, 0x00): "+"})
        image = self.steady_image(window)
        picture = os.path.join(PICTURES, "graphs-solid-rainbow.png")
        write_png(picture, image, scale=2)
        print(f"\ngraph picture: {picture}", file=sys.stderr)
        seen = [graph_text(image, i, legend) for i in (0, 1)]
        # The full columns at the right of graph 0 count the ticks so far.
        samples = 0
        while samples < 400 and all(line[408 - samples] not in ".+#:?" for line in seen[0].split("\n")):
            samples += 1
        self.assertTrue(4 <= samples < 400, f"{samples} full columns, picture {picture}")
        self.maxDiff = None
        self.assertMultiLineEqual(seen[0], expected_graph(samples, True), f"graph 0, picture {picture}")
        self.assertMultiLineEqual(seen[1], expected_graph(samples, False), f"graph 1, picture {picture}")
        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(), 0)

    def graphs_look(self, window, legend, rainbow, picture, timeout=5):
        """Waits until graphs 0 (at 100 %) and 1 (idle) of the shown window,
        between two ticks, are pixel for pixel what the legend's look gives
        after the ticks so far (the full columns at the right of graph 0);
        saves the last picture and asserts they are."""
        last = []

        def matches():
            first = Image(window)
            time.sleep(0.1)
            image = Image(window)
            if first.data != image.data:
                return False
            seen = [graph_text(image, i, legend) for i in (0, 1)]
            samples = 0
            while samples < 400 and all(line[408 - samples] not in ".+#:?" for line in seen[0].split("\n")):
                samples += 1
            last[:] = [image, seen, [expected_look(samples, full, rainbow) for full in (True, False)], samples]
            return 1 <= samples < 400 and seen == last[2]

        wait_for(matches, timeout=timeout)
        self.assertTrue(last, "the graphs never held still between two ticks")
        image, seen, want, samples = last
        write_png(picture, image, scale=2)
        print(f"\ngraph picture: {picture}", file=sys.stderr)
        self.assertTrue(1 <= samples < 400, f"{samples} full columns, picture {picture}")
        self.maxDiff = None
        self.assertMultiLineEqual(seen[0], want[0], f"graph 0, picture {picture}")
        self.assertMultiLineEqual(seen[1], want[1], f"graph 1, picture {picture}")

    def walk_main_menu(self, window, keys):
        """Opens the main menu with a right click on the first graph of the
        shown window and presses the keys, 0.3 s apart, waiting after each
        Right for the submenu it opens. The menus' windows, in the order they
        opened."""
        x, y, w, h = self.desktop.geometry(window)
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + 90), "click", "3"], check=True)
        opened = wait_for(self.desktop.popup_menus, timeout=5)
        self.assertTrue(opened, "the main menu did not open")
        for key in keys:
            time.sleep(0.3)
            subprocess.run(["xdotool", "key", key], check=True)
            if key == "Right":
                new = wait_for(lambda: [m for m in self.desktop.popup_menus() if m.id not in {o.id for o in opened}],
                               timeout=5)
                self.assertTrue(new, f"no submenu opened by {keys}")
                opened += new
        return opened

    def close_menus(self, count):
        for _ in range(count):
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            time.sleep(0.2)
        self.assertTrue(wait_for(lambda: not self.desktop.popup_menus(), timeout=5), "the menus stay open")

    def test_PresetsAndColoursComeBack(self):
        """A settings file with its own graph colours and three used preset
        slots (one named with an ampersand, one with an empty name): the
        graphs are drawn in the file's colours, the Load submenu shows each
        slot's name and stored icon, used slots enabled and empty ones not,
        and the exit writes every colour and slot back as it was."""
        navy, green, white = 0x00800000, 0x00008000, 0x00FFFFFF
        orange, lime, purple = 0x000080FF, 0x0000C000, 0x00800080
        record = bytearray(sane_record())
        struct.pack_into("<II", record, 16, navy, green)                 # GraphBackColor, TickMarkColor
        struct.pack_into("<III", record, 28, white, 0x00FFFF00, 0x000000FF)  # LowColor, MidColor, HighColor
        record[41] = 0                                                  # GradientOn: off
        record[43] = 1                                                  # GradientMode gm3colors, kept while off
        record[12249] = 1                                               # CurveMode cmSolid
        struct.pack_into("<I", record, 12252, 0x00C0C0C0)               # UpperEdgeLineColor clSilver
        looks = {2: (0x00000080, 0x0000FF00, white, 0, 0x000000FF, 1, 2, 1, 0x00C0C0C0),
                 4: (0, 0x00808000, 0x0000FFFF, 0x00FFFF00, 0x000000FF, 1, 0, 0, 0x00FFFF00),
                 6: (navy, green, white, 0, 0, 0, 1, 2, 0x00FF0000)}
        # "Bright Bold" is "Bright & Bold" without its ampersand: the two
        # captions differ by the ampersand's glyph only if it shows as a character.
        put_preset(record, 2, b"Bright & Bold", looks[2], framed(orange), b"\xA5" * 132)
        put_preset(record, 4, b"Bright Bold", looks[4], framed(lime))
        put_preset(record, 6, b"", looks[6], framed(purple))
        p = self.start(2, loads=[1, 0], settings=lambda path: write_file(path, bytes(record)))
        _, window = self.started(p, 1)
        self.desktop.send_close(window)     # shows the hidden window
        self.assertTrue(wait_for(lambda: self.desktop.viewable(window), timeout=5))
        self.graphs_look(window, look_legend(navy, green, white), False,
                         os.path.join(PICTURES, "graphs-navy-solid-white.png"))

        # Down to "Presets" (the sixth item), Right into it ("Load"), Right into "Load".
        menus = self.walk_main_menu(window, ["Down"] * 6 + ["Right", "Right"])
        time.sleep(0.3)
        pixel = screenshot("presets-load-menu")
        picture = os.path.join(PICTURES, "presets-load-menu.png")
        print(f"\nmenu picture: {picture}", file=sys.stderr)
        lx, ly, lw, lh = self.desktop.geometry(menus[-1])
        # Ten slot items and "Default" after a separator of 5 pixels, inside
        # a frame and margin of 2 pixels.
        self.assertEqual((lh - 9) % 11, 0, f"Load submenu {lw} x {lh}, picture {picture}")
        h = (lh - 9) // 11

        def top(n):
            return ly + 2 + h * n + (5 if n == 10 else 0)

        def ink(n, colour):
            return sum(pixel(x, y) == colour
                       for x in range(lx + 26, lx + lw - 22) for y in range(top(n) + 1, top(n) + h - 1))

        navy_text, gray_text = (0, 0, 0x80), (0x80, 0x80, 0x80)
        for n in range(11):
            with self.subTest(item=n):
                icon = icon_in(pixel, lx, top(n), 30, h)
                if n in (2, 4, 6):
                    self.assertIsNotNone(icon, f"no framed icon in item {n}, picture {picture}")
                    self.assertEqual(inside(icon), {rgb({2: orange, 4: lime, 6: purple}[n])}, picture)
                    self.assertEqual((ink(n, navy_text) > 0, ink(n, gray_text)), (n != 6, 0), picture)
                elif n < 10:
                    # An empty slot: disabled, its caption in gray.
                    self.assertEqual((ink(n, navy_text), ink(n, gray_text) > 0), (0, True), picture)
                else:
                    # "Default": enabled; its icon red at the top to yellow at the bottom.
                    self.assertGreater(ink(n, navy_text), 0, picture)
                    self.assertIsNotNone(icon, f"no framed icon in Default, picture {picture}")
                    rows = [icon[y][7] for y in range(1, ICON - 1)]
                    self.assertTrue(all(len(set(icon[y][1:ICON - 1])) == 1 for y in range(1, ICON - 1)), rows)
                    self.assertTrue(all(r == 255 and b == 0 for r, _, b in rows), rows)
                    self.assertEqual([g for _, g, _ in rows], sorted(g for _, g, _ in rows), rows)
                    self.assertLess(rows[0][1], 64, rows)
                    self.assertGreater(rows[-1][1], 192, rows)
        # An ampersand glyph is about 20 pixels; a mnemonic's underline under
        # a space about 3.
        self.assertGreaterEqual(ink(2, navy_text) - ink(4, navy_text), 10, f"no ampersand shows, picture {picture}")
        self.close_menus(3)

        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(), 0)
        saved = p.settings_bytes()
        self.assertEqual(len(saved), CONFIG_SIZE)
        # All but the window's place, which the save refreshes.
        self.assertEqual(saved[:12244], bytes(record[:12244]))
        self.assertEqual(saved[12248:], bytes(record[12248:]))

    def test_PresetLoadedByKeysChangesTheGraphs(self):
        """Slot 7, the only used one, looks unlike the file's record (maroon
        background, lime ticks, the rainbow gradient): Presets > Load > it by
        keys redraws the graphs in its look at once and sets the swatches of
        the graph colours; the exit writes its look into the record and
        leaves every slot and every other setting as it was."""
        maroon, lime, yellow, green = 0x00000080, 0x0000FF00, 0x0000FFFF, 0x00008000
        record = bytearray(sane_record())
        struct.pack_into("<II", record, 16, 0, green)    # GraphBackColor clBlack, TickMarkColor clGreen
        struct.pack_into("<I", record, 28, yellow)       # LowColor clYellow
        record[41] = 0                                  # GradientOn: off
        record[12249] = 1                               # CurveMode cmSolid
        slot = 7
        put_preset(record, slot, b"Maroon rainbow", (maroon, lime, 0x00FFFFFF, 0x00FF0000, 0x00008080, 1, 2, 1,
                                                        0x00C0C0C0), framed(maroon), bytes(range(132)))
        p = self.start(2, loads=[1, 0], settings=lambda path: write_file(path, bytes(record)))
        _, window = self.started(p, 1)
        self.desktop.send_close(window)     # shows the hidden window
        self.assertTrue(wait_for(lambda: self.desktop.viewable(window), timeout=5))
        self.graphs_look(window, look_legend(0, green, yellow), False,
                         os.path.join(PICTURES, "graphs-before-preset.png"))

        # Down to "Presets", Right into it ("Load"), Right into "Load": the
        # arrow keys pass over disabled items, so the used slot is the
        # submenu's first active item.
        self.walk_main_menu(window, ["Down"] * 6 + ["Right", "Right", "Return"])
        self.assertTrue(wait_for(lambda: not self.desktop.popup_menus(), timeout=5), "the menus stay open")
        self.graphs_look(window, look_legend(maroon, lime), True, os.path.join(PICTURES, "graphs-preset-loaded.png"))

        # "Graph Colors" (the second item) shows the loaded colours' swatches.
        menus = self.walk_main_menu(window, ["Down", "Down", "Right"])
        time.sleep(0.3)
        pixel = screenshot("graph-colors-after-preset")
        gx, gy, gw, gh = self.desktop.geometry(menus[-1])
        h = (gh - 4) // 2
        for row, colour in enumerate((maroon, lime)):
            icon = icon_in(pixel, gx, gy + 2 + h * row, 30, h)
            self.assertIsNotNone(icon, f"no swatch in item {row} of Graph Colors")
            self.assertEqual(inside(icon), {rgb(colour)}, f"swatch of item {row} of Graph Colors")
        self.close_menus(2)

        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(), 0)
        saved = p.settings_bytes()
        base = 44 + 1220 * slot
        preset = {"GraphBackColor": (16, 1060, 4), "TickMarkColor": (20, 1064, 4), "LowColor": (28, 1068, 4),
                  "MidColor": (32, 1072, 4), "HighColor": (36, 1076, 4), "GradientOn": (41, 1080, 1),
                  "GradientMode": (43, 1081, 1), "CurveMode": (12249, 1082, 1), "UpperEdgeLineColor": (12252, 1084, 4)}
        for name, (field, offset, size) in preset.items():
            self.assertEqual(saved[field:field + size].hex(), record[base + offset:base + offset + size].hex(), name)
        # TrayColor, X4SingleIcon, AlphaBlendValue, the slots and what follows
        # the window's place: as the file had them.
        for start, end in ((11, 16), (24, 28), (40, 41), (42, 43), (44, 12244), (12248, 12249), (12250, 12252),
                           (12256, CONFIG_SIZE)):
            self.assertEqual(saved[start:end], bytes(record[start:end]), f"bytes {start}..{end - 1}")

    def test_ClockInStatusBar(self):
        """The clock estimate, every 2 s from the start, in the middle panel
        of the bottom status bar: empty before the first one, then text."""
        started_at = time.monotonic()
        p = self.start(2, loads=[0.5, 0.5])
        _, window = self.started(p, 1)
        self.desktop.send_close(window)     # shows the hidden window
        self.assertTrue(wait_for(lambda: self.desktop.viewable(window), timeout=5))

        # The middle panel of the bottom bar, inside its frame lines.
        def text_pixels():
            image = Image(window)
            top = image.height - 4 - 19
            left = 4 + 81
            return sum(1 for y in range(top + 3, top + 16) for x in range(left + 3, left + 267)
                       if max(image.pixel(x, y)) < 64)

        if time.monotonic() - started_at < 1.5:
            self.assertEqual(text_pixels(), 0, "text before the first estimate")
        # "2400.00 MHz" in the bold panel font: well over a hundred dark pixels.
        self.assertTrue(wait_for(lambda: text_pixels() > 100, timeout=6), text_pixels())
        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(), 0)

    def interface_thread_wakes(self, programs, seconds):
        """Voluntary context switches of each program's interface thread (the
        main thread, whose id is the process id) over the same `seconds`
        seconds: each one is a sleep in its event loop that something ended.
        Returns [(wakes, every thread's wakes as text)], one per program."""
        before = [proc_cost.thread_switches(p.proc.pid) for p in programs]
        time.sleep(seconds)
        result = []
        for p, then in zip(programs, before):
            pid = p.proc.pid
            after = proc_cost.thread_switches(pid)
            self.assertIn(pid, after, f"the program's main thread is gone: {p.proc.poll()}")
            rows = proc_cost.switches_between(then, after)
            threads = ", ".join(f"{name} {voluntary}" for _, name, voluntary, _ in rows)
            result.append((next(v for tid, _, v, _ in rows if tid == pid), threads))
        return result

    def test_InterfaceThreadSleepsWhileHidden(self):
        if "ASAN_OPTIONS" in os.environ:
            # Wakes are a cost figure, counted on the plain build: the
            # sanitizer build runs slower and once counted stray wakes.
            self.skipTest("wakes are counted on the plain build")
        # Two programs side by side, both hidden: one whose loads swap at
        # every read of the stat file, so that its tray icon changes on
        # every tick (500 ms), and one whose loads stand still. Wakes from
        # the desktop (the tray host repainting its panel, a stray X event)
        # reach both; a wake per tick of the changing one's own would not.
        still = self.start(2, phases=["0.5,0.5"])
        self.started(still, 1)
        moving = self.start(2, phases=["0.2,0.8", "0.8,0.2"])
        windows = lambda: [w for w in self.desktop.root.query_tree().children if self.desktop._name(w) == CAPTION]
        self.assertTrue(wait_for(lambda: len(self.desktop.tray_icons()) == 2 and len(windows()) == 2 and all(
            self.desktop.opacity(w) not in (None, 0) for w in windows()), timeout=10), moving.proc.poll())
        for p in (still, moving):
            self.assertTrue(wait_for(lambda: proc_cost.comm(p.proc.pid) == "quellix.bin"))
        time.sleep(2)   # the start-up's one-off work done
        # Three windows of 5 s, 10 ticks each: a wake per tick shows in every
        # one, a burst of stray wakes spoils one at most.
        counts = [self.interface_thread_wakes([still, moving], 5) for _ in range(3)]
        report = "; ".join(f"still {s} ({st}), changing {m} ({mt})" for (s, st), (m, mt) in counts)
        print("hidden, each thread's wakes in three windows of 5 s:", report, flush=True)
        if min(m - s for (s, _), (m, _) in counts) > 2 or min(m for _, (m, _) in counts) >= 10:
            said = []
            for p in (still, moving):
                os.set_blocking(p.proc.stdout.fileno(), False)
                said.append((p.proc.stdout.read() or "")[-300:])
            self.fail(f"the interface thread woke while the window was hidden: {report}; the programs said: {said!r}")
        still.close()
        self.assertTrue(wait_for(lambda: len(self.desktop.tray_icons()) == 1, timeout=5))
        # Shown: every tick is handed to the interface thread, which redraws.
        self.show_window(moving)
        time.sleep(1)
        [(shown, threads)] = self.interface_thread_wakes([moving], 10)
        print("shown, each thread's wakes over 10 s:", threads, flush=True)
        self.assertGreaterEqual(shown, 15, f"the shown window was not brought up to date on every tick ({threads})")

    def test_DamagedSettings(self):
        """Damaged and hostile settings paths, the file's bytes before and
        after a run. The program runs as an ordinary user (when the tests run
        as root), for whom permissions count."""
        user = NOBODY if os.geteuid() == 0 else None
        root = self.desktop.root.get_geometry()
        centre = ((root.width - 440) // 2, (root.height - 264) // 2)
        old = sane_record(stamp=b"\x04v0.9")    # so that any save would change the bytes
        zeros_saved = STAMP + bytes(CONFIG_SIZE - len(STAMP))  # stamp, place 0, 0, all else 0

        def put(data, mode=0o644):
            def setup(path):
                with open(path, "wb") as f:
                    f.write(data)
                os.chmod(path, mode)
            return setup

        # name, settings, owned by the user (else by root), bytes after (None:
        # not a file then either), file left untouched (no save, same inode),
        # window place, window shown at opacity. The user's namespace lets it
        # read and write its own files whatever their mode (as root may), so
        # the unreadable file is root's.
        rows = [
            ("sane", put(sane_record()), True, sane_record(), False, (30, 40), 200 / 255),
            ("unreadable", put(old, 0o000), False, old, True, (0, 0), None),
            ("write-protected", put(old, 0o444), True, old, True, (30, 40), None),
            ("folder", os.mkdir, True, None, True, centre, None),
            ("empty", put(b""), True, zeros_saved, False, (0, 0), None),
            ("1 byte", put(b"\x05"), True, zeros_saved, False, (0, 0), None),
            ("off-screen place", put(sane_record(-30000, -30000)), True, sane_record(*centre), False, centre,
             200 / 255),
            ("alpha 0", put(sane_record(alpha=0)), True, sane_record(alpha=0), False, (30, 40), 200 / 255),
        ]
        for name, settings, owner, after, untouched, place, opacity in rows:
            with self.subTest(name):
                p = self.start(2, settings=settings, user=user, settings_owner=owner)
                try:
                    before = os.lstat(p.config)
                    _, window = self.started(p, 1)
                    if opacity is not None:
                        window = self.show_window(p)
                        self.assertAlmostEqual(self.desktop.opacity(window), opacity, delta=0.01)
                    self.assertEqual(self.desktop.geometry(window)[:2], place)
                    p.proc.send_signal(signal.SIGTERM)
                    self.assertEqual(p.wait(), 0)
                    saves = p.saves()
                    now = os.lstat(p.config)
                    self.assertEqual(now.st_mode, before.st_mode)
                    if untouched:
                        self.assertEqual(saves, 0)
                        self.assertEqual(now.st_ino, before.st_ino)
                    if after is not None:
                        os.chmod(p.config, 0o600)    # to read it back as any user
                        self.assertEqual(p.settings_bytes(), after)
                    self.assertEqual(sorted(n for n in os.listdir(p.dir) if n.startswith(".")), [])
                finally:
                    p.close()
                    wait_for(lambda: not self.desktop.tray_icons() and not self.desktop.main_window(), timeout=5)

    def test_DisplayConnectionLost(self):
        # The X server ends the program's connection, as at a logout that just
        # ends the display: the toolkit exits with 1; the settings are saved once.
        p = self.start(2, settings=lambda path: write_file(path, sane_record(stamp=b"\x04v0.9")))
        _, window = self.started(p, 1)
        subprocess.run(["xkill", "-id", str(window.id)], check=True, capture_output=True)
        self.assertEqual(p.wait(), 1)
        self.assertEqual(p.saves(), 1)
        self.assertEqual(p.settings_bytes(), sane_record())

    def test_DisplayLostInsideATick(self):
        # The display goes while the sampler thread is inside a tick: the
        # toolkit calls exit(1) on the interface thread, whose end of process
        # destroys the /proc/stat reader the thread is using unless the thread
        # is stopped first. A /proc/stat of 20 million short lines makes each
        # tick long enough to be caught in: every run must end with 1, saved
        # once, with no crash and no sanitizer report.
        stat = stat_text(2) + "x\n" * 20_000_000
        for attempt in range(8):
            p = self.start(2, stat=stat, settings=lambda path: write_file(path, sane_record(stamp=b"\x04v0.9")))
            try:
                _, window = self.started(p, 1)
                self.assertTrue(wait_for(lambda: busy_thread(p.proc.pid), timeout=5, step=0.001), attempt)
                window.kill_client()
                self.desktop.d.sync()
                status = p.wait(timeout=30)
                output = p.proc.stdout.read()
                self.assertEqual(status, 1, (attempt, output))
                self.assertNotIn("Sanitizer", output)
                self.assertNotIn("runtime error", output)
                self.assertEqual(p.saves(), 1, attempt)
                self.assertEqual(p.settings_bytes(), sane_record(), attempt)
            finally:
                self.programs.remove(p)
                p.close()

    def test_FileSizeLimit(self):
        # A file-size limit below the record's size: the write fails instead of
        # the signal ending the program, and the old file stays whole.
        old = sane_record(stamp=b"\x04v0.9")
        p = self.start(2, settings=lambda path: write_file(path, old), file_size_limit=4096)
        self.started(p, 1)
        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(), 0)
        self.assertEqual(p.settings_bytes(), old)
        self.assertEqual(sorted(n for n in os.listdir(p.dir) if n.startswith(".")), [])

    def test_LeftoversOfAKilledSave(self):
        # Temporary files of saves killed part-way go at the next start; other
        # names that merely look alike stay.
        def settings(path):
            with open(path, "wb") as f:
                f.write(sane_record())
            for name in (".quellix.cfg.kX3b9Q", ".quellix.cfg.kX3b9", ".quellix.cfg.kX3b9Q1", ".quellix.bin.kX3b9Q"):
                with open(os.path.join(os.path.dirname(path), name), "wb") as f:
                    f.write(b"\0" * 4096)
        p = self.start(2, settings=settings)
        self.started(p, 1)
        self.assertEqual(sorted(n for n in os.listdir(p.dir) if n.startswith(".")),
                         [".quellix.bin.kX3b9Q", ".quellix.cfg.kX3b9", ".quellix.cfg.kX3b9Q1"])
        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(), 0)

    def test_StartErrorBoxEndsOnSignals(self):
        # A start that fails shows an error box; SIGTERM, SIGINT and SIGHUP end
        # the program at once while it is open, and nothing is saved.
        old = sane_record(stamp=b"\x04v0.9")

        def settings(path):
            with open(path, "wb") as f:
                f.write(old)

        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                p = self.start(2, stat="intr 1 2 3\n", settings=settings)
                try:
                    self.assertIsNotNone(wait_for(lambda: self.desktop.error_box(p.proc.pid)), p.proc.poll())
                    p.proc.send_signal(sig)
                    self.assertEqual(p.ends_within(5), -sig, "the program went on with the box open")
                    self.assertEqual(p.saves(), 0)
                    self.assertEqual(p.settings_bytes(), old)
                finally:
                    p.close()
                    wait_for(lambda: not self.desktop.error_box(), timeout=5)

    def session(self, old):
        """A stand-in session manager and the program, registered with it, on
        the settings `old`; the manager's first checkpoint, right after the
        registration, has been answered."""
        manager = SessionManager()
        self.addCleanup(manager.close)
        p = self.start(2, settings=lambda path: write_file(path, old), env=manager.env)
        _, window = self.started(p, 1)
        manager.expect("registered")
        manager.expect("save-done 1")
        return manager, p, window

    def test_SessionManagerCheckpoints(self):
        # Every checkpoint saves (the first, right after the registration, and
        # a later one after the window moved), and nothing else changes: a
        # close request still shows and hides the window, a second start
        # still shows it, the program runs on.
        manager, p, window = self.session(sane_record(stamp=b"\x04v0.9"))
        self.assertEqual(p.settings_bytes(), sane_record())
        self.desktop.send_close(window)
        self.assertTrue(wait_for(lambda: self.desktop.viewable(window), timeout=5))
        subprocess.run(["xdotool", "windowmove", str(window.id), "120", "130"], check=True)
        self.assertTrue(wait_for(lambda: self.desktop.geometry(window)[:2] == (120, 130), timeout=5))
        manager.send("checkpoint")
        manager.expect("save-done 1")
        self.assertEqual(p.settings_bytes(), sane_record(left=120, top=130))
        self.desktop.send_close(window)
        self.assertTrue(wait_for(lambda: not self.desktop.viewable(window), timeout=5))
        self.assertIsNone(p.proc.poll(), "a checkpoint let the close request end the program")
        status, _, output = self.second_start(p.binary)
        self.assertEqual(status, 0, output)
        self.assertTrue(wait_for(lambda: self.desktop.viewable(window), timeout=5))
        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(p.ends_within(10), 0)
        self.assertEqual(p.saves(), 2)

    def test_SessionManagerDie(self):
        # The end of the session: a Die, alone or after a logout's save request
        # (which saves and leaves the program running, as the logout may still
        # be cancelled). The record, saved by the first checkpoint, is not
        # written again; the program ends with status 0 and closes its
        # connection politely.
        old = sane_record(stamp=b"\x04v0.9")
        for commands in (["die"], ["shutdown", "die"]):
            with self.subTest(commands=commands):
                manager, p, _ = self.session(old)
                if commands[0] == "shutdown":
                    manager.send("shutdown")
                    manager.expect("save-done 1")
                    self.assertIsNone(p.ends_within(1), "a save request ended the program")
                manager.send("die")
                self.assertEqual(p.ends_within(10), 0)
                self.assertEqual(p.saves(), 1)
                self.assertEqual(p.settings_bytes(), sane_record())
                manager.expect("closed")
                p.close()
                wait_for(lambda: not self.desktop.tray_icons(), timeout=5)

    def test_SessionManagerShutdownCancelled(self):
        # A logout announced and then cancelled: the program runs on as
        # before, a close request hides the window again and a second start
        # shows it.
        manager, p, window = self.session(sane_record(stamp=b"\x04v0.9"))
        manager.send("shutdown")
        manager.expect("save-done 1")
        manager.send("cancel")
        self.desktop.send_close(window)
        self.assertTrue(wait_for(lambda: self.desktop.viewable(window), timeout=5))
        self.desktop.send_close(window)
        self.assertTrue(wait_for(lambda: not self.desktop.viewable(window), timeout=5))
        self.assertIsNone(p.ends_within(1), "a close request after the cancelled logout ended the program")
        status, _, output = self.second_start(p.binary)
        self.assertEqual(status, 0, output)
        self.assertTrue(wait_for(lambda: self.desktop.viewable(window), timeout=5))
        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(p.ends_within(10), 0)
        self.assertEqual(p.saves(), 1)

    def test_SessionManagerGone(self):
        # The session manager goes away: right away, or after a logout's save
        # request before the program could answer it. The program runs on
        # without one, idle (a closed socket that it still watched would read
        # as ready forever), and a later SIGTERM ends it as usual. The settings
        # are written once, by the first checkpoint.
        old = sane_record(stamp=b"\x04v0.9")
        for command in ("close", "shutdown-close"):
            with self.subTest(command=command):
                manager, p, _ = self.session(old)
                manager.send(command)
                self.assertIsNone(p.ends_within(2), "the program ended when the session manager went away")
                before = proc_cost.cpu_ticks(p.proc.pid)
                time.sleep(3)
                busy = (proc_cost.cpu_ticks(p.proc.pid) - before) / proc_cost.clock_ticks_per_second()
                # Idle it takes about 0.01 s; spinning on the socket, 0.8 s
                # and more even on a busy machine.
                self.assertLess(busy, 0.3, f"{busy:.2f} s of processor time in 3 s without a session manager")
                p.proc.send_signal(signal.SIGTERM)
                self.assertEqual(p.ends_within(10), 0)
                self.assertEqual(p.saves(), 1)
                self.assertEqual(p.settings_bytes(), sane_record())
                p.close()
                wait_for(lambda: not self.desktop.tray_icons(), timeout=5)

    def second_start(self, path):
        """Starts the program at path as a person would (no chosen /proc/stat)
        and returns its exit status, or fails if it still runs after 5 s."""
        began = time.monotonic()
        proc = subprocess.Popen([path], cwd=os.path.dirname(path), stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        try:
            status = proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            self.fail(f"a second start of {path} still runs after 5 s")
        finally:
            output = proc.stdout.read()
            proc.stdout.close()
        return status, time.monotonic() - began, output

    def test_SecondStartShowsTheFirst(self):
        # A second start on the same settings file asks the running program to
        # show its window and ends with 0; the first keeps its tray entry and
        # its settings and saves its own record at its end. Asked while it is
        # still starting, the window shows once the start-up is done (and is
        # not hidden by it).
        for early in (False, True):
            with self.subTest(during_start_up=early):
                p = self.start(2, settings=lambda path: write_file(path, sane_record(stamp=b"\x04v0.9")))
                try:
                    self.assertTrue(wait_for(lambda: claimed(p.config) or p.proc.poll() is not None, step=0.005),
                                    f"the program never claimed its settings file: {p.proc.poll()}")
                    if early:
                        # A second start takes longer to make its request than
                        # the first takes to start up: sent here, the same
                        # request comes while the window is still being built.
                        with socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM) as request:
                            request.sendto(b"S", "\0" + claimed(p.config)[1:])
                    else:
                        _, window = self.started(p, 1)
                        status, seconds, output = self.second_start(p.binary)
                        self.assertEqual(status, 0, output)
                        self.assertLess(seconds, 2.5)
                    if early:
                        window = wait_for(self.desktop.main_window)
                        self.assertIsNotNone(window, p.proc.poll())
                        self.start_up_done(window)
                    self.assertTrue(wait_for(lambda: self.desktop.viewable(window), timeout=5))
                    # Shown it stays shown, for the next start too, reached
                    # through a symbolic link to its folder and "..".
                    link = p.dir + "-link"
                    os.symlink(p.dir, link)
                    try:
                        status, _, _ = self.second_start(os.path.join(link, "..", os.path.basename(link),
                                                                      "quellix.bin"))
                    finally:
                        os.remove(link)
                    self.assertEqual(status, 0)
                    time.sleep(1)
                    self.assertTrue(self.desktop.viewable(window))
                    self.assertEqual(len(self.desktop.tray_icons()), 1)
                    self.assertIsNone(p.proc.poll())
                    self.assertEqual(p.settings_bytes(), sane_record(stamp=b"\x04v0.9"))
                    p.proc.send_signal(signal.SIGTERM)
                    self.assertEqual(p.wait(), 0)
                    self.assertEqual(p.saves(), 1)
                    self.assertEqual(p.settings_bytes(), sane_record())
                finally:
                    p.close()
                    wait_for(lambda: not self.desktop.tray_icons() and not self.desktop.main_window(), timeout=5)

    def quit_copy(self, path, user=None):
        """Runs `path --quit` (as uid `user`): its exit status and output."""
        command = [path, "--quit"]
        if user is not None:
            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + command
        done = subprocess.run(command, cwd=os.path.dirname(path), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, timeout=15)
        return done.returncode, done.stdout

    def test_QuitEndsThisCopyOnly(self):
        # --quit ends the copy of its own executable and user, saved once, and
        # returns once it is gone; another folder's copy and another user's
        # copy of the same executable run on; with none left it says so (1).
        # On the real /proc/stat: a chosen one is bound in a user namespace
        # where the other user would be root.
        other_user = 65534
        mine = self.start()
        theirs = self.start(user=other_user)
        self.assertTrue(wait_for(lambda: len(self.desktop.main_windows()) == 2 and all(
            self.desktop.opacity(w) not in (None, 0) for w in self.desktop.main_windows().values()), timeout=10),
            [mine.proc.poll(), theirs.proc.poll()])
        status, output = self.quit_copy(mine.binary)
        self.assertEqual(status, 0, output)
        self.assertEqual(mine.ends_within(1), 0, output)
        self.assertEqual(mine.saves(), 1)
        self.assertIsNone(theirs.proc.poll())
        status, output = self.quit_copy(mine.binary)
        self.assertEqual((status, output), (1, f"quellix: no copy of {mine.binary} runs for this user\n"))
        # Their executable, asked by this user: not this user's copy.
        status, output = self.quit_copy(theirs.binary)
        self.assertEqual(status, 1, output)
        time.sleep(0.5)
        self.assertIsNone(theirs.proc.poll())
        status, output = self.quit_copy(theirs.binary, user=other_user)
        self.assertEqual(status, 0, output)
        self.assertEqual(theirs.ends_within(1), 0)
        self.assertEqual(theirs.saves(), 1)

    def test_AnotherSettingsFileRunsBeside(self):
        # A copy in another folder and a hard link in a third have settings
        # files of their own: three programs run side by side, and a second
        # start of the hard link shows only its own program's window.
        first = self.start(2)
        self.started(first, 1)
        copy = self.start(2)
        folder = tempfile.mkdtemp(prefix="quellix-e2e-link-")
        linked = None
        try:
            hard = os.path.join(folder, "quellix.bin")
            os.link(copy.binary, hard)
            linked = subprocess.Popen([hard], cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.assertTrue(wait_for(lambda: len(self.desktop.main_windows()) == 3 and all(
                self.desktop.opacity(w) not in (None, 0) for w in self.desktop.main_windows().values()),
                timeout=10), [p.poll() for p in (first.proc, copy.proc, linked)])
            windows = self.desktop.main_windows()
            self.assertEqual(set(windows), {first.proc.pid, copy.proc.pid, linked.pid})
            self.assertFalse(any(self.desktop.viewable(w) for w in windows.values()))
            status, _, output = self.second_start(hard)
            self.assertEqual(status, 0, output)
            self.assertTrue(wait_for(lambda: self.desktop.viewable(windows[linked.pid]), timeout=5))
            time.sleep(0.5)
            self.assertFalse(self.desktop.viewable(windows[first.proc.pid]))
            self.assertFalse(self.desktop.viewable(windows[copy.proc.pid]))
            for p in (first.proc, copy.proc, linked):
                self.assertIsNone(p.poll())
            linked.send_signal(signal.SIGTERM)
            self.assertEqual(linked.wait(timeout=10), 0)
            self.assertEqual(os.path.getsize(os.path.join(folder, "quellix.cfg")), CONFIG_SIZE)
        finally:
            if linked is not None and linked.poll() is None:
                linked.kill()
                linked.wait()
            shutil.rmtree(folder, ignore_errors=True)


class XfceSessionTest(unittest.TestCase):
    """The program in a real Xfce session (xfce_session.py), started by its
    autostart entry, on a virtual display of its own: the session manager's
    first checkpoint, a logout, and a login after a saved session."""

    def setUp(self):
        self.session = xfce_session.XfceSession()
        self.addCleanup(self.session.close)
        folder = os.path.join(self.session.folder, "bin")
        os.mkdir(folder)
        self.binary = os.path.join(folder, "quellix.bin")
        self.config = os.path.join(folder, "quellix.cfg")
        shutil.copy2(BINARY, self.binary)
        self.autostart(True)
        self.watch = subprocess.Popen(["inotifywait", "-m", "-e", "moved_to,close_write", "--format", "%f", folder],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        while "Watches established" not in self.watch.stderr.readline():
            pass
        self.addCleanup(self.end_watch)
        self.d = WmDesktop()
        self.addCleanup(self.d.d.close)

    def end_watch(self):
        if self.watch.poll() is None:
            self.watch.terminate()
        self.watch.communicate(timeout=5)

    def saves(self):
        time.sleep(0.3)
        self.watch.terminate()
        out, _ = self.watch.communicate(timeout=5)
        return out.splitlines().count("quellix.cfg")

    def autostart(self, on):
        out = self.session.run(self.binary, "--autostart", "on" if on else "off")
        self.assertEqual(out.returncode, 0, out.stderr)

    def logged_in(self):
        """After a login: the one copy of the program, hidden into the
        panel's tray once it is there; its PID and window."""
        self.session.login()
        window = wait_for(lambda: self.d.main_window() and self.d.opacity(self.d.main_window()) not in (None, 0),
                          timeout=30) and self.d.main_window()
        self.assertIsNotNone(window, self.session.log_text())
        self.assertTrue(wait_for(lambda: not self.d.viewable(window), timeout=30), "the window stays open")
        pids = self.session.running(self.binary)
        self.assertEqual(len(pids), 1, pids)
        return pids[0], window

    def tray_up(self):
        return wait_for(lambda: self.d.d.get_selection_owner(self.d.d.intern_atom("_NET_SYSTEM_TRAY_S0")) != X.NONE,
                        timeout=30)

    def test_XfceCloseHidesLogoutSavesAndEnds(self):
        # The manager's first checkpoint saves and leaves the close button
        # hiding the window; a logout saves what changed since and ends it.
        pid, window = self.logged_in()
        self.assertTrue(wait_for(lambda: os.path.exists(self.config), timeout=5), "the first checkpoint saved nothing")
        for viewable in (True, False):
            self.d.send_close(window)
            self.assertTrue(wait_for(lambda: self.d.viewable(window) == viewable, timeout=5), viewable)
        self.assertTrue(os.path.exists(f"/proc/{pid}"), "a close request ended the program")
        first = open(self.config, "rb").read()
        self.d.send_close(window)
        self.assertTrue(wait_for(lambda: self.d.viewable(window), timeout=5))
        subprocess.run(["xdotool", "windowmove", "--sync", str(window.id), "200", "150"], check=True)
        self.session.logout(fast=True)
        self.assertTrue(wait_for(lambda: not os.path.exists(f"/proc/{pid}"), timeout=10), "the logout left it running")
        record = open(self.config, "rb").read()
        self.assertEqual(len(record), CONFIG_SIZE)
        self.assertNotEqual(record, first, "the logout did not save the window's new place")
        self.assertEqual(self.saves(), 2)  # the first checkpoint's and the logout's
        # The program's standard error goes to the session's: in the
        # sanitizer build a report at its exit would be there.
        self.assertNotIn("Sanitizer", self.session.log_text(whole=True))

    def test_XfceSavedSessionLeavesTheStartToAutostart(self):
        # With the session saved at each logout, the next login starts the
        # program once, hidden, with autostart on, and not at all with it off.
        self.logged_in()
        self.session.logout(fast=False)
        saved = self.session.saved_sessions()
        self.assertIn("xfwm4", saved, "no session was saved")
        self.assertNotIn("quellix.bin", saved)
        pid, window = self.logged_in()
        time.sleep(3)  # a second start would show the window
        self.assertEqual(self.session.running(self.binary), [pid])
        self.assertFalse(self.d.viewable(window))
        self.autostart(False)
        self.session.logout(fast=False)
        self.session.login()
        self.assertTrue(self.tray_up(), self.session.log_text())
        time.sleep(3)
        self.assertEqual(self.session.running(self.binary), [])
        self.session.logout(fast=True)

    def test_XfceRemovedExecutableLeavesNoErrorAtLogin(self):
        # The autostart entry of an executable since removed (a removed
        # package): the session skips it without a word.
        os.remove(self.binary)
        self.session.login()
        self.assertTrue(self.tray_up(), self.session.log_text())
        time.sleep(2)
        self.assertNotIn("org.example.quellix.Quellix.desktop", self.session.log_text())
        self.session.logout(fast=True)


class WindowManagerTest(unittest.TestCase):
    """The main window on the desktop with a window manager and a compositor:
    its move by the title bar, its opacity and stacking from its commands,
    and its main menu."""
    # A place well inside the screen; the window of two processors is 440 x 264.
    LEFT, TOP = 100, 120

    tearDown = ProgramTest.tearDown
    start = ProgramTest.start
    started = ProgramTest.started
    start_up_done = ProgramTest.start_up_done
    show_window = ProgramTest.show_window

    def setUp(self):
        self.desktop = WmDesktop()
        self.programs = []

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], check=True)

    def shown(self):
        p = self.start(2, settings=lambda path: write_file(path, sane_record(self.LEFT, self.TOP)))
        self.started(p, 1)
        window = self.show_window(p)
        self.assertEqual(self.desktop.geometry(window), (self.LEFT, self.TOP, 440, 264))
        return p, window

    def exit_from_tray_menu(self, p):
        icons = wait_for(self.desktop.tray_icons)
        x, y, w, h = self.desktop.geometry(icons[0])
        self.xdotool("mousemove", x + w // 2, y + h // 2, "click", 3)
        menus = wait_for(self.desktop.popup_menus, timeout=5)
        self.assertTrue(menus, "the tray menu did not open")
        mx, my, mw, mh = self.desktop.geometry(menus[0])
        self.xdotool("mousemove", mx + mw // 2, my + mh - 8)    # "Exit", the last item
        time.sleep(0.2)
        self.xdotool("click", 1)
        self.assertEqual(p.wait(), 0)

    def open_main_menu(self, x, y):
        """Right-clicks at (x, y) on the screen; the menu's window."""
        self.xdotool("mousemove", x, y, "click", 3)
        menus = wait_for(self.desktop.popup_menus, timeout=5)
        self.assertTrue(menus, "the main menu did not open")
        return menus[0]

    def close_menus(self):
        self.xdotool("key", "Escape", "key", "Escape")
        self.assertTrue(wait_for(lambda: not self.desktop.popup_menus(), timeout=5))

    def choose_transparency(self, index):
        """Item `index` (0 for "  0 %" .. 10 for "90 %") of the Transparency
        submenu, the main menu's last item, through the menu on the first graph."""
        menu = self.open_main_menu(self.LEFT + 100, self.TOP + 90)
        mx, my, mw, mh = self.desktop.geometry(menu)
        self.xdotool("mousemove", mx + mw // 2, my + mh - 8)
        submenus = wait_for(lambda: [m for m in self.desktop.popup_menus() if m.id != menu.id], timeout=5)
        self.assertTrue(submenus, "the Transparency submenu did not open")
        sx, sy, sw, sh = self.desktop.geometry(submenus[0])
        item = (sh - 4) / 11    # eleven items inside a frame of about 2 pixels
        self.xdotool("mousemove", sx + sw // 2, sy + 2 + int(item * (index + 0.5)))
        time.sleep(0.2)
        self.xdotool("click", 1)
        self.assertTrue(wait_for(lambda: not self.desktop.popup_menus(), timeout=5))

    def test_DragByTitleBar(self):
        """Dragged by its title bar, the window follows the pointer (the
        window manager's move); Exit stores the new place."""
        p, window = self.shown()
        x, y = self.LEFT + 200, self.TOP + 35    # the title bar's picture
        self.xdotool("mousemove", x, y, "mousedown", 1)
        for step in range(1, 11):
            time.sleep(0.03)
            self.xdotool("mousemove", x + 6 * step, y + 4 * step)
        time.sleep(0.2)
        self.xdotool("mouseup", 1)
        moved = (self.LEFT + 60, self.TOP + 40)
        self.assertTrue(wait_for(lambda: self.desktop.geometry(window)[:2] == moved, timeout=5),
                        self.desktop.geometry(window))
        self.exit_from_tray_menu(p)
        self.assertEqual(struct.unpack_from("<hh", p.settings_bytes(), 12244), moved)

    def test_OpacityAndStayOnTop(self):
        """The transparency items set the window's opacity ("  0 %": none at
        all); the on-top panel switches the window manager's "above" state,
        the window staying shown and in place."""
        p, window = self.shown()
        self.assertAlmostEqual(self.desktop.opacity(window), 200 / 255, delta=0.01)
        for index, opacity in ((0, None), (6, 127 / 255), (10, 25 / 255)):
            with self.subTest(index=index):
                self.choose_transparency(index)
                if opacity is None:
                    self.assertTrue(wait_for(lambda: self.desktop.opacity(window) in (None, 1.0), timeout=5),
                                    self.desktop.opacity(window))
                else:
                    self.assertTrue(wait_for(lambda: abs((self.desktop.opacity(window) or 1) - opacity) < 0.01,
                                             timeout=5), self.desktop.opacity(window))
        # The panel sits in the first status bar, at the window's right edge.
        panel = (self.LEFT + 430, self.TOP + 190)
        for above in (True, False):
            with self.subTest(above=above):
                self.xdotool("mousemove", *panel, "click", 1)
                # Changing its stacking, the toolkit may give the window a new X window.
                self.assertTrue(wait_for(lambda: self.desktop.main_window() is not None and (
                    "_NET_WM_STATE_ABOVE" in self.desktop.net_wm_state(self.desktop.main_window())) == above,
                    timeout=5))
                window = self.desktop.main_window()
                self.assertTrue(wait_for(lambda: self.desktop.viewable(window), timeout=5))
                self.assertEqual(self.desktop.geometry(window), (self.LEFT, self.TOP, 440, 264))
        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(), 0)
        record = p.settings_bytes()
        self.assertEqual((record[42], record[12248]), (25, 0))

    def test_MainMenuOnGraphsAndStatusBars(self):
        """A right click on a graph or a status bar opens the main menu at the
        pointer, in its colours."""
        p, window = self.shown()
        for where, (cx, cy) in (("graph", (100, 90)), ("status-bar", (100, 212))):
            with self.subTest(where):
                x, y = self.LEFT + cx, self.TOP + cy
                menu = self.open_main_menu(x, y)
                mx, my, mw, mh = self.desktop.geometry(menu)
                self.assertLessEqual(abs(mx - x) + abs(my - y), 4)
                time.sleep(0.3)
                pixel = screenshot("main-menu-" + where)
                # Items on $00FFCB96, the frame and the separators in $00D59453,
                # the text navy.
                self.assertEqual(pixel(mx + mw - 6, my + 6), (0x96, 0xCB, 0xFF))
                self.assertEqual(pixel(mx + mw // 2, my + mh - 3), (0x96, 0xCB, 0xFF))
                self.assertEqual(pixel(mx, my), (0x53, 0x94, 0xD5))
                column = [pixel(mx + mw // 2, row) for row in range(my + 2, my + mh - 2)]
                self.assertIn((0x53, 0x94, 0xD5), column, "no separator")
                text = {pixel(tx, ty) for tx in range(mx + 30, mx + mw - 20) for ty in range(my + 2, my + 20)}
                self.assertIn((0, 0, 0x80), text, "no navy text in the first item")
                self.close_menus()


def expected_icon(side, areas, heights):
    """What a tray slot of side x side pixels shows of an icon with these bar
    areas and heights (rows of the 16 x 16 bars), in icon_text's letters (.
    the panel's background): the icon drawn for that side (icon_text_at)."""
    return icon_text_at(areas, heights, side)


class Region:
    """A rectangle of the screen's pixels (24-bit colour), as Image is of a window."""

    def __init__(self, d, left, top, width, height):
        self.left, self.top, self.width, self.height = left, top, width, height
        image = d.screen().root.get_image(left, top, width, height, X.ZPixmap, 0xFFFFFFFF)
        self.data = image.data
        self.stride = len(self.data) // height

    def pixel(self, x, y):
        o = y * self.stride + 4 * x
        return self.data[o + 2], self.data[o + 1], self.data[o]

    def slot_text(self, x, y, side):
        """The side x side square at x, y in icon_text's letters: . for the
        panel's background, ? for a colour neither it, black nor aqua."""
        letters = {BLACK: "K", AQUA: "A", panels.PANEL_BACKGROUND: "."}
        return "\n".join("".join(letters.get(self.pixel(x + i, y + j), "?") for i in range(side))
                         for j in range(side))

    def rings(self):
        """The top-left corners of 16 x 16 black rings, left to right, none
        overlapping the one before (two icons side by side also make a ring
        between them)."""
        places, x = [], 0
        while x <= self.width - ICON:
            found = [y for y in range(self.height - ICON + 1)
                     if all(self.pixel(x + i, y + j) == BLACK for i in range(ICON) for j in (0, ICON - 1))
                     and all(self.pixel(x + i, y + j) == BLACK for j in range(ICON) for i in (0, ICON - 1))]
            if found:
                places.append((x, found[0]))
                x += ICON
            else:
                x += 1
        return places


class PanelView(WmDesktop):
    """The panel desktop: the panel is the top-level window of its name."""

    def __init__(self, panel_name):
        super().__init__()
        self.panel_name = panel_name

    def panel(self):
        for top in self._tops():
            try:
                if self._name(top) == self.panel_name and self.viewable(top) and top.get_geometry().width > 10:
                    return top
            except Exception:
                pass    # gone while we looked
        return None

    def tray_icons(self):
        """Our XEmbed icon windows inside the panel, left to right."""
        panel = self.panel()
        icons = [w for w in self._descendants(panel) if (self._class(w) or ("",))[0] == "quellix.bin"] if panel else []
        return sorted(icons, key=lambda w: self.geometry(w)[0])

    def popups(self):
        """Viewable override-redirect windows (menus, tooltips) by id: class."""
        found = {}
        for top in self.root.query_tree().children:
            try:
                attrs = top.get_attributes()
                if attrs.override_redirect and attrs.map_state == X.IsViewable and top.get_geometry().width > 10:
                    found[top.id] = (self._class(top) or ("",))[0]
            except Exception:
                pass
        return found


class PanelTest(unittest.TestCase):
    """The program in the tray hosts of real panels, each on a desktop of its
    own (panels.py): the icon's pixels and their updates, showing the window,
    the menu, the tooltip, a restart of the panel and the program's exit."""
    # Two processors at 3 of 14 rows and full, then the other way round; with
    # four, the second icon at 7 and 0 rows.
    LOADS = [3 / 14, 1.0]
    BARS = [3, 14]
    SWAPPED = [1.0, 3 / 14]
    SWAPPED_BARS = [14, 3]
    FOUR_LOADS = [3 / 14, 1.0, 7 / 14, 0.0]
    FOUR_BARS = [[3, 14], [7, 0]]
    # The slot of a StatusNotifierItem host: the icon size in its configuration.
    SNI_SLOT = 16
    STRIP = 320    # pixels of the panel strip looked at, from its left end

    tearDown = ProgramTest.tearDown
    start = ProgramTest.start

    def setUp(self):
        self.programs = []

    def panel_up(self, host, xembed):
        self.host, self.xembed = host, xembed
        self.panels = panels.PanelDesktop(host)
        self.addCleanup(self.panels.close)    # after tearDown has ended the program
        self.desktop = PanelView(self.panels.panel_name)
        self.addCleanup(self.desktop.d.close)
        self.panels.start_panel(self.panel_ready)
        self.empty = self.strip().data

    def panel_ready(self):
        if self.desktop.panel() is None:
            return False
        if self.xembed:
            return self.panels.selection_owner("_NET_SYSTEM_TRAY_S0") != 0
        return self.panels.bus_name_owned("org.kde.StatusNotifierWatcher")

    def program(self, processors, loads):
        env = dict(self.panels.env)
        if self.xembed:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.panels.no_bus
        return self.start(processors, 0, loads, env=env)

    def strip(self):
        x, y, w, h = self.desktop.geometry(self.desktop.panel())
        return Region(self.desktop.d, x, y, min(w, self.STRIP, 1280 - x), h)

    def icons(self):
        """Our icons as the panel shows them, left to right: (slot side,
        icon_text letters of the slot). An XEmbed host's slot is our icon
        window; a StatusNotifierItem host's is SNI_SLOT square around the
        icon's black frame."""
        try:
            region = self.strip()
            if self.xembed:
                slots = []
                for w in self.desktop.tray_icons():
                    x, y, width, height = self.desktop.geometry(w)
                    self.assertEqual(width, height, "the slot is not square")
                    slots.append((x - region.left, y - region.top, width))
            else:
                margin = (self.SNI_SLOT - ICON) // 2
                slots = [(x - margin, y - margin, self.SNI_SLOT) for x, y in region.rings()]
            return [(side, region.slot_text(x, y, side)) for x, y, side in slots]
        except Exception as e:    # the panel or an icon went while we looked
            return [(0, f"no picture: {e!r}")]

    def assert_icons(self, bars, areas, picture, timeout=10, any_order=False):
        """Waits until the panel shows exactly these icons (bar heights each,
        left to right, or in any order); saves an enlarged picture of the strip."""
        def texts(icons):
            want = [expected_icon(side, areas, heights) for (side, _), heights in zip(icons, bars)]
            seen = [text for _, text in icons]
            return (sorted(seen), sorted(want)) if any_order else (seen, want)

        wait_for(lambda: len(self.icons()) == len(bars) and operator.eq(*texts(self.icons())), timeout=timeout)
        path = os.path.join(PICTURES, f"panel-{self.id().split('.')[-1]}-{picture}.png")
        write_png(path, self.strip(), scale=4)
        icons = self.icons()
        self.assertEqual(len(icons), len(bars), f"{icons}, picture {path}")
        seen, want = texts(icons)
        self.assertEqual("\n\n".join(seen), "\n\n".join(want), f"picture {path}")
        return icons

    def centre(self, index=0):
        """Screen coordinates of the middle of icon `index`."""
        region = self.strip()
        if self.xembed:
            x, y, w, h = self.desktop.geometry(self.desktop.tray_icons()[index])
            return x + w // 2, y + h // 2
        x, y = region.rings()[index]
        return region.left + x + ICON // 2, region.top + y + ICON // 2

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], check=True)

    def new_popup(self, before, timeout=5):
        """The id and class of a popup window that was not there before."""
        found = wait_for(lambda: {k: v for k, v in self.desktop.popups().items() if k not in before}, timeout=timeout)
        return next(iter(found.items())) if found else (None, None)

    def item_property(self, key, name):
        """A property of a StatusNotifierItem on the panel's bus."""
        import dbus  # the system interpreter's; only these cases need it
        connection = dbus.bus.BusConnection(self.panels.bus)
        try:
            name_, path = key.split(" ", 1) if " " in key else key.split("/", 1)
            path = path if path.startswith("/") else "/" + path
            item = connection.get_object(name_, path, introspect=False)
            return item.Get("org.kde.StatusNotifierItem", name, dbus_interface="org.freedesktop.DBus.Properties")
        finally:
            connection.close()

    def items(self):
        """The items the panel's watcher holds."""
        import dbus
        connection = dbus.bus.BusConnection(self.panels.bus)
        try:
            watcher = connection.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                            introspect=False)
            return [str(i) for i in watcher.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
                                                dbus_interface="org.freedesktop.DBus.Properties")]
        except dbus.DBusException:
            return []
        finally:
            connection.close()

    def check_host(self, host, xembed):
        self.panel_up(host, xembed)
        areas = BAR_AREAS[(2, 0)][0]
        p = self.program(2, self.LOADS)
        window = wait_for(self.desktop.main_window)
        self.assertIsNotNone(window, p.proc.poll())

        # a) The icon with its pixels, once; b) it follows the load.
        self.assertEqual(len(self.assert_icons([self.BARS], areas, "start")), 1)
        if not xembed:
            self.assertEqual(len(self.items()), 1, self.items())
            self.assertEqual(self.desktop.tray_icons(), [], "the icon went to the XEmbed tray")
        p.set_loads(self.SWAPPED)
        self.assert_icons([self.SWAPPED_BARS], areas, "load")

        # c) Double click (XEmbed) or click (the host's activation) shows the
        # window, and again hides it.
        self.xdotool("mousemove", *self.centre())
        for viewable in (True, False):
            if xembed:
                self.xdotool("click", "--repeat", 2, "--delay", 60, 1)
            else:
                self.xdotool("click", 1)
            self.assertTrue(wait_for(lambda: self.desktop.viewable(window) == viewable, timeout=5), viewable)
            time.sleep(1.0)    # past the double-click time: the next click starts a gesture of its own

        # d) A right click opens the tray menu (ours over XEmbed, the host's
        # from our menu over StatusNotifierItem); Escape closes it.
        before = self.desktop.popups()
        self.xdotool("mousemove", *self.centre(), "click", 3)
        menu, owner = self.new_popup(before)
        self.assertIsNotNone(menu, "no menu opened")
        if xembed:
            self.assertEqual(owner, "quellix.bin")
        screenshot(f"panel-{host}-{'xembed' if xembed else 'sni'}-menu")
        self.xdotool("key", "Escape")
        self.assertTrue(wait_for(lambda: menu not in self.desktop.popups(), timeout=5), "the menu stayed open")

        # e) Resting the pointer on the icon shows its tooltip: our own hint
        # window over XEmbed, the host's over StatusNotifierItem (its text
        # comes from the item's ToolTip, checked here).
        tip = None
        for _ in range(3):    # a host may miss one hover (entered while it was busy): another try
            self.xdotool("mousemove", 600, 400)
            wait_for(lambda: not self.desktop.popups(), timeout=3)
            before = self.desktop.popups()
            x, y = self.centre()
            self.xdotool("mousemove", x - 1, y)
            self.xdotool("mousemove", x, y)
            tip, owner = self.new_popup(before, timeout=4)
            if tip is not None:
                break
        self.assertIsNotNone(tip, f"no tooltip showed; program: {p.proc.poll()}, icons: {len(self.icons())}")
        if xembed:
            self.assertEqual(owner, "quellix.bin")
        else:
            self.assertEqual(str(self.item_property(self.items()[0], "ToolTip")[2]), "Core 0,1")
        screenshot(f"panel-{host}-{'xembed' if xembed else 'sni'}-tooltip")
        self.xdotool("mousemove", 600, 400)

        # f) The panel ends and comes again: the icon comes back, once.
        self.panels.stop_panel()
        self.assertTrue(wait_for(lambda: self.desktop.panel() is None, timeout=5))
        self.panels.start_panel(self.panel_ready)
        self.assert_icons([self.SWAPPED_BARS], areas, "restarted", timeout=15)
        time.sleep(1.2)    # past two ticks: no second icon follows
        self.assertEqual(len(self.icons()), 1)
        if not xembed:
            self.assertEqual(len(self.items()), 1, self.items())

        # g) The program's exit leaves the panel as it was before it came.
        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(), 0, p.proc.stdout.read()[-4000:])
        self.assertTrue(wait_for(lambda: self.strip().data == self.empty, timeout=5),
                        f"the panel still shows {self.icons()}")
        write_png(os.path.join(PICTURES, f"panel-{self.id().split('.')[-1]}-after-exit.png"), self.strip(), scale=4)

    def two_icons(self, host, xembed):
        """Four processors: both icons come, in either order; returns the program."""
        self.panel_up(host, xembed)
        return self.two_icons_come()

    def two_icons_come(self):
        p = self.program(4, self.FOUR_LOADS)
        self.assertIsNotNone(wait_for(self.desktop.main_window), p.proc.poll())
        self.assert_icons(self.FOUR_BARS, BAR_AREAS[(4, 0)][0], "two-icons", any_order=True)
        if not self.xembed:
            self.assertEqual(len(self.items()), 2, self.items())
        return p

    def assert_icon_order(self, host, xembed, starts=3, newest_first=False):
        """Tray (Core 0,1) left of Tray1 (Core 2,3), or with newest_first (a
        host that puts the icon that came last first) the other way round,
        at every one of a few starts of the program: a dock or registration
        order left to chance shows within them."""
        bars = self.FOUR_BARS[::-1] if newest_first else self.FOUR_BARS
        p = self.two_icons(host, xembed)
        for start in range(starts):
            if start:
                p = self.two_icons_come()
            self.assert_icons(bars, BAR_AREAS[(4, 0)][0], "order", timeout=2)
            if start == starts - 1 and xembed:
                # The panel ends and comes again: the icons dock anew, in order again.
                self.panels.stop_panel()
                self.assertTrue(wait_for(lambda: self.desktop.panel() is None, timeout=5))
                self.panels.start_panel(self.panel_ready)
                self.assert_icons(bars, BAR_AREAS[(4, 0)][0], "order-restarted", timeout=15)
            p.proc.send_signal(signal.SIGTERM)
            self.assertEqual(p.wait(), 0)
            self.assertTrue(wait_for(lambda: self.strip().data == self.empty, timeout=5), self.icons())

    def assert_item_ids(self):
        """Each StatusNotifierItem has an Id and a Title of its own."""
        keys = self.items()
        ids = {str(self.item_property(k, "Id")) for k in keys}
        titles = {str(self.item_property(k, "Title")) for k in keys}
        self.assertEqual((len(ids), len(titles)), (2, 2), (ids, titles))

    def menu_from_host(self, host):
        """A right click on our item in a host that draws menus itself: the
        host reads our menu from us (its calls and our answers, seen on its
        bus, carry our commands), shows it, and "Exit", its last item, ends
        the program with one save."""
        self.panel_up(host, xembed=False)
        log = os.path.join(self.panels.folder, "menu-calls.txt")
        with open(log, "w") as out:
            monitor = subprocess.Popen(["dbus-monitor", "--address", self.panels.bus,
                                        "interface='com.canonical.dbusmenu'", "type='method_return'"],
                                       stdout=out, stderr=subprocess.STDOUT)
        self.addCleanup(panels.end, monitor)
        self.assertTrue(wait_for(lambda: os.path.getsize(log) > 0, timeout=5))    # its match rules are in

        def seen():
            with open(log) as f:
                return f.read()

        p = self.program(2, self.LOADS)
        self.assertIsNotNone(wait_for(self.desktop.main_window), p.proc.poll())
        self.assert_icons([self.BARS], BAR_AREAS[(2, 0)][0], "menu")
        # The host reads the menu when the item comes.
        self.assertTrue(wait_for(lambda: "path=/MenuBar; interface=com.canonical.dbusmenu; member=GetLayout" in seen(),
                                 timeout=5), seen()[-2000:])
        self.assertTrue(wait_for(lambda: all(f'string "{label}"' in seen() for label in ("Unhide Tool", "Exit")),
                                 timeout=5), seen()[-2000:])
        opened = len(seen())
        before = self.desktop.popups()
        self.xdotool("mousemove", *self.centre(), "click", 3)
        menu, _ = self.new_popup(before)
        self.assertIsNotNone(menu, "no menu opened")
        time.sleep(0.3)    # drawn
        screenshot(f"panel-{host}-sni-our-menu")
        self.assertTrue(wait_for(lambda: "member=AboutToShow" in seen()[opened:], timeout=5), seen()[opened:])
        self.xdotool("key", "Up", "Return")
        self.assertEqual(p.ends_within(10), 0, seen()[-2000:])
        self.assertIn('string "clicked"', seen())
        self.assertEqual(p.saves(), 1)
        self.assertEqual(os.path.getsize(p.config), CONFIG_SIZE)

    def sharp_in(self, host, side):
        """xfce4-panel at its own icon sizes over StatusNotifierItem: the icon
        shows as drawn for its side, not a larger picture shrunk (which
        blends frame and bars with the panel); the folder of its pictures
        goes with the program."""
        self.panel_up(host, xembed=False)
        p = self.program(2, self.LOADS)
        self.assertIsNotNone(wait_for(self.desktop.main_window), p.proc.poll())
        want = expected_icon(side, BAR_AREAS[(2, 0)][0], self.BARS)

        def shown():
            """The side x side square around what the panel shows that is not its background."""
            region = self.strip()
            drawn = [(x, y) for y in range(region.height) for x in range(min(region.width, 80))
                     if region.pixel(x, y) != panels.PANEL_BACKGROUND]
            if not drawn:
                return "nothing"
            x, y = min(x for x, _ in drawn), min(y for _, y in drawn)
            return region.slot_text(x, y, side)

        wait_for(lambda: shown() == want, timeout=10)
        write_png(os.path.join(PICTURES, f"panel-{self.id().split('.')[-1]}.png"), self.strip(), scale=4)
        self.assertEqual(shown(), want)
        theme = os.path.join(self.panels.folder, f"quellix-{p.proc.pid}")
        self.assertTrue(os.path.isdir(theme), os.listdir(self.panels.folder))
        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(), 0)
        self.assertFalse(os.path.exists(theme))

    def test_Tint2(self):
        self.check_host("tint2", xembed=True)

    def test_Tint2TwoIcons(self):
        self.two_icons("tint2", xembed=True)

    def test_Tint2IconOrder(self):
        self.assert_icon_order("tint2", xembed=True)

    def test_XfceXEmbed(self):
        self.check_host("xfce", xembed=True)

    def test_XfceXEmbedTwoIcons(self):
        self.two_icons("xfce", xembed=True)

    # xfce4-panel puts the icon that came last first (left): Tray1, which
    # docks only after Tray is in, at every start; the entries then swap icons.
    def test_XfceXEmbedIconOrder(self):
        self.assert_icon_order("xfce", xembed=True)

    # trayer too puts the icon docked last first.
    def test_TrayerIconOrder(self):
        self.assert_icon_order("trayer", xembed=True)

    def test_XfceStatusNotifier(self):
        self.check_host("xfce", xembed=False)

    def test_XfceStatusNotifierTwoIcons(self):
        self.two_icons("xfce", xembed=False)

    # The items register one after the other, in order, and xfce4-panel puts
    # the item it learnt of last first (left); five starts, as an order left
    # to chance would come out right in some.
    def test_XfceStatusNotifierIconOrder(self):
        self.assert_icon_order("xfce", xembed=False, starts=5, newest_first=True)

    def test_XfceStatusNotifierSharp22(self):
        self.sharp_in("xfce-22", 22)

    def test_XfceStatusNotifierSharp24(self):
        self.sharp_in("xfce-24", 24)

    def test_XfceStatusNotifierMenu(self):
        self.menu_from_host("xfce")

    def test_XfceStatusNotifierItemIds(self):
        self.two_icons("xfce", xembed=False)
        self.assert_item_ids()

    def test_LxqtStatusNotifier(self):
        self.check_host("lxqt", xembed=False)

    def test_LxqtStatusNotifierTwoIcons(self):
        self.two_icons("lxqt", xembed=False)

    def test_LxqtStatusNotifierIconOrder(self):
        self.assert_icon_order("lxqt", xembed=False)

    def test_LxqtStatusNotifierMenu(self):
        self.menu_from_host("lxqt")

    def test_LxqtStatusNotifierItemIds(self):
        self.two_icons("lxqt", xembed=False)
        self.assert_item_ids()

    # Our icon does not show in this host yet: lxqt-panel's tray (32-bit
    # visual, our window 128 x 128) takes a picture of the icon window when it
    # docks it, finds it see-through ("Skip transparent xembed icon" in its
    # log) and shows nothing in its place.
    @unittest.expectedFailure
    def test_LxqtXEmbed(self):
        self.check_host("lxqt-tray", xembed=True)

    @unittest.expectedFailure    # as test_LxqtXEmbed: no icon shows
    def test_LxqtXEmbedIconOrder(self):
        self.assert_icon_order("lxqt-tray", xembed=True)

if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)
