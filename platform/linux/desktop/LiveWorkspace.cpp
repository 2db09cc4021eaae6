#include "platform/linux/desktop/LiveWorkspace.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>

namespace platform {

namespace {

class LiveWorkspace : public Workspace
{
public:
    bool isDistributionImageVolume(const QString &path) override
    {
        const QStorageInfo volume(path);
        if (!volume.isValid() || !volume.isReadOnly())
            return false;
        const QByteArray type = volume.fileSystemType();
        return type == "iso9660" || type == "udf" || type == "squashfs" || type.startsWith("fuse.appimage")
            || type.startsWith("fuse.squashfuse");
    }

    QString applicationsFolder() override
    {
        return QDir::homePath() + QStringLiteral("/Applications");
    }

    bool launchApplication(const QString &path, QString *error) override
    {
        QProcess process;
        process.setProgram(path);
        process.setWorkingDirectory(QFileInfo(path).absolutePath());
        if (process.startDetached())
            return true;
        if (error)
            *error = process.errorString();
        return false;
    }

    std::optional<QString> chooseExistingObject(const QString &title, const QString &prompt, const QString &message,
                                                const QString &startPath, bool asFolder) override
    {
        QFileDialog dialog(nullptr, title);
        dialog.setFileMode(asFolder ? QFileDialog::Directory : QFileDialog::ExistingFile);
        if (asFolder)
            dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setLabelText(QFileDialog::Accept, prompt);
        dialog.setLabelText(QFileDialog::LookIn, message);
        const QFileInfo start(startPath);
        dialog.setDirectory(start.isDir() && !asFolder ? startPath : start.absolutePath());
        dialog.selectFile(start.fileName());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    }
};

} // namespace

std::unique_ptr<Workspace> createLiveWorkspace()
{
    return std::make_unique<LiveWorkspace>();
}

} // namespace platform
