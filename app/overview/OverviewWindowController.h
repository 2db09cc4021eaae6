#pragma once
// The controller of the overview window: wraps the window that the application controller loads
// from the interface file "OverviewWindow" and gives it back the frame saved under its frame
// autosave name. (The other platform's Touch Bar items of this window have no counterpart here.)

#include <QObject>
#include <QPointer>
#include <QString>

class QMainWindow;

class OverviewWindowController : public QObject
{
    Q_OBJECT
public:
    inline static const QString kFrameAutosaveName = QStringLiteral("OverviewWindow");

    // initWithWindow: takes the window (owned by the application controller) and loads its frame.
    explicit OverviewWindowController(QMainWindow *window, QObject *parent = nullptr);

    QMainWindow *window() const { return m_window; }

    // Sets the window's frame from the one saved under the frame autosave name, when there is one,
    // also for a window of fixed size.
    void windowDidLoad();

private:
    QMainWindow *m_window = nullptr;   // owned by the application controller
};
