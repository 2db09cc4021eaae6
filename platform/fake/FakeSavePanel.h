#pragma once
// Save panels for tests: records every panel; each waits until the test answers it.

#include "platform/SavePanel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace platform {

class FakeSavePanel : public SavePanel
{
public:
    struct Shown
    {
        SavePanelSpec spec;
        QPointer<QWidget> parent;
        bool hadParent = false;
    };

    void beginSheet(const SavePanelSpec &spec, QWidget *parent, Completion completion) override;

    const QList<Shown> &shown() const { return m_shown; }
    int pendingCount() const { return int(m_pending.size()); }
    // Answers the oldest pending panel; false when none is pending.
    bool answer(int response, const QString &path = QString());

private:
    struct Pending { QPointer<QWidget> parent; bool hadParent; Completion completion; };
    QList<Shown> m_shown;
    QList<Pending> m_pending;
};

} // namespace platform
