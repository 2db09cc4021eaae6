/*
 * Checks save panels. SavePanel::pathWithAllowedExtension adds the first allowed extension unless
 * the name already ends in an allowed one. LiveSavePanel::createFileDialog turns a SavePanelSpec
 * into a QFileDialog that is modal to its parent window, or to the whole application when there is
 * none. beginSheet shows at most one panel at a time and reports a cancel when the dialog is
 * rejected. The dialog asks about replacing the file that will really be written, not the name
 * that was typed. FakeSavePanel records each request and drops answers whose window is gone.
 */
#include "platform/SavePanel.h"
#include "platform/fake/FakeSavePanel.h"
#include "platform/linux/desktop/LiveSavePanel.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// An extension and a type identifier; extensions() keeps only "csv" from this list.
const QStringList kCSVTypes = {"csv", "public.comma-separated-values-text"};

TEST(SavePanel, ChosenNameGetsTheAllowedExtension)
{
    // The extension is kept if already there in any case ("history.CSV"), and otherwise appended
    // even after another dot: "history.txt" becomes "history.txt.csv" and "v1.2" becomes
    // "v1.2.csv".
    const struct { QString chosen; QString path; } cases[] = {
        {"/tmp/history", "/tmp/history.csv"},
        {"/tmp/history.csv", "/tmp/history.csv"},
        {"/tmp/history.CSV", "/tmp/history.CSV"},
        {"/tmp/history.txt", "/tmp/history.txt.csv"},
        {"/tmp/v1.2", "/tmp/v1.2.csv"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SavePanel::pathWithAllowedExtension(c.chosen, kCSVTypes), c.path) << c.chosen.toStdString();
    EXPECT_EQ(SavePanel::extensions(kCSVTypes), QStringList{"csv"});
    EXPECT_EQ(SavePanel::pathWithAllowedExtension("/tmp/x", {}), "/tmp/x");
}

TEST(SavePanel, FileDialogIsASaveDialogModalToItsWindow)
{
    QWidget parent;
    SavePanelSpec spec;
    spec.title = "Save Report";
    spec.prompt = "Export";
    spec.allowedFileTypes = kCSVTypes;
    std::unique_ptr<QFileDialog> dialog(LiveSavePanel::createFileDialog(spec, &parent));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->windowTitle(), "Save Report");
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Export");
    EXPECT_EQ(dialog->defaultSuffix(), "csv");
    EXPECT_EQ(dialog->nameFilters(), QStringList{"*.csv"});
    // Without a parent the same spec gives an application-modal dialog.
    dialog.reset(LiveSavePanel::createFileDialog(spec, nullptr));
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
}

TEST(SavePanel, ShownPanelBlocksItsWindowOrWithoutOneTheApplicationOneAtATime)
{
    // Lists the visible QFileDialog top-level windows, which is how the test sees what beginSheet
    // has put on screen.
    const auto openPanels = [] {
        QList<QFileDialog *> panels;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && dialog->isVisible())
                panels.append(dialog);
        return panels;
    };
    LiveSavePanel panel;
    QList<int> answers;
    const auto answer = [&](int response, const QString &) { answers.append(response); };
    QWidget window;
    window.show();
    // Runs once with a window and once without one.
    for (QWidget *parent : {&window, static_cast<QWidget *>(nullptr)}) {
        panel.beginSheet({}, parent, answer);
        ASSERT_EQ(openPanels().size(), 1);
        QFileDialog *shown = openPanels().first();
        EXPECT_EQ(shown->windowModality(), parent ? Qt::WindowModal : Qt::ApplicationModal);
        EXPECT_EQ(QApplication::activeModalWidget(), shown);
        if (!parent) {
            // A second request while the parentless panel is open shows no second dialog.
            panel.beginSheet({}, nullptr, answer);   // chosen again: still the one panel
            EXPECT_EQ(openPanels(), QList<QFileDialog *>{shown});
        }
        // Rejecting answers the callback with a cancel, once for each parent.
        shown->reject();
    }
    EXPECT_EQ(answers, (QList<int>{SavePanel::kCancelResponse, SavePanel::kCancelResponse}));
    EXPECT_TRUE(openPanels().isEmpty());
    // Runs deletions posted while the panels closed, before the test returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// "rep.txt" is written as "rep.txt.plist": the dialog asks about replacing that file, and replaces
