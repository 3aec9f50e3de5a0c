#!/usr/bin/python3
"""A tray host that speaks only the D-Bus tray protocol, for soak tests.

Owns org.kde.StatusNotifierWatcher at /StatusNotifierWatcher, says a host is
registered, accepts RegisterStatusNotifierItem, and acts as the host itself:
on every NewIcon signal of a registered item it fetches the item's IconPixmap
and IconName properties, as a panel would to redraw the icon, and at
registration the item's Id and Title, as a panel lists its items. It counts
what it sees so that a test can show that icons really travel over the bus;
"registered" keeps every registration in the order the calls came, as a
panel would place the items.

It reads each item's menu as a host that draws menus itself does: the Menu
property, the whole layout at registration and again at each LayoutUpdated,
and counts LayoutUpdated and ItemsPropertiesUpdated. "menus" holds per item
the last layout it read: [{"id", "type", "label", "enabled", "visible",
"icon_data" (hex)}] of the top-level items, in order; "menu_revision" the
revision that came with it.

    sni_host.py --stats FILE [--indicator]

--indicator also owns com.canonical.indicator.application, the name of a host
that reads icons from files named by IconName instead of from IconPixmap.

The counts go to FILE as JSON (written atomically) once the names are owned,
on SIGUSR1, and on SIGTERM or SIGINT, after which the host exits.
Runs on the system interpreter: it needs python3-dbus and python3-gi.
"""
import argparse
import hashlib
import json
import os
import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_IFACE = "org.kde.StatusNotifierItem"
ITEM_PATH = "/StatusNotifierItem"
INDICATOR = "com.canonical.indicator.application"
MENU_IFACE = "com.canonical.dbusmenu"
PROPS = "org.freedesktop.DBus.Properties"

WATCHER_XML = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg name="xml" type="s" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface" type="s" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface" type="s" direction="in"/>
      <arg name="values" type="a{sv}" direction="out"/>
    </method>
    <method name="Set">
      <arg name="interface" type="s" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="in"/>
    </method>
  </interface>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>
