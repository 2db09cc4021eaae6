#!/usr/bin/python3
"""A minimal StatusNotifierItem host for tests, on the session bus it is started on (a private one).

It owns org.kde.StatusNotifierWatcher (with a host registered) and, when a colour scheme is given,
the settings portal's Read of org.freedesktop.appearance color-scheme. Each item that registers, and
each new icon of it, is written to the output folder: icon-<w>x<h>.argb (the IconPixmap entries,
ARGB32 in network byte order) and item.txt (the sizes, tool tip title and menu path), then "ITEM"
is printed. Without a colour scheme there is no portal. SIGUSR2 clicks the last item that
registered (Activate at the point of $TRAY_CLICK_AT, "x,y"; then "CLICKED" is printed). With
$TRAY_WATCHER_REFUSES set, the watcher answers every registration with an error and lists nothing;
with $TRAY_WATCHER_HIDES set, it accepts every registration ("ACCEPTED" is printed) but never lists
the item, as a watcher that does not hold it.

The last item's exported menu (com.canonical.dbusmenu), by commands on standard input, one a line:
  layout              prints "LAYOUT <revision> <json>": the whole tree, {"id", "props", "children"}
  about <id>          AboutToShow: prints "ABOUT <needUpdate>"
  click <id>          Event "clicked": prints "EVENT <id>"
  context <x> <y>     the item's ContextMenu at that point: prints "CONTEXT"
What the menu announces is printed as it comes: "LAYOUT-UPDATED <revision> <parent>" and
"PROPS <json>" ({"updated": {id: props}, "removed": {id: [names]}}). An icon is given as
"png:<bytes>". Errors of a command print "ERROR <text>".
usage: tray_watcher.py <output folder> [color-scheme 0|1|2]
"""
import json
import os
import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
PROPS = "org.freedesktop.DBus.Properties"
MENU = "com.canonical.dbusmenu"

out = sys.argv[1]
scheme = int(sys.argv[2]) if len(sys.argv) > 2 else None
DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
items = []
listed = []
generation = [0]


