// The capacity log inside the application controller: loaded at start-up, told about the adopted
// battery, fed by the sampling tick and written at shut-down.

#include "../AppTestSupport.h"

#include "app/ApplicationDelegate.h"
#include "app/capacity_log/CapacityLogController.h"
#include "platform/core/PropertyList.h"

#include "common/ScopedEnv.h"

#include <ctime>

using namespace app_test;

namespace {

const QString kLogName = QStringLiteral("bq20z451 XXXXXXXXXXXXXXXXX");

class CapacityLogWiringTest : public AppTest
{
protected:
    void SetUp() override
    {
        tzset();
        AppTest::SetUp();
    }
    void TearDown() override
    {
        AppTest::TearDown();
        m_zone.reset();
        tzset();
    }

    std::optional<platform::PlistValue> logFile() const
    {
        return platform::PropertyList::readFile(CapacityLogController::pathForPersistentCapacityLog());
    }

private:
    std::optional<ScopedEnv> m_zone{std::in_place, "TZ", "UTC"};
};

} // namespace

TEST_F(CapacityLogWiringTest, TheAdoptedBatteryIsLoggedDailyAndTheLogWrittenAtShutDown)
{
    {
        ApplicationDelegate d;
        ASSERT_TRUE(d.applicationWillFinishLaunching());
        ASSERT_TRUE(d.logController());
        ASSERT_EQ(d.logController()->batteryList().size(), 1);
        const LogBatteryNode *log = d.logController()->batteryList().first();
        EXPECT_EQ(log->batteryName(), kLogName);
        EXPECT_EQ(log->childCount(), 1);
        clock->setNow(testNow().addDays(1));
        d.performPeriodicTasks();
        d.performPeriodicTasks();
        EXPECT_EQ(log->childCount(), 2);
        d.applicationWillTerminate();
    }
    const auto file = logFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->value(kLogName).arrayValue().value_or(PlistValue::Array()).size(), 2);

    // The next start finds the battery's log again.
    ApplicationDelegate d;
    ASSERT_TRUE(d.applicationWillFinishLaunching());
    ASSERT_EQ(d.logController()->batteryList().size(), 1);
    EXPECT_EQ(d.logController()->batteryList().first()->childCount(), 2);
}

TEST_F(CapacityLogWiringTest, AWrongClockGivesTheBatteryAnEmptyLog)
{
    clock->setNow(QDateTime(QDate(2015, 6, 1), QTime(12, 0), Qt::UTC));
    ApplicationDelegate d;
    ASSERT_TRUE(d.applicationWillFinishLaunching());
    ASSERT_TRUE(d.isRejectingDateSetting());
    ASSERT_EQ(d.logController()->batteryList().size(), 1);
    EXPECT_EQ(d.logController()->batteryList().first()->childCount(), 0);
    clock->setNow(clock->now().addDays(1));
    d.performPeriodicTasks();
    EXPECT_EQ(d.logController()->batteryList().first()->childCount(), 0);
    d.applicationWillTerminate();
    const auto file = logFile();
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->value(kLogName).arrayValue().value_or(PlistValue::Array{PlistValue()}).isEmpty());
}