"""


class Stats:
    def __init__(self, path, indicator):
        self.path = path
        self.data = {
            "indicator_name_owned": indicator,
            "registrations": 0,  # RegisterStatusNotifierItem calls
            "registered": [],  # {"item", "id", "title"} of each call, in order
            "items": [],  # "service path" of the items registered now
            "unregistrations": 0,  # items whose bus name went away
            "new_icon_signals": 0,
            "pixmap_fetches": 0,  # IconPixmap replies received
            "pixmap_fetch_errors": 0,
            "pixmap_changes": 0,  # replies that differ from the previous one
            "distinct_pixmaps": 0,
            "last_pixmap_sizes": [],  # [width, height] of each image offered
            "empty_pixmaps": 0,  # replies that carried no image at all
            "icon_name_fetches": 0,
            "distinct_icon_names": 0,
            "icon_names_missing_on_fetch": 0,  # file-like names that did not exist
            "last_icon_name": "",
            "menus": {},  # "service path" -> the top-level items of its menu
            "menu_revision": {},  # "service path" -> the revision of that layout
            "menu_paths": {},  # "service path" -> its Menu property
            "menu_fetches": 0,  # GetLayout replies
            "menu_fetch_errors": 0,
            "layout_updated_signals": 0,
            "properties_updated_signals": 0,
        }
        self.pixmaps = set()
        self.names = set()
        self.last_pixmap = None

    def write(self):
        self.data["distinct_pixmaps"] = len(self.pixmaps)
        self.data["distinct_icon_names"] = len(self.names)
        tmp = self.path + ".part"
        with open(tmp, "w") as out:
            json.dump(self.data, out, indent=1)
        os.replace(tmp, self.path)


class Watcher(dbus.service.Object):
    def __init__(self, bus, stats):
        super().__init__(bus, WATCHER_PATH)
        self.bus = bus
        self.stats = stats
        self.items = {}  # "service path" -> signal match

    def props(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(list(self.items), signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s")
    def Introspect(self):
        return WATCHER_XML

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        values = self.props()
        if interface != WATCHER or name not in values:
            raise dbus.exceptions.DBusException(
                "no property %s.%s" % (interface, name), name="org.freedesktop.DBus.Error.UnknownProperty"
            )
        return values[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.props() if interface == WATCHER else {}

    @dbus.service.method(PROPS, in_signature="ssv", out_signature="")
    def Set(self, interface, name, value):
        raise dbus.exceptions.DBusException("read-only", name="org.freedesktop.DBus.Error.PropertyReadOnly")

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # The argument is a bus name (path implied) or an object path on the
        # caller's own connection.
        if service.startswith("/"):
            name, path = sender, service
        else:
            name, path = service, ITEM_PATH
        key = "%s %s" % (name, path)
        self.stats.data["registrations"] += 1
        entry = {"item": key, "id": "", "title": ""}
        self.stats.data["registered"].append(entry)
        self.fetch_names(name, path, entry)
        if key in self.items:
            return
        match = self.bus.add_signal_receiver(
            lambda *args: self.on_new_icon(name, path),
            signal_name="NewIcon",
            dbus_interface=ITEM_IFACE,
            bus_name=name,
            path=path,
        )
        watch = self.bus.watch_name_owner(name, lambda owner: self.on_owner(key, owner))
        self.items[key] = (match, watch, False)
        self.stats.data["items"] = list(self.items)
        self.StatusNotifierItemRegistered(key)
        self.fetch(name, path)  # a host draws the icon it finds at registration
        self.watch_menu(name, path, key)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, service):
        pass

    def on_owner(self, key, owner):
        entry = self.items.get(key)
        if entry is None:
            return
        match, watch, seen = entry
        if owner:
            self.items[key] = (match, watch, True)
            return
        if not seen:
            return  # the first report may come before the owner is known
        match.remove()
        watch.cancel()
        del self.items[key]
        self.stats.data["items"] = list(self.items)
        self.stats.data["unregistrations"] += 1
        self.StatusNotifierItemUnregistered(key)

    def watch_menu(self, name, path, key):
        try:
            item = self.bus.get_object(name, path, introspect=False)
        except dbus.exceptions.DBusException:
            return
        item.Get(
            ITEM_IFACE,
            "Menu",
            dbus_interface=PROPS,
            reply_handler=lambda menu: self.on_menu_path(name, key, str(menu)),
            error_handler=lambda error: None,
        )

    def on_menu_path(self, name, key, menu):
        self.stats.data["menu_paths"][key] = menu

        def updated(*args):
            self.stats.data["layout_updated_signals"] += 1
            self.fetch_menu(name, menu, key)

        def properties(*args):
            self.stats.data["properties_updated_signals"] += 1

        self.bus.add_signal_receiver(
            updated, signal_name="LayoutUpdated", dbus_interface=MENU_IFACE, bus_name=name, path=menu
        )
        self.bus.add_signal_receiver(
            properties, signal_name="ItemsPropertiesUpdated", dbus_interface=MENU_IFACE, bus_name=name, path=menu
        )
        self.fetch_menu(name, menu, key)

    def fetch_menu(self, name, menu, key):
        try:
            proxy = self.bus.get_object(name, menu, introspect=False)
        except dbus.exceptions.DBusException:
            self.stats.data["menu_fetch_errors"] += 1
            return
        proxy.GetLayout(
            dbus.Int32(0),
            dbus.Int32(-1),
            dbus.Array([], signature="s"),
            dbus_interface=MENU_IFACE,
            reply_handler=lambda revision, layout: self.on_layout(key, revision, layout),
            error_handler=lambda error: self.stats.data.__setitem__(
                "menu_fetch_errors", self.stats.data["menu_fetch_errors"] + 1
            ),
        )

    def on_layout(self, key, revision, layout):
        self.stats.data["menu_fetches"] += 1
        _, _, children = layout
        items = []
        for child in children:
            child_id, props, _ = child
            items.append(
                {
                    "id": int(child_id),
                    "type": str(props.get("type", "standard")),
                    "label": str(props.get("label", "")),
                    "enabled": bool(props.get("enabled", True)),
                    "visible": bool(props.get("visible", True)),
                    "icon_data": bytes(props.get("icon-data", b"")).hex(),
                }
            )
        self.stats.data["menus"][key] = items
        self.stats.data["menu_revision"][key] = int(revision)

    def on_new_icon(self, name, path):
        self.stats.data["new_icon_signals"] += 1
        self.fetch(name, path)

    def fetch_names(self, name, path, entry):
        try:
            item = self.bus.get_object(name, path, introspect=False)
        except dbus.exceptions.DBusException:
            return
        for prop in ("Id", "Title"):
            item.Get(
                ITEM_IFACE,
                prop,
                dbus_interface=PROPS,
                reply_handler=lambda value, prop=prop: entry.__setitem__(prop.lower(), str(value)),
                error_handler=lambda error: None,
            )

    def fetch(self, name, path):
        try:
            item = self.bus.get_object(name, path, introspect=False)
        except dbus.exceptions.DBusException:
            self.stats.data["pixmap_fetch_errors"] += 1
            return
        item.Get(
            ITEM_IFACE,
            "IconPixmap",
            dbus_interface=PROPS,
            reply_handler=self.on_pixmap,
            error_handler=self.on_pixmap_error,
        )
        item.Get(
            ITEM_IFACE,
            "IconName",
            dbus_interface=PROPS,
            reply_handler=self.on_icon_name,
            error_handler=lambda error: None,
        )

    def on_pixmap(self, value):
        data = self.stats.data
        data["pixmap_fetches"] += 1
        # a(iiay): one entry per size, ARGB32 in network byte order.
        digest = hashlib.sha1()
        sizes = []
        for width, height, pixels in value:
            sizes.append([int(width), int(height)])
            digest.update(b"%d %d " % (width, height))
            digest.update(bytes(pixels))
        if not sizes:
            data["empty_pixmaps"] += 1
        key = digest.hexdigest()
        if key != self.stats.last_pixmap:
            data["pixmap_changes"] += 1
        self.stats.last_pixmap = key
        self.stats.pixmaps.add(key)
        data["last_pixmap_sizes"] = sizes

    def on_pixmap_error(self, error):
        self.stats.data["pixmap_fetch_errors"] += 1

    def on_icon_name(self, value):
        data = self.stats.data
        name = str(value)
        data["icon_name_fetches"] += 1
        data["last_icon_name"] = name
        if name:
            self.stats.names.add(name)
        # An indicator-style host opens the file right away; count the names
        # that are gone by the time the reply arrives.
        if name.startswith("/") and not os.path.exists(name):
            data["icon_names_missing_on_fetch"] += 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--stats", required=True, help="file for the JSON counts")
    parser.add_argument("--indicator", action="store_true", help="also own " + INDICATOR)
    args = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    stats = Stats(args.stats, args.indicator)
    watcher = Watcher(bus, stats)
    names = [dbus.service.BusName(WATCHER, bus, do_not_queue=True)]
    if args.indicator:
        names.append(dbus.service.BusName(INDICATOR, bus, do_not_queue=True))

    loop = GLib.MainLoop()

    def dump():
        stats.write()
        return GLib.SOURCE_CONTINUE

    def stop():
        stats.write()
        loop.quit()
        return GLib.SOURCE_REMOVE

    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGUSR1, dump)
    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGTERM, stop)
    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGINT, stop)
    stats.write()  # ready: the names are owned
    loop.run()
    del watcher, names
    return 0


if __name__ == "__main__":
    sys.exit(main())
