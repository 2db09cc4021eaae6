#pragma once
// Small helpers over the X11 connection of the Qt application (none without one: another platform,
// or the display is gone). Main thread only.

#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

namespace platform::x11 {

// The application's connection to the X server; nullptr when it does not run on X11.
xcb_connection_t *connection();

// True when the application runs on X11, also after its connection broke (connection() is then
// nullptr: nothing may be sent, and nothing should change the windows).
bool isX11();
xcb_window_t rootWindow();
xcb_atom_t atom(const char *name);
// The 32-bit items of a window's property of type type (XCB_ATOM_ANY: any); empty when unset.
QList<quint32> cardinalProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
// The owner of a selection (XCB_NONE: none).
xcb_window_t selectionOwner(xcb_atom_t selection);

} // namespace platform::x11
