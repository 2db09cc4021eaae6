#pragma once
// What the benchmarks of the whole application controller share: fakes for the folders, defaults,
// clock, alerts and application icon while the object lives (the registry, power sources and
// system facts each benchmark installs itself are reset at its end too), and a feature set that
// leaves the process-wide Bluetooth monitors alone.

#include "app/ApplicationDelegate.h"
#include "app/ForwardingApplicationFeatures.h"
#include "platform/Alerts.h"
#include "platform/ApplicationIcon.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Folders.h"
#include "platform/PowerSources.h"
#include "platform/Registry.h"
#include "platform/SystemFacts.h"
#include "platform/fake/FakeAlerts.h"
#include "platform/fake/FakeApplicationIcon.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDefaults.h"

#include <QTemporaryDir>

#include <memory>

namespace bench_support {

class WithoutBluetoothMonitors : public ForwardingApplicationFeatures
{
public:
    using ForwardingApplicationFeatures::ForwardingApplicationFeatures;
    void startBluetoothMonitors() override {}
};

class ApplicationBenchEnvironment
{
public:
    ApplicationBenchEnvironment()
    {
        platform::Folders::setApplicationSupportOverride(m_folder.filePath(QStringLiteral("support")));
        platform::Folders::setDesktopOverride(m_folder.filePath(QStringLiteral("desktop")));
        platform::Defaults::setShared(std::make_unique<platform::FakeDefaults>());
        auto clock = std::make_unique<platform::FakeClock>();
        m_clock = clock.get();
        platform::Clock::setShared(std::move(clock));
        platform::Alerts::setShared(std::make_unique<platform::FakeAlerts>());
        platform::ApplicationIcon::setShared(std::make_unique<platform::FakeApplicationIcon>());
    }
    ~ApplicationBenchEnvironment()
    {
        platform::Registry::setShared(nullptr);
        platform::PowerSources::setShared(nullptr);
        platform::SystemFacts::setShared(nullptr);
        platform::ApplicationIcon::setShared(nullptr);
        platform::Alerts::setShared(nullptr);
        platform::Clock::setShared(nullptr);
        platform::Defaults::setShared(nullptr);
        platform::Folders::setApplicationSupportOverride({});
        platform::Folders::setDesktopOverride({});
    }
    ApplicationBenchEnvironment(const ApplicationBenchEnvironment &) = delete;
    ApplicationBenchEnvironment &operator=(const ApplicationBenchEnvironment &) = delete;

    platform::FakeClock &clock() const { return *m_clock; }

private:
    QTemporaryDir m_folder;
    platform::FakeClock *m_clock = nullptr;
};

} // namespace bench_support
