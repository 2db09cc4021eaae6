#pragma once
// Sane size hints and first sizes for every window of the application, at any scale. A window that sets no base
// size has the base size "none" (-1 x -1); with a scale factor above 1 the window system is told
// that base size scaled (-2 x -2 at 2x) together with a resize increment of one scaled pixel (2 x 2),
// and window managers that honour increments (fluxbox) work the window's size out from that
// negative base: the window became 65534 x 65534 pixels, more than any screen and more than the
// shared memory its picture needs. install() gives every window of the application, as soon as the
// window system has it and before it is shown, the base size 0 x 0 when it has none.
//
// It also keeps a window that opens the first time no larger than the available area of its screen
// (without panels), its frame included as far as the window system has told the application's
// frames: a window laid out for a larger screen (the overview on 800 x 600 with a panel) is made
// smaller, never below its minimum size, and once the window manager has framed it, its frame is
// moved and sized into that area. A window placed by a saved frame is left as it is.

#include <QList>
#include <QMargins>

class QCoreApplication;
class QWidget;

namespace WindowSizeHints {

// Once, right after the application object is made; later calls do nothing.
void install(QCoreApplication *application);

// The window system's decoration around windows (their frames are alike): the largest one it has
// told for the windows given; none before the first is framed.
QMargins largestDecoration(const QList<QWidget *> &windows);

} // namespace WindowSizeHints
