#!/usr/bin/python3
"""A minimal StatusNotifierItem host for tests, on the session bus it is started on (a private one).

It owns org.kde.StatusNotifierWatcher (with a host registered) and, when a colour scheme is given,
the settings portal's Read of org.freedesktop.appearance color-scheme. Each item that registers, and
each new icon of it, is written to the output folder: icon-<w>x<h>.argb (the IconPixmap entries,
ARGB32 in network byte order) and item.txt (the sizes, tool tip title and menu path), then "ITEM"
is printed. Without a colour scheme there is no portal. SIGUSR2 clicks the last item that
registered (Activate at the point of $TRAY_CLICK_AT, "x,y"; then "CLICKED" is printed). With
$TRAY_WATCHER_REFUSES set, the watcher answers every registration with an error and lists nothing.
usage: tray_watcher.py <output folder> [color-scheme 0|1|2]
"""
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

out = sys.argv[1]
scheme = int(sys.argv[2]) if len(sys.argv) > 2 else None
DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
items = []
generation = [0]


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
        return {"RegisteredStatusNotifierItems": dbus.Array([s for s, _ in items], signature="s"),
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
print("READY", flush=True)
GLib.MainLoop().run()