// it only when the user says so; with nothing in the way it accepts at once.
TEST(SavePanel, TheDialogAsksAboutTheFileThatIsWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile existing(dir.filePath("rep.txt.plist"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    SavePanelSpec spec;
    spec.title = "Save Diagnostic Report";
    // Only "plist" is allowed, so "rep.txt" is saved as "rep.txt.plist".
    spec.allowedFileTypes = {"plist"};
    // Typed: the name chosen in code, or a full path typed into the name field of the shown dialog.
    const struct { const char *typed; bool fullPathTyped; QMessageBox::StandardButton answer; bool asked; bool accepted; const char *selected; } cases[] = {
        {"rep.txt", false, QMessageBox::No, true, false, "rep.txt.plist"},
        {"rep.txt", false, QMessageBox::Yes, true, true, "rep.txt.plist"},
        {"new.txt", false, QMessageBox::No, false, true, "new.txt.plist"},
        {"rep.txt", true, QMessageBox::No, true, false, "rep.txt.plist"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.answer == QMessageBox::Yes ? " yes" : " no")
                     + (c.fullPathTyped ? " typed as a full path" : ""));
        std::unique_ptr<QFileDialog> dialog(LiveSavePanel::createFileDialog(spec, nullptr));
        dialog->setDirectory(dir.path());
        auto *nameField = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(nameField);
        // Text typed into the field needs the dialog shown, active and focused, unlike selectFile
        // below.
        if (c.fullPathTyped) {
            dialog->show();
            QApplication::setActiveWindow(dialog.get());
            nameField->setFocus();
            ASSERT_TRUE(nameField->hasFocus());
            nameField->setText(dir.filePath(QString::fromLatin1(c.typed)));
        } else {
            dialog->selectFile(dir.filePath(QString::fromLatin1(c.typed)));
        }
        QString question;
        // Polls every 10 ms for a visible message box, keeps its text and clicks the case's
        // answer; the timer fires inside the box's own event loop, which runs while the Save click
        // below is still in progress.
        QTimer answering;
        QObject::connect(&answering, &QTimer::timeout, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(widget);
                if (box && box->isVisible()) {
                    question = box->text();
                    box->button(c.answer)->click();
                }
            }
        });
        answering.start(10);
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        ASSERT_TRUE(buttons);
        // The click returns only after any replace question has been answered.
        buttons->button(QDialogButtonBox::Save)->click();   // as the user does
        answering.stop();
        EXPECT_EQ(!question.isEmpty(), c.asked);
        if (c.asked) {
            EXPECT_TRUE(question.contains("rep.txt.plist already exists")) << qPrintable(question);
        }
        // The dialog accepts when nothing is in the way or when the user says Yes.
        EXPECT_EQ(dialog->result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).fileName(), QString::fromLatin1(c.selected));
        // The name field shows the name that is (or would have been) written.
        EXPECT_EQ(nameField->text(), QString::fromLatin1(c.selected));
        dialog->hide();
    }
}

TEST(SavePanel, RecordingPanelAnswersInOrderAndNeverAfterItsWindowIsGone)
{
    FakeSavePanel panel;
    QList<QString> answers;
    auto parent = std::make_unique<QWidget>();
    panel.beginSheet({}, parent.get(), [&](int r, const QString &p) { answers.append(QString::number(r) + p); });
    panel.beginSheet({}, nullptr, [&](int r, const QString &p) { answers.append(QString::number(r) + p); });
    // The first request's window is destroyed before any answer arrives.
    parent.reset();
    EXPECT_EQ(panel.pendingCount(), 2);
    // True because a request was pending, even though its callback is dropped.
    EXPECT_TRUE(panel.answer(SavePanel::kOKResponse, "/a.csv"));   // its window is gone: not called
    EXPECT_TRUE(panel.answer(SavePanel::kCancelResponse, "/ignored"));
    // Nothing is left pending, so the answer is refused.
    EXPECT_FALSE(panel.answer(SavePanel::kOKResponse, "/b.csv"));
    // Only the second request's cancel came through, as "0" with no path after it.
    EXPECT_EQ(answers, QList<QString>{"0"});
    // Both requests stay recorded, the dropped one too.
    EXPECT_EQ(panel.shown().size(), 2);
}

} // namespace
