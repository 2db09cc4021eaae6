#include "platform/SavePanel.h"

#include <QFileDialog>

namespace platform {

namespace {

class FileDialogSavePanel : public SavePanel
{
public:
    void beginSheet(const SavePanelSpec &spec, QWidget *parent, Completion completion) override
    {
        QFileDialog *dialog = createFileDialog(spec, parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        const QStringList types = spec.allowedFileTypes;
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [dialog, types, completion = std::move(completion)](int result) {
            if (!completion)
                return;
            const QString chosen = dialog->selectedFiles().value(0);
            if (result == QDialog::Accepted && !chosen.isEmpty())
                completion(kOKResponse, pathWithAllowedExtension(chosen, types));
            else
                completion(kCancelResponse, QString());
        });
        dialog->open();
    }
};

std::unique_ptr<SavePanel> &sharedPanel()
{
    static auto *panel = new std::unique_ptr<SavePanel>;   // never destroyed
    return *panel;
}

} // namespace

SavePanel &SavePanel::shared()
{
    std::unique_ptr<SavePanel> &panel = sharedPanel();
    if (!panel)
        panel = fileDialogs();
    return *panel;
}

void SavePanel::setShared(std::unique_ptr<SavePanel> panel)
{
    sharedPanel() = std::move(panel);
}

std::unique_ptr<SavePanel> SavePanel::fileDialogs()
{
    return std::make_unique<FileDialogSavePanel>();
}

QStringList SavePanel::extensions(const QStringList &allowedFileTypes)
{
    QStringList result;
    for (const QString &type : allowedFileTypes) {
        if (!type.isEmpty() && !type.contains(QLatin1Char('.')) && !type.contains(QLatin1Char('/')))
            result.append(type);
    }
    return result;
}

QString SavePanel::pathWithAllowedExtension(const QString &path, const QStringList &allowedFileTypes)
{
    const QStringList allowed = extensions(allowedFileTypes);
    if (allowed.isEmpty())
        return path;
    for (const QString &extension : allowed) {
        if (path.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
            return path;
    }
    return path + QLatin1Char('.') + allowed.first();
}

QFileDialog *SavePanel::createFileDialog(const SavePanelSpec &spec, QWidget *parent)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (!spec.title.isEmpty())
        dialog->setWindowTitle(spec.title);
    if (!spec.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, spec.prompt);
    const QStringList allowed = extensions(spec.allowedFileTypes);
    if (!allowed.isEmpty()) {
        QStringList patterns;
        for (const QString &extension : allowed)
            patterns.append(QStringLiteral("*.") + extension);
        dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
        dialog->setDefaultSuffix(allowed.first());
    }
    if (!spec.nameFieldStringValue.isEmpty())
        dialog->selectFile(spec.nameFieldStringValue);
    return dialog;
}

void RecordingSavePanel::beginSheet(const SavePanelSpec &spec, QWidget *parent, Completion completion)
{
    m_shown.append({spec, parent, parent != nullptr});
    m_pending.append({parent, parent != nullptr, std::move(completion)});
}

bool RecordingSavePanel::answer(int response, const QString &path)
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
