#pragma once
// Alerts for tests: records every alert and answers from a script.

#include "platform/Alerts.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace platform {

class FakeAlerts : public Alerts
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
    // Runs while each modal alert is open (after it is recorded), as events of its loop would: a
    // termination request, say. nullptr removes it.
    void setWhileModal(std::function<void(const AlertSpec &)> call) { m_whileModal = std::move(call); }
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
    std::function<void(const AlertSpec &)> m_whileModal;
    QList<Pending> m_pending;
    int m_beepCount = 0;
};

} // namespace platform
