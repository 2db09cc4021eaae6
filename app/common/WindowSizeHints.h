#pragma once
// Sane size hints and first sizes for every window of the application, at any scale. A window that sets no base
// size has the base size "none" (-1 x -1); with a scale factor above 1 the window system is told
// that base size scaled (-2 x -2 at 2x) together with a resize increment of one scaled pixel (2 x 2),
// and window managers that honour increments (fluxbox) work the window's size out from that
// negative base: the window became 65534 x 65534 pixels, more than any screen and more than the
// shared memory its picture needs. install() gives every window of the application, as soon as the
// window system has it and before it is shown, the base size 0 x 0 when it has none. At a scale
// that is not whole (1.75x) a window's base size is the size it is shown at, so that the window
// manager, which gives sizes in whole increments over the base (2 x 2 at 1.75x), can give that size.
//
// Everything else it does happens before a window is shown, never once it is on the screen (the
// window manager places and frames it at a time of its own):
// - A window that opens the first time without a place of its own (no saved frame) is made no
//   larger than the available area of its screen (without panels), its frame included: the overview
//   laid out for a larger screen is made smaller on 800 x 600 with a panel, never below its minimum
//   size. Where it goes is left to the window manager, unless even its minimum size does not fit:
//   window managers place such a window by rules of their own, with its title bar above the screen
//   (fluxbox centres it, icewm lets its border leave the screen). Its frame then goes to the area's
//   edge in each direction in which it is too large, centred in the other, so that its title bar is
//   in the area.
// - A window the program places (a dialog centred on its parent, a cascaded frame) and that has
//   never been framed is told where its contents go so that the frame around them lies in the
//   available area. The window system puts such a window's contents where the program asked, and
//   the frame around them: a dialog pushed to the top of the screen had its title bar above it.
// - A window given back its saved frame (keepRestoredPlace) is left exactly there: its contents go
//   where they were when it was saved, and the window manager frames them as it did then. Moved
//   by room kept for a frame, it would come back lower and further right at every start.
//
// The frame a window will have is the one it had, else the largest the window manager gave another
// window of the application; before the first window is framed, where a window manager decorates
// windows (X11), the frame it tells it will give a new window, asked before any window is shown
// (platform::Workspace::newWindowFrame), else room for a title bar and borders (10,40,10,10). A
// window manager that does not tell it then (fluxbox) frames a window once it is mapped; the frame is
// then the one the window system reports, else the one the window manager set on the window
// (platform::Workspace::windowFrame, read once the window is on the screen, for up to 4.5 s, and kept
// as that window's frame and as the one of every window of the run). Once it is known, the first
// window, if it was placed with the frame guessed and is larger than the available area, is moved
// once to where its title bar is in the area. That is the only move of a window already on the
// screen, and only where the window manager did not tell the frame before (icewm puts a window
// larger than the screen moved once shown at the screen's corner).

#include <QList>
#include <QMargins>
#include <QSize>

class QCoreApplication;
class QWidget;

namespace WindowSizeHints {

// Once, right after the application object is made; later calls do nothing.
void install(QCoreApplication *application);

// window's place and size have just been restored from a saved frame (before it is shown): its first
// show leaves them as they are, unless the program moves or resizes it before then.
void keepRestoredPlace(QWidget *window);

// The least size the window's layouts allow with what its widgets hold now, also before it is shown
// (the layout of a widget not on the screen takes in its children's changes only once shown, so
// that its minimum size grows then, with the window on the screen), never below its minimum size.
QSize leastSize(QWidget *window);

// The frame the window will have around its contents: its own once the window manager has framed it,
// else the largest another visible window of the application has, else, where a window manager
// decorates windows (X11), the frame it tells it will give, else room for a title bar and borders.
// None for a window without a frame (a popup, a tool tip, a frameless window).
QMargins expectedDecoration(const QWidget *window);

// The frame the window manager has set on the shown window where the window system does not report
// it as the window's frame (fluxbox), in the program's pixels; none elsewhere and before it is shown.
QMargins toldDecoration(const QWidget *window);

// The window system's decoration around windows (their frames are alike): the largest one it has
// told for the windows given; none before the first is framed. At a scale that is not whole it is
// taken roundingAllowance() larger on every side.
QMargins largestDecoration(const QList<QWidget *> &windows);

// At a scale that is not whole, 1: the window system's pixels are told in the program's rounded
// (a frame's border of 5 pixels is 3 at 1.5x, where it takes 3.33), and a window's place is rounded
// to whole pixels of the screen, so an area the program works out may reach one pixel of the screen
// further than it thinks. Areas kept clear and frames kept inside the screen are taken that much
// larger. 0 at whole scales.
int roundingAllowance(const QWidget *window);

} // namespace WindowSizeHints
