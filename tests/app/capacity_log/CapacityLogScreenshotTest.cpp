// Screenshots of the capacity log window (as outline and as graph) and its sheets, with a ten-year
// log of three batteries, kept under the build folder's screenshots/ for a reviewer.

#include "CapacityLogTestSupport.h"

#include "app/capacity_log/CapacityLogController.h"
#include "app/capacity_log/LogGraphView.h"
#include "app/capacity_log/MergeLogSheetController.h"
#include "app/common/WindowProbe.h"
#include "platform/Alerts.h"
#include "platform/fake/FakeAlerts.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QTreeView>

#include <cmath>

using namespace capacity_log_test;

namespace {

class CapacityLogScreenshotTest : public CapacityLogTest
{
protected:
    void SetUp() override
    {
        CapacityLogTest::SetUp();
        // Pins the default locale so any number or date text formatted through the default QLocale
        // looks the same in every screenshot, whatever the machine's settings.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Replaces the shared alerts with a platform::FakeAlerts for the test's lifetime; TearDown
        // puts nullptr back.
        platform::Alerts::setShared(std::make_unique<platform::FakeAlerts>());
    }
    void TearDown() override
    {
        // The controller and its windows are destroyed first, while the alerts object set in SetUp
        // still exists.
        controller.reset();
        platform::Alerts::setShared(nullptr);
        WindowRestoration::shared().reset();
        // m_locale was default-constructed with the fixture, before SetUp changed the default, so
        // it holds the earlier default locale and restores it here.
        QLocale::setDefault(m_locale);
        CapacityLogTest::TearDown();
    }

    // Three batteries' logs over ten years up to the test's today: one reading a day, slowly
    // losing capacity with small daily wobbles; the third battery is the current one.
    void loadTenYears()
    {
        // Only one battery is installed; its unique identifier is mapped to "bq20z451 1042" in
        // KnownBatteries below, which makes that log the current one.
        installBatteries({{"bq20z451", 1042, "D865023Q1ZKF90NAU"}});
        const QDate today = clock->now().toLocalTime().date();
        const struct { const char *name; double start; double perYear; } batteries[] = {
            {"bq20z451 1017 (first)", 6100, 190},
            {"Replacement pack 2291", 5600, 120},
            {"bq20z451 1042", 6600, 230},
        };
        PlistValue::Dict root;
        for (const auto &b : batteries) {
            PlistValue::Array readings;
            // Counting down from 3652 to 1 yields readings in ascending date order, from about ten
            // years ago up to yesterday.
            for (int day = 3652; day >= 1; --day) {
                const QDate date = today.addDays(-day);
                // Elapsed years since the first reading: day 3652 gives 0, day 1 gives 3651 /
                // 365.25 ≈ 9.996.
                const double years = (3652 - day) / 365.25;
                // A linear loss of perYear mAh a year, plus a slow ±40 wave (period 2π / 0.011 ≈
                // 571 days) and a fast ±6 wobble; e.g. the first battery drifts from about 6100 to
                // about 6100 − 190 × 9.996 ≈ 4201.
                const double capacity = b.start - b.perYear * years + 40 * std::sin(day * 0.011) + 6 * std::sin(day * 1.7);
                // Each reading is at 10:00 local time, which is UTC because the base SetUp sets
                // TZ.
                readings.append(reading(localTime(date.year(), date.month(), date.day(), 10), PlistValue(std::round(capacity))));
            }
            root.insert(QString::fromLatin1(b.name), PlistValue(readings));
        }
        // The pseudo-battery entry holds version 2 metadata: KnownBatteries maps each log key to
        // its shown name.
        root.insert(CapacityLogController::kPseudoBatteryKey,
                    PlistValue(PlistValue::Array{PlistValue(PlistValue::Dict{
                        {QStringLiteral("Version"), PlistValue(qint64(2))},
                        {QStringLiteral("KnownBatteries"),
                         PlistValue(PlistValue::Dict{
                             {CapacityLogController::uniqueIdentifierForBattery(battery(0)), PlistValue("bq20z451 1042")},
                             {QStringLiteral("bq20z451 1017 (first)"), PlistValue("bq20z451 1017 (first)")},
                             {QStringLiteral("Replacement pack 2291"), PlistValue("Replacement pack 2291")}})}})}));
        writeLogFile(PlistValue(root));
        controller = std::make_unique<CapacityLogController>();
        controller->loadPersistentLog();
        controller->setCurrentBatterySource([this]() -> const QVSSmartBattery * { return battery(0); });
        ASSERT_EQ(controller->batteryList().size(), 3);
    }

