#!/usr/bin/python3
# Records, in the X server's own order, every client's requests that map a window or change its
# _NET_WM_STATE, one line each on standard output:
#   map <window>
#   state <window> <atom name> ...   (no atom name: the state was deleted, as a window manager
#                                     does when no state is left)
# "READY" comes once recording has begun. Ends with the X server. Uses the RECORD extension.
import struct
import sys

from Xlib import display
from Xlib.ext import record

names = display.Display()
recorder = display.Display()
if not recorder.has_extension("RECORD"):
    print("the X server has no RECORD extension", file=sys.stderr)
    sys.exit(1)
net_wm_state = names.intern_atom("_NET_WM_STATE")
MAP_WINDOW, CHANGE_PROPERTY, DELETE_PROPERTY = 8, 18, 19   # core request opcodes
atom_names = {}


def atom_name(atom):
    if atom not in atom_names:
        atom_names[atom] = names.get_atom_name(atom)
    return atom_names[atom]


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def requests(reply):
    if reply.category == record.StartOfData:
        say("READY")
        return
    if reply.category != record.FromClient:
        return
    data = reply.data
    order = ">" if reply.client_swapped and sys.byteorder == "little" else "<"
    while len(data) >= 4:
        opcode = data[0]
        length = struct.unpack(order + "H", data[2:4])[0] * 4 or len(data)
        request, data = data[:length], data[length:]
        if opcode == MAP_WINDOW and len(request) >= 8:
            say("map 0x%x" % struct.unpack(order + "I", request[4:8]))
        elif opcode == CHANGE_PROPERTY and len(request) >= 24:
            window, prop, _type = struct.unpack(order + "III", request[4:16])
            fmt = request[16]
            count = struct.unpack(order + "I", request[20:24])[0]
            if prop != net_wm_state or fmt != 32:
                continue
            atoms = struct.unpack(order + "%dI" % count, request[24:24 + 4 * count])
            say(" ".join(["state 0x%x" % window] + [atom_name(a) for a in atoms]))
        elif opcode == DELETE_PROPERTY and len(request) >= 12:
            window, prop = struct.unpack(order + "II", request[4:12])
            if prop == net_wm_state:
                say("state 0x%x" % window)


context = recorder.record_create_context(0, [record.AllClients], [{
    "core_requests": (MAP_WINDOW, DELETE_PROPERTY),
    "core_replies": (0, 0),
    "ext_requests": (0, 0, 0, 0),
    "ext_replies": (0, 0, 0, 0),
    "delivered_events": (0, 0),
    "device_events": (0, 0),
    "errors": (0, 0),
    "client_started": False,
    "client_died": False,
}])
try:
    recorder.record_enable_context(context, requests)
except Exception as error:   # the X server ended, or a request could not be read
    print("map_spy ended:", error, file=sys.stderr, flush=True)