def plain(value):
    """A D-Bus value as JSON can hold it."""
    if isinstance(value, dbus.Array) and value.signature == "y":
        return "png:%d" % len(value)
    if isinstance(value, (dbus.Struct, dbus.Array, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, (int, float)):
        return int(value) if not isinstance(value, float) else float(value)
    return str(value)


def tree(item):
    ident, props, children = item
    return {"id": int(ident), "props": plain(props), "children": [tree(c) for c in children]}


def menu_of_last():
    service, path = items[-1]
    props = dbus.Interface(bus.get_object(service, path), PROPS)
    return dbus.Interface(bus.get_object(service, str(props.Get(ITEM, "Menu"))), MENU)


def on_props(updated, removed):
    print("PROPS", json.dumps({"updated": {str(int(i)): plain(p) for i, p in updated},
                               "removed": {str(int(i)): [str(n) for n in names] for i, names in removed}},
                              sort_keys=True), flush=True)


def on_layout(revision, parent):
    print("LAYOUT-UPDATED", int(revision), int(parent), flush=True)


pending = [b""]


def commands(source, condition):
    data = os.read(sys.stdin.fileno(), 65536)
    if not data:
        return False
    pending[0] += data
    while b"\n" in pending[0]:
        line, pending[0] = pending[0].split(b"\n", 1)
        if line.strip():
            command(line.decode().split())
    return True


def command(words):
    try:
        if words[0] == "layout":
            revision, layout = menu_of_last().GetLayout(0, -1, dbus.Array([], signature="s"))
            print("LAYOUT", int(revision), json.dumps(tree(layout), sort_keys=True), flush=True)
        elif words[0] == "about":
            print("ABOUT", bool(menu_of_last().AboutToShow(dbus.Int32(int(words[1])))), flush=True)
        elif words[0] == "click":
            menu_of_last().Event(dbus.Int32(int(words[1])), "clicked", dbus.Int32(0, variant_level=1),
                                 dbus.UInt32(0))
            print("EVENT", words[1], flush=True)
        elif words[0] == "context":
            service, path = items[-1]
            dbus.Interface(bus.get_object(service, path), ITEM).ContextMenu(
                dbus.Int32(int(words[1])), dbus.Int32(int(words[2])))
            print("CONTEXT", flush=True)
    except (dbus.DBusException, IndexError, ValueError) as error:
        print("ERROR", error, flush=True)


def dump(service, path):
    try:
        obj = bus.get_object(service, path)
        props = dbus.Interface(obj, PROPS)
        pixmaps = props.Get(ITEM, "IconPixmap")
        tooltip = props.Get(ITEM, "ToolTip")
        try:
            menu = str(props.Get(ITEM, "Menu"))
        except dbus.DBusException:
            menu = ""
    except dbus.DBusException as error:
        print("ERROR", error, flush=True)
        return False
    for name in os.listdir(out):
        if name.startswith("icon-"):
            os.unlink(os.path.join(out, name))
    sizes = []
    for width, height, data in pixmaps:
        sizes.append("%dx%d" % (width, height))
        with open(os.path.join(out, "icon-%dx%d.argb" % (width, height)), "wb") as f:
            f.write(bytes(data))
    generation[0] += 1
    with open(os.path.join(out, "item.txt.new"), "w") as f:
        f.write("generation=%d\nsizes=%s\ntooltip=%s\nmenu=%s\n"
                % (generation[0], ",".join(sizes), str(tooltip[2]) if len(tooltip) > 2 else "", menu))
    os.rename(os.path.join(out, "item.txt.new"), os.path.join(out, "item.txt"))
    print("ITEM", generation[0], flush=True)
    return False


class Watcher(dbus.service.Object):
    def __init__(self):
        super().__init__(bus, "/StatusNotifierWatcher")

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        if os.environ.get("TRAY_WATCHER_REFUSES"):
            print("REFUSED", service, flush=True)
            raise dbus.DBusException("no room", name="org.kde.StatusNotifierWatcher.Error.Refused")
        path = "/StatusNotifierItem"
        if service.startswith("/"):
            path, service = service, sender
        items.append((service, path))
        if os.environ.get("TRAY_WATCHER_HIDES"):
            print("ACCEPTED", service, flush=True)
        else:
            listed.append(service)
        bus.add_signal_receiver(on_props, signal_name="ItemsPropertiesUpdated", dbus_interface=MENU,
                                bus_name=service)
        bus.add_signal_receiver(on_layout, signal_name="LayoutUpdated", dbus_interface=MENU, bus_name=service)
        bus.add_signal_receiver(lambda *a: GLib.timeout_add(200, dump, service, path),
                                signal_name="NewIcon", dbus_interface=ITEM, bus_name=service)
        self.StatusNotifierItemRegistered(service)
        GLib.timeout_add(300, dump, service, path)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    # Clients read the properties through an interface object built from this description.
    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return """<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
</interface><interface name="org.freedesktop.DBus.Properties">
<method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
<method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
</interface></node>"""

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"RegisteredStatusNotifierItems": dbus.Array(listed, signature="s"),
                "IsStatusNotifierHostRegistered": True, "ProtocolVersion": dbus.Int32(0)}


class Portal(dbus.service.Object):
    def __init__(self):
        super().__init__(bus, "/org/freedesktop/portal/desktop")

    @dbus.service.method("org.freedesktop.portal.Settings", in_signature="ss", out_signature="v")
    def Read(self, namespace, key):
        if namespace == "org.freedesktop.appearance" and key == "color-scheme":
            return dbus.UInt32(scheme, variant_level=1)
        raise dbus.DBusException("not found", name="org.freedesktop.portal.Error.NotFound")

    @dbus.service.signal("org.freedesktop.portal.Settings", signature="ssv")
    def SettingChanged(self, namespace, key, value):
        pass


def switch_scheme():
    global scheme
    scheme = 1 if scheme == 2 else 2
    portal.SettingChanged("org.freedesktop.appearance", "color-scheme", dbus.UInt32(scheme, variant_level=1))
    print("SCHEME", scheme, flush=True)
    return True


def click():
    if items:
        service, path = items[-1]
        x, y = (int(v) for v in os.environ.get("TRAY_CLICK_AT", "700,40").split(","))
        dbus.Interface(bus.get_object(service, path), ITEM).Activate(dbus.Int32(x), dbus.Int32(y))
        print("CLICKED", flush=True)
    return True


watcher = Watcher()
names = [dbus.service.BusName(WATCHER, bus)]
if scheme is not None:
    portal = Portal()
    names.append(dbus.service.BusName("org.freedesktop.portal.Desktop", bus))
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, switch_scheme)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR2, click)
GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, commands)
print("READY", flush=True)
GLib.MainLoop().run()