    static QString folder()
    {
        // The build-folder macro is joined to the literal at compile time; mkpath also succeeds if
        // the folder already exists.
        const QString path = QStringLiteral(AMPERVALE_BINARY_DIR "/screenshots");
        QDir().mkpath(path);
        return path;
    }
    static void save(QWidget *widget, const QString &name)
    {
        // Lets pending layout and paint events run, so the grab shows the widget's current state.
        QCoreApplication::processEvents();
        const QImage shot = widget->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        // A failed ASSERT here only returns from save; the test goes on to the next shot.
        ASSERT_TRUE(shot.save(folder() + QLatin1Char('/') + name));
    }

    std::unique_ptr<CapacityLogController> controller;

private:
    QLocale m_locale;
};

TEST_F(CapacityLogScreenshotTest, ScreenshotsOfTheLogWindowAndItsSheets)
{
    loadTenYears();
    QMainWindow *window = controller->logWindow();
    window->resize(820, 560);
    controller->openLogWindowInGraphMode(false);
    save(window, QStringLiteral("LogWindow-outline.png"));
    controller->openLogWindowInGraphMode(true);
    save(window, QStringLiteral("LogWindow-graph.png"));
    // The graph draws lines: its plot is not one plain colour.
    const QImage graph = controller->graphView()->grab().toImage();
    // Compares the plot's centre pixel with one near its top-left corner.
    EXPECT_NE(graph.pixelColor(graph.width() / 2, graph.height() / 2), graph.pixelColor(2, 2));

    // The sheets, each on its own.
    controller->openLogWindowInGraphMode(false);
    // Row 2, column 0 of the outline's model becomes the clicked row that rename and split act on.
    const QModelIndex current = controller->batteryOutline()->model()->index(2, 0);
    controller->setClickedRow(current);
    controller->renameBatteryLog();
    // The new-name field is emptied before the shot.
    controller->renamingNewNameField()->setText(QString());
    save(controller->renamingSheet(), QStringLiteral("RenameLogSheet.png"));
    // Expects WindowProbe::cutTexts to find nothing in the sheet.
    EXPECT_EQ(WindowProbe::cutTexts(controller->renamingSheet()).join(" | ").toStdString(), "");
    // Each sheet is rejected before the next one opens, so only one is up at a time.
    controller->renamingSheet()->reject();
    controller->splitBatteryLog();
    save(controller->splitSheet(), QStringLiteral("SplitLogSheet.png"));
    EXPECT_EQ(WindowProbe::cutTexts(controller->splitSheet()).join(" | ").toStdString(), "");
    controller->splitSheet()->reject();

    // The merge chooser is built on its own, fed the first two batteries of the controller's list.
    MergeLogSheetController chooser;
    chooser.setMergeCandidates({controller->batteryList().at(0), controller->batteryList().at(1)});
    chooser.setPrompt(QStringLiteral("Please select the battery whose capacity log should be merged with the log of "
                                     "battery bq20z451 1042:"));
    save(chooser.window(), QStringLiteral("MergeLogSheet.png"));

    // With a day of data or less the graph says so.
    controller.reset();
    CapacityLogController empty;
    empty.openLogWindowInGraphMode(true);
    empty.logWindow()->resize(820, 560);
    save(empty.logWindow(), QStringLiteral("LogWindow-graph-empty.png"));
}

} // namespace
