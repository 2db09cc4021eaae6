/*
 * Records each save panel and queues its completion; answer() resolves the oldest one and passes
 * the path only with kOKResponse.
 */
#include "platform/fake/FakeSavePanel.h"

namespace platform {

void FakeSavePanel::beginSheet(const SavePanelSpec &spec, QWidget *parent, Completion completion)
{
    m_shown.append({spec, parent, parent != nullptr});
    m_pending.append({parent, parent != nullptr, std::move(completion)});
}

bool FakeSavePanel::answer(int response, const QString &path)
{
    if (m_pending.isEmpty())
        return false;
    Pending pending = m_pending.takeFirst();
    if (pending.hadParent && !pending.parent)
        return true;   // the parent went away: the panel went with it
    if (pending.completion)
        pending.completion(response, response == kOKResponse ? path : QString());
    return true;
}

} // namespace platform
