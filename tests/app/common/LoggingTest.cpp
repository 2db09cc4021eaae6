// Each subsystem logs under a category of its own, so a logging rule can silence (or turn on) one
// subsystem alone.

#include "app/common/Logging.h"

#include "platform/core/Log.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

namespace {

// Pairs a category accessor with the name that category must report; the accessor has the form
// qCWarning accepts as its category.
struct Subsystem
{
    const QLoggingCategory &(*category)();
    const char *name;
};

// Each entry is silenced in turn while all of them log, so the test makes 14 × 14 checks.
const Subsystem kSubsystems[] = {
    {platform::lcRegistry, "ampervale.registry"},
    {platform::lcMachine, "ampervale.machine"},
    {platform::lcBluetooth, "ampervale.bluetooth"},
    {platform::lcProcess, "ampervale.process"},
    {platform::lcLifecycle, "ampervale.lifecycle"},
    {platform::lcSettings, "ampervale.settings"},
    {platform::lcFiles, "ampervale.files"},
    {platform::lcNotifications, "ampervale.notifications"},
    {platform::lcSpeech, "ampervale.speech"},
    {platform::lcResources, "ampervale.resources"},
    {lcBattery, "ampervale.battery"},
    {lcApp, "ampervale.app"},
    {lcHistory, "ampervale.history"},
    {lcCapacityLog, "ampervale.capacitylog"},
};

struct ResetRules
{
    // Clearing the rules when the test ends removes whichever "=false" rule was set last, even
    // when an assertion ends the test early.
    ~ResetRules() { QLoggingCategory::setFilterRules(QString()); }
};

} // namespace

TEST(LoggingTest, ARuleSilencesOneSubsystemWhileTheOthersStillLog)
{
    const ResetRules reset;
    for (const Subsystem &silenced : kSubsystems) {
        SCOPED_TRACE(silenced.name);
        // Confirms the accessor's real name, so that the rule set below reaches that very
        // category.
        EXPECT_STREQ(silenced.category().categoryName(), silenced.name);
        // For example "ampervale.files=false" turns off every level of that one category and
        // leaves the rest alone.
        QLoggingCategory::setFilterRules(QStringLiteral("%1=false").arg(QLatin1String(silenced.name)));
        // A fresh capture for each silenced subsystem keeps one pass's messages out of the next
        // pass.
        platform::LogCapture log;
        for (const Subsystem &s : kSubsystems)
            qCWarning(s.category, "probe %s", s.name);
        for (const Subsystem &s : kSubsystems) {
            // Entries are compared by address, since each is a distinct element of the table.
            const bool expected = &s != &silenced;
            // The name appears twice in the expected line, once as the category and once as the
            // probe's argument.
            EXPECT_EQ(log.contains(QStringLiteral("warning: %1: probe %1").arg(QLatin1String(s.name))), expected)
                << s.name;
        }
    }
}
