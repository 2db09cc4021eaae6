#include "app/overview/OverviewWindowController.h"

#include "app/common/WindowRestoration.h"

#include <QMainWindow>

OverviewWindowController::OverviewWindowController(QMainWindow *window, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
    windowDidLoad();
}

void OverviewWindowController::windowDidLoad()
{
    if (!m_window)
        return;
    // restoreGeometry applies the saved size even where the window's size is fixed.
    WindowRestoration::shared().restoreFrame(m_window, kFrameAutosaveName);
}
