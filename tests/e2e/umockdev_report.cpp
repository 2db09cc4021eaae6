// The diagnostic report and the power-adapter sheet on the live Linux backend under umockdev: the
// notebook on its adapter (tests/fixtures/umockdev/charging.umockdev). Outside umockdev the tests
// skip.

#include "app/diagnostic_report/DiagnosticReport.h"
#include "app/sheets/ACAdapterSheetController.h"
#include "device_data/QVSSmartBattery.h"
#include "platform/core/PropertyList.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::PlistValue;

namespace {

// Every test begins with this so that it skips unless UMOCKDEV_DIR is set; the do/while wrapper
// lets the macro end in a semicolon like a single statement.
#define SKIP_OUTSIDE_UMOCKDEV()                                                                    \
    do {                                                                                           \
        if (!qEnvironmentVariableIsSet("UMOCKDEV_DIR"))                                            \
            GTEST_SKIP() << "not running under umockdev-run";                                      \
    } while (0)

// Returns the front of the list from allBatteries(), or null when the list is empty, so callers
// assert on null instead of indexing an empty vector.
std::unique_ptr<QVSSmartBattery> liveBattery()
{
    std::vector<std::unique_ptr<QVSSmartBattery>> all = QVSSmartBattery::allBatteries();
    // Moving the front element out leaves the remaining batteries to be destroyed when the vector
    // goes out of scope.
    return all.empty() ? nullptr : std::move(all.front());
}

TEST(UmockdevReport, TheLiveBatterysReportReadsBackInOrder)
{
    SKIP_OUTSIDE_UMOCKDEV();
    const std::unique_ptr<QVSSmartBattery> battery = liveBattery();
    ASSERT_NE(battery, nullptr);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("report.plist"));
    ASSERT_TRUE(DiagnosticReport::write(path, DiagnosticReport::collect(battery.get())));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(file.readAll());
    QStringList keys;
    // Captures only keys on lines with exactly one leading tab and nothing else; MultilineOption
    // makes ^ and $ match at each line rather than at the ends of the whole text.
    static const QRegularExpression key(QStringLiteral("^\\t<key>([^<]*)</key>$"), QRegularExpression::MultilineOption);
    // globalMatch yields matches in text order, so the list comparison below also checks the order
    // of the report's sections.
    for (auto it = key.globalMatch(xml); it.hasNext();)
        keys.append(it.next().captured(1));
    // The notebook is on its adapter; the power-management utility does not exist on Linux.
    EXPECT_EQ(keys, (QStringList{"ModelCode", "OSVersion", "Battery", "ACAdapter", "PowerSource"}));

    // Parsing the file back checks the written values, not just its text layout.
    const std::optional<PlistValue> report = platform::PropertyList::readFile(path);
    ASSERT_TRUE(report);
    // The Battery section must equal the battery's own diagnostic properties when compared as one
    // whole plist value.
    EXPECT_EQ(report->value("Battery"), PlistValue(*battery->diagnosticProperties()));
    EXPECT_EQ(report->value("Battery").value("ExternalConnected").boolean(), true);
    EXPECT_EQ(report->value("PowerSource").value("Transport Type").stringValue(), "Internal");
    EXPECT_TRUE(report->value("ACAdapter").isDict());
}

TEST(UmockdevReport, TheAdapterSheetShowsTheLiveDescriptionOrItsAlert)
{
    SKIP_OUTSIDE_UMOCKDEV();
    const std::unique_ptr<QVSSmartBattery> battery = liveBattery();
    ASSERT_NE(battery, nullptr);
    QVSError error;
    const auto description = QVSSmartBattery::localizedDescriptionOfACAdapterForBattery(battery.get(), &error);
    // Without a description the test only checks that the error maps to an alert with message
    // text, and the sheet is never shown.
    if (!description) {
        // Whatever the live backend cannot describe ends in one of the sheet's alerts.
        EXPECT_FALSE(ACAdapterSheetController::alertForError(error, "A", "OS", "M").messageText.isEmpty());
        return;
    }
    ACAdapterSheetController sheet;
    sheet.showDescription(*description);
    // Each field the sheet knows must show the description's value for its key, or "-unknown-"
    // when the key is absent; streaming the key names the failing field.
    for (const auto &[key, field] : ACAdapterSheetController::fieldsByKey())
        EXPECT_EQ(sheet.fieldText(key), description->value(key, QStringLiteral("-unknown-"))) << qPrintable(key);
}

} // namespace
