#pragma once
// Whether one of the application's windows shows in the desktop's task bar.
//
// setSkipsTaskBar(window, true) keeps the window out of the task bar for as long as it lives or
// until it is called again with false: on X11 the window carries the _NET_WM_STATE_SKIP_TASKBAR
// state (set before each map, and asked of the window manager while mapped), so it stays the window
// it was in every other respect (a dialog, a sheet, a tool window alike); elsewhere a plain window
// becomes a tool window, the nearest the platform offers (a visible window is shown again at its
// place), and the other kinds stay as they are. Main thread only.
//
// changesBeforeMapping(): whether setSkipsTaskBar may be called from the window's own show event
// and then takes effect before the window manager maps the window (X11). Elsewhere the change hides
// and shows the window again, so it must wait until the show has been handled.

class QWidget;

namespace platform::TaskBar {

void setSkipsTaskBar(QWidget *window, bool skip);
bool skipsTaskBar(const QWidget *window);
bool changesBeforeMapping();

} // namespace platform::TaskBar
