/*
 * Checks how environments hand out their facilities. Environment::createDefault serves each
 * facility from the plist named by AMPERVALE_REGISTRY where the dump has a section for it, and
 * from the live system otherwise. EnvironmentWrapper forwards to its base except where it
 * overrides a backend. ScopedTestEnvironment makes itself Environment::current() for its scope,
 * and the static setShared calls act on whichever environment is current. File notes and sysfs
 * supply readings belong to one environment and are never seen through another.
 */
#include "platform/Environment.h"
#include "platform/fake/FakeClock.h"

#include "common/ScopedEnv.h"
#include "common/ScopedTestEnvironment.h"
#include "platform/Alerts.h"
#include "platform/Clock.h"
#include "platform/FileNotes.h"
#include "platform/Folders.h"
#include "platform/PowerSources.h"
#include "platform/Registry.h"
#include "platform/SystemFacts.h"
#include "platform/core/PropertyList.h"
#include "platform/dump/DumpBluetoothCentral.h"
#include "platform/dump/DumpPowerSources.h"
#include "platform/dump/DumpRegistry.h"
#include "platform/core/SafeFile.h"
#include "platform/linux/power/LivePowerSources.h"
#include "platform/linux/power/PowerSupplyReadings.h"
#include "platform/linux/registry/LiveRegistry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The smallest registry tree the dump accepts: a root dict carrying only a class and a name, used
// as the IORegistry section so the "registry and Bluetooth" case has a registry.
PlistValue::Dict rootEntry()
{
    return {{QStringLiteral("IOObjectClass"), PlistValue("IORegistryEntry")},
            {QStringLiteral("IORegistryEntryName"), PlistValue("Root")}};
}

} // namespace

TEST(Environment, DefaultServesWhatTheDumpCoversAndTheLiveSystemTheRest)
{
    // The flags say, for each case, whether the default environment must serve that facility from
    // the dump rather than from the live system.
    struct Case
    {
        const char *name;
        PlistValue::Dict dump;   // empty: AMPERVALE_REGISTRY is unset
        bool dumpRegistry, dumpPowerSources, dumpBluetooth;
        QString systemName;      // the dump's system name; "" for the live system
    };
    // OperatingSystem section for the third case; its Name "Dumped OS" is what systemFacts() must
    // then report.
    const PlistValue::Dict os{{QStringLiteral("Name"), PlistValue("Dumped OS")}, {QStringLiteral("Version"), PlistValue("14.5")}};
    // The second case has no PowerSources key, so its power sources must still be live even though
    // a dump file exists; the third has no IORegistry or Bluetooth key, so those are simply not
    // checked there.
    const QList<Case> cases = {
        {"no dump", {}, false, false, false, QString()},
        {"registry and Bluetooth",
         {{QStringLiteral("IORegistry"), PlistValue(rootEntry())}, {QStringLiteral("Bluetooth"), PlistValue(PlistValue::Dict{})}},
         true, false, true, QString()},
        {"power sources and system",
         {{QStringLiteral("PowerSources"), PlistValue(PlistValue::Array{})}, {QStringLiteral("OperatingSystem"), PlistValue(os)}},
         false, true, false, QStringLiteral("Dumped OS")},
    };
    // One folder holds every case's plist, named after the case, such as "power sources and
    // system.plist"; the "no dump" case writes no file at all.
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".plist"));
        if (!c.dump.isEmpty()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(PropertyList::write(PlistValue(c.dump), PropertyList::Format::Xml));
        }
        // Set before createDefault so the new environment sees this case's dump; an empty dump
        // sets the variable to an empty value, which means no dump.
        ScopedEnv variable("AMPERVALE_REGISTRY", c.dump.isEmpty() ? QByteArray() : path.toUtf8());
        const std::unique_ptr<Environment> environment = Environment::createDefault();

        // Only the facilities the dump covers are asked for: the live registry and Bluetooth
        // central would reach for udev and the system bus.
        if (c.dumpRegistry) {
            EXPECT_NE(dynamic_cast<DumpRegistry *>(&environment->registry()), nullptr);
        }
        if (c.dumpBluetooth) {
            EXPECT_NE(dynamic_cast<DumpBluetoothCentral *>(&environment->bluetoothCentral()), nullptr);
        }
        // Power sources are the one facility checked in both directions, dump and live.
        PowerSources *sources = &environment->powerSources();
        if (c.dumpPowerSources) {
            EXPECT_NE(dynamic_cast<DumpPowerSources *>(sources), nullptr);
        } else {
            EXPECT_NE(dynamic_cast<LivePowerSources *>(sources), nullptr);
        }
        const OperatingSystemIdentity system = environment->systemFacts().operatingSystem();
        // The equality must hold exactly when a name is expected: "Dumped OS" == "Dumped OS" gives
        // true for the third case, while for the live cases the system's name must differ from the
        // empty text, so it must not be empty.
        EXPECT_EQ(system.name == c.systemName, !c.systemName.isEmpty()) << system.name.toStdString();
        // A facility is made once and kept.
        EXPECT_EQ(&environment->powerSources(), &environment->powerSources());
    }
}

