#pragma once
// A workspace for tests: records what it is asked and answers from its script. At first: no volume
// is a distribution image, the applications folder is "", launching succeeds and every chooser is
// cancelled; the window manager tells no frame.

#include "platform/Workspace.h"

#include <QHash>
#include <QList>
#include <QStringList>

namespace platform {

class FakeWorkspace : public Workspace
{
public:
    bool isDistributionImageVolume(const QString &path) override { volumes << path; return imageVolume; }
    QString applicationsFolder() override { return folder; }
    bool launchApplication(const QString &path, QString *error) override
    {
        launched << path;
        if (!launchError.isEmpty() && error)
            *error = launchError;
        return launchError.isEmpty();
    }
    std::optional<QString> chooseExistingObject(const QString &title, const QString &prompt, const QString &message,
                                                const QString &startPath, bool asFolder) override
    {
        asked << QStringList{title, prompt, message, startPath, asFolder ? QStringLiteral("folder") : QStringLiteral("file")};
        if (choices.isEmpty())
            return std::nullopt;
        return choices.takeFirst();
    }

    std::optional<QMargins> newWindowFrame() override { return frame; }
    std::optional<QMargins> windowFrame(quint64 window) override { return framed.value(window, std::nullopt); }

    bool imageVolume = false;
    QString folder;
    QString launchError;
    std::optional<QMargins> frame;           // the window manager's frame of new windows
    QHash<quint64, std::optional<QMargins>> framed;   // the frames it has set on shown windows
    QList<std::optional<QString>> choices;   // answers of the next choosers, in order
    QStringList volumes, launched;
    QList<QStringList> asked;                // title, prompt, message, start path, "file"/"folder"
};

} // namespace platform
