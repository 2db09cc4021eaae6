#include "platform/linux/desktop/LiveSavePanel.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

namespace platform {

namespace {

// A save dialog that asks about the file that will be written: a name without an allowed extension
// gets one appended ("rep.txt" is written as "rep.txt.plist"), so the dialog's own question about
// replacing a file would be about another file. The completed name is put in the name field and a
// file of that name is replaced only when the user says so.
class SaveFileDialog : public QFileDialog
{
public:
    SaveFileDialog(QWidget *parent, const QStringList &allowedFileTypes)
        : QFileDialog(parent), m_allowedFileTypes(allowedFileTypes)
    {
    }

    void accept() override
    {
        const QString chosen = selectedFiles().value(0);
        const QString written = SavePanel::pathWithAllowedExtension(chosen, m_allowedFileTypes);
        if (chosen.isEmpty() || written == chosen || QFileInfo(chosen).isDir()) {
            QFileDialog::accept();
            return;
        }
        selectFile(written);
        // selectFile() leaves the name field alone while it has the focus (the user typed in it):
        // it shows the name that is written, in the folder selectFile() went to.
        if (auto *nameField = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            nameField->setText(QFileInfo(written).fileName());
        const QFileInfo existing(written);
        if (existing.exists() || existing.isSymLink()) {
            const auto answer = QMessageBox::warning(
                this, windowTitle(),
                QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(existing.fileName()),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes)
                return;   // the name field shows the name that would have been written
        }
        // Asked already (or nothing to replace): the dialog must not ask again.
        const bool confirm = !testOption(DontConfirmOverwrite);
        setOption(DontConfirmOverwrite, true);
        QFileDialog::accept();
        setOption(DontConfirmOverwrite, !confirm);
    }

private:
    QStringList m_allowedFileTypes;
};

} // namespace

std::unique_ptr<SavePanel> createLiveSavePanel()
{
    return std::make_unique<LiveSavePanel>();
}

void LiveSavePanel::beginSheet(const SavePanelSpec &spec, QWidget *parent, Completion completion)
{
    // One application-modal panel at a time: asked again while it is open, it comes forward.
    static QPointer<QFileDialog> applicationPanel;
    if (!parent && applicationPanel && applicationPanel->isVisible()) {
        applicationPanel->raise();
        applicationPanel->activateWindow();
        return;
    }
    QFileDialog *dialog = createFileDialog(spec, parent);
    if (!parent)
        applicationPanel = dialog;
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
    // show(), not open(): open() would make a panel without a window window-modal, blocking nothing.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

QFileDialog *LiveSavePanel::createFileDialog(const SavePanelSpec &spec, QWidget *parent)
{
    auto *dialog = new SaveFileDialog(parent, spec.allowedFileTypes);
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

} // namespace platform
