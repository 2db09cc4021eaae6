#pragma once
// Alerts: a message, an informative text, a style and buttons, run modally or as a sheet on a
// parent window. Every text is shown as plain text, never as rich text, since alerts often carry
// text from files, hardware or peers.
//
// Buttons answer kFirstButtonAnswer (1000), 1001, ... in the order they were added. An alert
// without buttons gets one "OK" button. The first button is the default (Return); the button at
// escapeButton, when set, answers Escape and a closed window.
//
// Backends: LiveAlerts, QMessageBox (application-modal for runModal, window-modal on the parent for
// sheets), and FakeAlerts (tests: records every alert and answers from a script).


#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace platform {

enum class AlertStyle { Warning, Informational, Critical };

struct AlertSpec
{
    QString title;             // window title; "" uses the application's name
    QString messageText;       // the alert's headline
    QString informativeText;   // the explanation below it; may be ""
    AlertStyle style = AlertStyle::Warning;
    QStringList buttons;       // in order: answers 1000, 1001, ...
    int escapeButton = -1;     // index into buttons, -1 for none
};

class Alerts
{
public:
    static constexpr int kFirstButtonAnswer = 1000;

    virtual ~Alerts() = default;

    static Alerts &shared();   // Environment::current().alerts()
    static void setShared(std::unique_ptr<Alerts> alerts);   // replaces it there; nullptr restores the backend

    // Shows the alert and waits for a button; answers that button's number.
    virtual int runModal(const AlertSpec &alert) = 0;
    // Shows the alert on parent's window (application-modal when parent is nullptr) and returns at
    // once; completion receives the button's number when the user answers. completion is not called
    // when parent is destroyed first.
    virtual void beginSheet(const AlertSpec &alert, QWidget *parent, std::function<void(int)> completion) = 0;
    // The short warning sound of a command that cannot apply.
    virtual void beep() = 0;
};

} // namespace platform