TEST(Environment, WrapperForwardsEveryFacilityButTheOneItOverrides)
{
    ScopedTestEnvironment test;
    // Overrides only clockBackend, so clock() is the one facility this wrapper answers itself.
    class OwnClock : public EnvironmentWrapper
    {
    public:
        using EnvironmentWrapper::EnvironmentWrapper;
        FakeClock own;

    protected:
        Clock &clockBackend() override { return own; }
    };
    // Built over the test environment, which stays the base for every facility but the clock.
    OwnClock wrapper(test.environment());
    EXPECT_EQ(&wrapper.clock(), &wrapper.own);
    EXPECT_EQ(&wrapper.registry(), &test.environment().registry());
    EXPECT_EQ(&wrapper.alerts(), &test.alerts());
    EXPECT_EQ(wrapper.applicationSupportFolder(), test.environment().applicationSupportFolder());

    // What the base puts in place shows through; what the wrapper puts in place stays its own.
    FakePowerSources &replacement = test.replace(std::make_unique<FakePowerSources>());
    EXPECT_EQ(&wrapper.powerSources(), &replacement);
    wrapper.replaceDesktopFolder(QStringLiteral("/wrapped/desktop"));
    EXPECT_EQ(wrapper.desktopFolder(), QStringLiteral("/wrapped/desktop"));
    EXPECT_NE(test.environment().desktopFolder(), QStringLiteral("/wrapped/desktop"));
    // Replacing the clock with an empty pointer leaves the override in place, so clock() still
    // answers the wrapper's own FakeClock.
    wrapper.replace(std::unique_ptr<Clock>());
    EXPECT_EQ(&wrapper.clock(), &wrapper.own);
}

TEST(Environment, SetSharedReplacesInTheCurrentEnvironmentUntilTheScopeEnds)
{
    // Kept so the end of the test can show the current environment comes back once both nested
    // scopes end.
    Environment *outer = &Environment::current();
    {
        ScopedTestEnvironment test;
        EXPECT_EQ(&Environment::current(), &test.environment());
        EXPECT_EQ(&Clock::shared(), &test.clock());
        EXPECT_EQ(&Alerts::shared(), &test.alerts());
        {
            // A second nested ScopedTestEnvironment becomes current in turn, so the setShared and
            // override calls below change it and not the outer one.
            ScopedTestEnvironment inner;
            auto clock = std::make_unique<FakeClock>();
            FakeClock *raw = clock.get();
            Clock::setShared(std::move(clock));
            Folders::setApplicationSupportOverride(QStringLiteral("/inner/support"));
            EXPECT_EQ(&Clock::shared(), raw);
            EXPECT_EQ(Folders::applicationSupport(), QStringLiteral("/inner/support"));
            // A null replacement restores the inner environment's own clock, not the outer one's.
            Clock::setShared(nullptr);
            EXPECT_EQ(&Clock::shared(), &inner.clock());
        }
        // The clock and support folder set inside the inner scope did not leak into the outer
        // environment.
        EXPECT_EQ(&Clock::shared(), &test.clock());
        EXPECT_EQ(Folders::applicationSupport(), test.folder() + QStringLiteral("/support"));
    }
    EXPECT_EQ(&Environment::current(), outer);
}

TEST(Environment, EachEnvironmentHasItsOwnSupplyReadingsAndFileNotes)
{
    QTemporaryDir sys;
    ASSERT_TRUE(sys.isValid());
    const QString noted = sys.filePath(QStringLiteral("BatteryCapacityLog.plist"));
    // Drains the current environment's notes and returns their paths; take() empties the list, so
    // each call sees only what was noted since the previous call.
    auto kept = [] {
        QStringList paths;
        for (const SafeFile::FileNote &note : FileNotes::shared().take())
            paths << note.path;
        return paths;
    };

    ScopedTestEnvironment outer;
    // Noted in the outer environment before the inner one exists.
    FileNotes::shared().note(noted, SafeFile::FileTrouble::CannotSave);
    {
        ScopedTestEnvironment inner;
        EXPECT_EQ(kept(), QStringList()) << "the notes of another environment show through";
        FileNotes::shared().note(noted, SafeFile::FileTrouble::CannotSave);
        // The same path the outer environment already holds is still reported here, because each
        // environment keeps its own notes.
        EXPECT_EQ(kept(), QStringList{noted}) << "a file noted in another environment is not told in this one";

        // A wrapper shares its base's.
        EnvironmentWrapper wrapper(inner.environment());
        EXPECT_EQ(&wrapper.fileNotes(), &inner.environment().fileNotes());
    }
    // The outer note survived the inner scope and the inner take() calls.
    EXPECT_EQ(kept(), QStringList{noted});

    // The default environment hands its live backends readings of its own.
    ScopedEnv variable("AMPERVALE_REGISTRY", QByteArray());
    const std::unique_ptr<Environment> first = Environment::createDefault();
    const std::unique_ptr<Environment> second = Environment::createDefault();
    auto *firstSources = dynamic_cast<LivePowerSources *>(&first->powerSources());
    auto *secondSources = dynamic_cast<LivePowerSources *>(&second->powerSources());
    ASSERT_NE(firstSources, nullptr);
    ASSERT_NE(secondSources, nullptr);
    // Each environment built its own readings object, so the two pointers differ.
    EXPECT_NE(firstSources->readings(), secondSources->readings());
    // The readings read from the same sysfs root that a default-constructed SysfsReader uses.
    EXPECT_EQ(firstSources->readings()->reader().root(), SysfsReader().root());
    // and the two backends of one environment share them.
    auto *firstRegistry = dynamic_cast<LiveRegistry *>(&first->registry());
    ASSERT_NE(firstRegistry, nullptr);
    // Registry and power sources of one environment hold the same readings pointer.
    EXPECT_EQ(firstRegistry->readings(), firstSources->readings());
}
