/*
 * Shows a save-file dialog built from a SavePanelSpec and reports the outcome through a completion
 * callback. beginSheet gets the dialog from createFileDialog and keeps a static pointer to the
 * latest parentless, application-modal dialog. It calls the completion once, when the dialog
 * finishes: kOKResponse with the chosen path, or kCancelResponse with an empty string.
 */
#include "platform/linux/LiveSavePanel.h"

#include <QFileDialog>
#include <QPointer>

namespace platform {

std::unique_ptr<SavePanel> createLiveSavePanel()
{
    return std::make_unique<LiveSavePanel>();
}

void LiveSavePanel::beginSheet(const SavePanelSpec &spec, QWidget *parent, Completion completion)
{
    // One application-modal panel at a time: asked again while it is open, it comes forward.
    static QPointer<QFileDialog> applicationPanel;
    // A parentless request while that panel is still visible only brings it forward. The new
    // completion is dropped and never called. The QPointer becomes null once the earlier dialog
    // deletes itself.
    if (!parent && applicationPanel && applicationPanel->isVisible()) {
        applicationPanel->raise();
        applicationPanel->activateWindow();
        return;
    }
    QFileDialog *dialog = createFileDialog(spec, parent);
    if (!parent)
        applicationPanel = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The lambda captures its own copy of the types, so the callback does not reach back into spec
    // after beginSheet returns.
    const QStringList types = spec.allowedFileTypes;
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, types, completion = std::move(completion)](int result) {
        if (!completion)
            return;
        // With no selection, value(0) gives an empty string, and an empty string is reported as a
        // cancel even when the result is Accepted.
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
    auto *dialog = new QFileDialog(parent);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A parent makes the dialog modal to that window only; without one it blocks the whole
    // application.
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (!spec.title.isEmpty())
        dialog->setWindowTitle(spec.title);
    if (!spec.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, spec.prompt);
    // For example, if extensions() gives {"csv", "txt"}, the filter becomes "*.csv *.txt" and csv
    // is the default suffix.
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
