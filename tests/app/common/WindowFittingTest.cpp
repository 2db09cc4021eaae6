// Sheets open, and stay, at a size where every text shows whole: word-wrapped texts get the
// height they need at the sheet's width, also when a longer text arrives while the sheet is open.

#include "common/WaitUntil.h"

#include "app/capacity_log/MergeLogSheetController.h"
#include "app/common/WindowProbe.h"

#include <QDialog>

#include <gtest/gtest.h>

namespace {

TEST(WindowFitting, MergeChooserShowsItsWholePromptHoweverLongTheName)
{
    const QString prompt = QStringLiteral(
        "Please select the battery whose capacity log should be merged with the log of battery %1:");
    MergeLogSheetController chooser;
    chooser.setPrompt(prompt.arg(QStringLiteral("bq20z451 1042 of the spare notebook in the office").repeated(3)));
    QDialog *sheet = chooser.window();
    const auto cut = [sheet] { return WindowProbe::cutTexts(sheet).join(QStringLiteral(" | ")).toStdString(); };
    sheet->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(cut(), "");

    // Longer while it is open: the sheet grows.
    chooser.setPrompt(prompt.arg(QStringLiteral("bq20z451 1042 of the spare notebook in the office").repeated(6)));
    EXPECT_TRUE(waitUntil([&] { return cut().empty(); }, 3000)) << cut();
    // And the user cannot make it so small that a text is cut.
    sheet->resize(sheet->minimumSize());
    QCoreApplication::processEvents();
    EXPECT_EQ(cut(), "");
}

} // namespace
