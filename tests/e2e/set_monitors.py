#!/usr/bin/python3
# Splits the screen of the X server on $DISPLAY into RandR monitors, as a desktop of several
# monitors shows it to programs (one QScreen each): one argument per monitor, "WxH+X+Y", the first
# the primary one, holding the server's one output. Run before the window manager starts, on a
# server started with -noreset (the monitors are the server's until it ends). Prints the monitors
# the server then lists.
import sys

from Xlib import display
from Xlib.ext import randr
from Xlib.protocol import rq


# RRSetMonitor, packed here: python-xlib's own request cannot pack its list of outputs.
class SetMonitor(rq.Request):
    _request = rq.Struct(rq.Card8("opcode"), rq.Opcode(43), rq.RequestLength(), rq.Window("window"),
                         rq.String8("info"))


def main():
    connection = display.Display()
    root = connection.screen().root
    outputs = randr.get_screen_resources(root).outputs
    for index, spec in enumerate(sys.argv[1:]):
        size, x, y = spec.split("+")
        width, height = (int(n) for n in size.split("x"))
        info = randr.MonitorInfo.to_binary(
            name=connection.intern_atom("Monitor-%d" % (index + 1)), primary=index == 0, automatic=False,
            x=int(x), y=int(y), width_in_pixels=width, height_in_pixels=height,
            width_in_millimeters=width * 254 // 960, height_in_millimeters=height * 254 // 960,
            crtcs=outputs[:1] if index == 0 else [])
        SetMonitor(display=connection.display, opcode=connection.display.get_extension_major(randr.extname),
                   window=root, info=info)
    connection.sync()
    for monitor in randr.get_monitors(root, True).monitors:
        print("%dx%d+%d+%d" % (monitor.width_in_pixels, monitor.height_in_pixels, monitor.x, monitor.y))


if __name__ == "__main__":
    main()
