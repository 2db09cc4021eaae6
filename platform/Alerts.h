#pragma once
// Alerts: a message, an informative text, a style and buttons, run modally or as a sheet on a
// parent window. Every text is shown as plain text, never as rich text, since alerts often carry
// text from files, hardware or peers.
//
// Buttons answer kFirstButtonAnswer (1000), 1001, ... in the order they were added. An alert
// without buttons gets one "OK" button. The first button is the default (Return); the button at
// escapeButton, when set, answers Escape and a closed window.
//
// Backends: QMessageBox (application-modal for runModal, window-modal on the parent for sheets)
// and a recording fake for tests.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAbstractButton;
class QMessageBox;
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

    static Alerts &shared();                              // the QMessageBox backend unless replaced
    static void setShared(std::unique_ptr<Alerts> alerts);   // nullptr restores the QMessageBox one
    static std::unique_ptr<Alerts> messageBoxes();

    // Shows the alert and waits for a button; answers that button's number.
    virtual int runModal(const AlertSpec &alert) = 0;
    // Shows the alert on parent's window (application-modal when parent is nullptr) and returns at
    // once; completion receives the button's number when the user answers. completion is not called
    // when parent is destroyed first.
    virtual void beginSheet(const AlertSpec &alert, QWidget *parent, std::function<void(int)> completion) = 0;

    // The QMessageBox backend's dialog for a spec, not yet shown (tests inspect it). The caller owns it.
    static QMessageBox *createMessageBox(const AlertSpec &alert, QWidget *parent);
    // The number that a button of a dialog made by createMessageBox answers (the escape button's, or
    // the last button's, when clicked is nullptr).
    static int answerForButton(const QMessageBox &box, const QAbstractButton *clicked);

    // The short warning sound of a command that cannot apply.
    virtual void beep();
};

// The test backend: records every alert and answers from a script.
class RecordingAlerts : public Alerts
{
public:
    struct Shown
    {
        AlertSpec alert;
        bool isSheet = false;
        QPointer<QWidget> parent;
    };

    int runModal(const AlertSpec &alert) override;
    void beginSheet(const AlertSpec &alert, QWidget *parent, std::function<void(int)> completion) override;

    // Answers for the next modal alerts, in order; without one a modal alert answers 1000.
    void queueAnswer(int answer) { m_answers.append(answer); }
    const QList<Shown> &shown() const { return m_shown; }
    void clear() { m_shown.clear(); m_answers.clear(); m_pending.clear(); m_beepCount = 0; }

    // Beeps are counted, not sounded.
    void beep() override { ++m_beepCount; }
    int beepCount() const { return m_beepCount; }

    // Sheets wait until a test answers them, oldest first. Answers false when none is pending.
    int pendingSheetCount() const { return int(m_pending.size()); }
    bool answerSheet(int answer);

private:
    struct Pending { QPointer<QWidget> parent; bool hadParent; std::function<void(int)> completion; };
    QList<Shown> m_shown;
    QList<int> m_answers;
    QList<Pending> m_pending;
    int m_beepCount = 0;
};

} // namespace platform
