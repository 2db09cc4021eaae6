/*
 * Builds a dialog from the generated form that matches its kind, shows it centred on a screen with
 * or without taking the focus, and hides it. Each controller owns one dialog for its whole
 * lifetime.
 */
#include "app/notifications/WarningWindowController.h"

#include "ui_CalibrationWarningWindow.h"
#include "ui_ChargeWarningWindow.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

WarningWindowController::WarningWindowController(Kind kind)
    : m_kind(kind), m_window(std::make_unique<QDialog>())
{
    if (kind == Kind::UnusedBattery) {
        Ui::ChargeWarningWindow ui;
        ui.setupUi(m_window.get());
    } else {
        Ui::CalibrationWarningWindow ui;
        ui.setupUi(m_window.get());
    }
}

WarningWindowController::~WarningWindowController() = default;

void WarningWindowController::centerAndOrderFront(bool takingFocus)
{
    // Falls back to the primary screen. With no screen at all, the window is shown where it
    // already is.
    QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        m_window->adjustSize();
        QRect frame = m_window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
    // Set only for this show.
    m_window->setAttribute(Qt::WA_ShowWithoutActivating, !takingFocus);
    m_window->show();
    m_window->raise();
    // Later shows (by the user) activate as usual.
    m_window->setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void WarningWindowController::orderOut()
{
    m_window->hide();
}
