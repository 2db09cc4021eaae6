/*
 * Plays alerts for tests. A modal alert is recorded, runs the whileModal hook and takes the oldest
 * queued answer. A sheet is recorded and its completion waits in a queue until answerSheet answers
 * the oldest one.
 */
#include "platform/fake/FakeAlerts.h"

namespace platform {

int FakeAlerts::runModal(const AlertSpec &alert)
{
    m_shown.append({alert, false, nullptr});
    if (m_whileModal)
        m_whileModal(alert);
    return m_answers.isEmpty() ? kFirstButtonAnswer : m_answers.takeFirst();
}

void FakeAlerts::beginSheet(const AlertSpec &alert, QWidget *parent, std::function<void(int)> completion)
{
    m_shown.append({alert, true, parent});
    m_pending.append({parent, parent != nullptr, std::move(completion)});
}

bool FakeAlerts::answerSheet(int answer)
{
    if (m_pending.isEmpty())
        return false;
    Pending pending = m_pending.takeFirst();
    // hadParent separates a sheet that never had a parent from one whose parent was deleted,
    // because the QPointer is null in both cases.
    if (pending.hadParent && !pending.parent)
        return true;   // the parent went away: the sheet went with it
    if (pending.completion)
        pending.completion(answer);
    return true;
}

} // namespace platform
