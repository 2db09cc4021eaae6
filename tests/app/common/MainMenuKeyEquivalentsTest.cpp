// The main menu's key equivalents answer in every window of the application, on the sample
// registry: from a history window and from the preferences window, each key runs its command with
// the menu's validation.

#include "../AppTestSupport.h"
#include "../WindowTestDelegate.h"

#include "app/ApplicationDelegate.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/bluetooth/BluetoothBatteryWindowController.h"
#include "app/history/ApplicationHistory.h"
#include "app/history/HistoryWindowController.h"
#include "common/TestFiles.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMainWindow>

using namespace app_test;

namespace {

using test_files::kSample;

class MainMenuKeyEquivalentsTest : public AppTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        installDump(kSample);
        delegate = windowTestDelegate();
        ASSERT_TRUE(delegate->applicationWillFinishLaunching());
        histories = delegate->history().historyWindowControllersInMenuOrder();
        ASSERT_GE(histories.size(), 5);
    }

    void TearDown() override
    {
        delegate.reset();
        AppTest::TearDown();
    }

    // The window the keys are typed in: the first history window or the preferences window.
    QWidget *activeWindow()
    {
        QWidget *window = nullptr;
        if (GetParam()) {
            histories.first()->openHistoryWindow();
            window = histories.first()->historyWindow();
        } else {
            delegate->preferences().showPreferencesWindow();
            window = delegate->preferences().window();
        }
        window->show();
        QApplication::setActiveWindow(window);
        return window;
    }

    static void type(QWidget *window, int key)
    {
        QWidget *receiver = window->focusWidget() ? window->focusWidget() : window;
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QCoreApplication::sendEvent(receiver, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
        QCoreApplication::sendEvent(receiver, &release);
    }

    std::unique_ptr<ApplicationDelegate> delegate;
    QList<HistoryWindowController *> histories;
};

} // namespace

TEST_P(MainMenuKeyEquivalentsTest, EachKeyRunsItsCommand)
{
    QWidget *window = activeWindow();
    ASSERT_TRUE(window->isVisible());
    ASSERT_FALSE(delegate->overviewWindow()->isVisible());

    type(window, Qt::Key_1);
    EXPECT_TRUE(delegate->overviewWindow()->isVisible());
    type(window, Qt::Key_2);
    EXPECT_TRUE(delegate->bluetoothWindow()->isVisible());
    for (int i = 1; i < 5; ++i) {
        ASSERT_FALSE(histories.at(i)->historyWindow() && histories.at(i)->historyWindow()->isVisible()) << i;
        type(window, Qt::Key_3 + i);
        ASSERT_NE(histories.at(i)->historyWindow(), nullptr);
        EXPECT_TRUE(histories.at(i)->historyWindow()->isVisible()) << "Ctrl+" << 3 + i;
    }
    delegate->preferences().window()->hide();
    QApplication::setActiveWindow(window);
    window->show();
    type(window, Qt::Key_Comma);
    EXPECT_TRUE(delegate->preferences().window()->isVisible());

    QApplication::setActiveWindow(window);
    EXPECT_TRUE(quitCodes.isEmpty());
    type(window, Qt::Key_Q);
    EXPECT_EQ(quitCodes, QList<int>{0});

    // A key without a menu item does nothing; Ctrl+W closes the window it is typed in.
    type(window, Qt::Key_J);
    EXPECT_TRUE(window->isVisible());
    type(window, Qt::Key_W);
    EXPECT_FALSE(window->isVisible());
}

INSTANTIATE_TEST_SUITE_P(FromHistoryAndPreferencesWindows, MainMenuKeyEquivalentsTest, ::testing::Bool());
