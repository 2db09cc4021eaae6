/*
 * Tests the alert layer three ways: the live message box built from an AlertSpec, a window-modal
 * sheet begun on a parent window, and the recording fake that answers from a script. threeButtons
 * gives a spec whose texts hold markup and whose escape index points at the second button, and
 * buttonTitled finds a box's button by its text so each answer can be checked per button. Answers
 * are numbered from 1000 in the order the buttons were added, and every test here checks that
 * numbering.
 */
#include "platform/Alerts.h"
#include "platform/fake/FakeAlerts.h"
#include "platform/linux/desktop/LiveAlerts.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <memory>

using namespace platform;

namespace {

// The markup in both texts shows whether the box renders it or shows it literally; escapeButton is
// an index into buttons, so 1 makes "Second" (answer 1001) the button a close maps to.
AlertSpec threeButtons()
{
    AlertSpec alert;
    alert.title = QStringLiteral("Title");
    alert.messageText = QStringLiteral("<b>Battery</b> from <a href='x'>peer</a>");
    alert.informativeText = QStringLiteral("<i>not italic</i>");
    alert.style = AlertStyle::Critical;
    alert.buttons = {QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")};
    alert.escapeButton = 1;
    return alert;
}

// Gives null when no button has that text, and also when the matching button is not a QPushButton.
QPushButton *buttonTitled(QMessageBox &box, const QString &title)
{
    for (QAbstractButton *b : box.buttons())
        if (b->text() == title)
            return qobject_cast<QPushButton *>(b);
    return nullptr;
}

} // namespace

TEST(Alerts, MessageBoxShowsEveryTextPlainAndAnswersButtonsInTheOrderAdded)
{
    std::unique_ptr<QMessageBox> box(LiveAlerts::createMessageBox(threeButtons(), nullptr));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Title"));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // Only labels still holding a '<' are the message and informative texts shown literally; a
    // count of 2 shows neither was dropped, and each must be a plain-text label.
    int textLabels = 0;
    for (QLabel *label : box->findChildren<QLabel *>()) {
        if (label->text().contains(QLatin1Char('<'))) {
            ++textLabels;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
    EXPECT_EQ(textLabels, 2);

    // Answers go by the order added: "First" is 1000, "Second" 1001, "Third" 1002.
    EXPECT_EQ(LiveAlerts::answerForButton(*box, buttonTitled(*box, QStringLiteral("First"))), 1000);
    EXPECT_EQ(LiveAlerts::answerForButton(*box, buttonTitled(*box, QStringLiteral("Second"))), 1001);
    EXPECT_EQ(LiveAlerts::answerForButton(*box, buttonTitled(*box, QStringLiteral("Third"))), 1002);
    // The spec names no default, yet the first button becomes the default.
    EXPECT_EQ(box->defaultButton(), buttonTitled(*box, QStringLiteral("First")));
    EXPECT_EQ(box->escapeButton(), buttonTitled(*box, QStringLiteral("Second")));
    EXPECT_EQ(LiveAlerts::answerForButton(*box, nullptr), 1001);   // closed: the escape button's answer

    // A spec with no buttons still gets one button, and it answers 1000.
    AlertSpec bare;
    bare.messageText = QStringLiteral("Only text");
    std::unique_ptr<QMessageBox> plain(LiveAlerts::createMessageBox(bare, nullptr));
    ASSERT_EQ(plain->buttons().size(), 1);
    EXPECT_EQ(LiveAlerts::answerForButton(*plain, plain->buttons().first()), 1000);
}

TEST(Alerts, SheetOnAParentAnswersTheClickedButton)
{
    QWidget parent;
    parent.show();
    auto alerts = createLiveAlerts();
    int answer = 0;
    // beginSheet returns before any answer; the box is found as a child of the parent, and
    // clicking its button calls back at once, as the check right after click() needs.
    alerts->beginSheet(threeButtons(), &parent, [&](int a) { answer = a; });
    QMessageBox *box = parent.findChild<QMessageBox *>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    QPushButton *third = buttonTitled(*box, QStringLiteral("Third"));
    ASSERT_NE(third, nullptr);
    third->click();
    EXPECT_EQ(answer, 1002);
}

TEST(Alerts, RecordingFakeAnswersFromItsScriptAndHoldsSheets)
{
    FakeAlerts alerts;
    alerts.queueAnswer(1001);
    EXPECT_EQ(alerts.runModal(threeButtons()), 1001);
    EXPECT_EQ(alerts.runModal(threeButtons()), 1000);   // unscripted: the first button
    ASSERT_EQ(alerts.shown().size(), 2);
    EXPECT_FALSE(alerts.shown().first().isSheet);
    EXPECT_EQ(alerts.shown().first().alert.buttons.size(), 3);

    // The parent is held in a unique_ptr so it can be destroyed while its sheet is still pending.
    auto parent = std::make_unique<QWidget>();
    QList<int> answers;
    alerts.beginSheet(threeButtons(), parent.get(), [&](int a) { answers << a; });
    alerts.beginSheet(threeButtons(), parent.get(), [&](int a) { answers << a; });
    EXPECT_EQ(alerts.pendingSheetCount(), 2);
    EXPECT_TRUE(alerts.shown().last().isSheet);
    // Answering a pending sheet gives true and passes the answer to that sheet's callback.
    EXPECT_TRUE(alerts.answerSheet(1002));
    EXPECT_EQ(answers, QList<int>{1002});
    parent.reset();   // the second sheet goes with its window: no answer
    EXPECT_TRUE(alerts.answerSheet(1000));
    EXPECT_EQ(answers, QList<int>{1002});
    // With no sheet left pending, answerSheet gives false.
    EXPECT_FALSE(alerts.answerSheet(1000));
}
