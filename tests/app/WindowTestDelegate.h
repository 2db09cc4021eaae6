#pragma once
// An application controller for window tests: everything as in the application, but the
// process-wide Bluetooth monitors are not started (they would outlive the registry of each test).

#include "AppTestSupport.h"

#include "app/ApplicationDelegate.h"
#include "app/ForwardingApplicationFeatures.h"

#include <memory>

namespace app_test {

class WithoutBluetoothMonitors : public ForwardingApplicationFeatures
{
public:
    using ForwardingApplicationFeatures::ForwardingApplicationFeatures;
    void startBluetoothMonitors() override {}
};

class WindowTestDelegate : public ApplicationDelegate
{
public:
    WindowTestDelegate() { setFeatures(std::make_unique<WithoutBluetoothMonitors>(features())); }
};

inline std::unique_ptr<ApplicationDelegate> windowTestDelegate()
{
    auto d = std::make_unique<ApplicationDelegate>();
    d->setFeatures(std::make_unique<WithoutBluetoothMonitors>(d->features()));
    return d;
}

// The sample registry the application runs on without a battery.
inline const QString kSampleRegistry = QStringLiteral(AMPERVALE_SOURCE_DIR "/resources/samples/SampleNotebook.plist");

// A test of the application's windows on the sample registry.
class SampleWindowTest : public AppTest
{
protected:
    // A window-test controller on the sample registry, after the first half of its start.
    std::unique_ptr<ApplicationDelegate> startedOnSample()
    {
        installDump(kSampleRegistry);
        auto d = windowTestDelegate();
        EXPECT_TRUE(d->applicationWillFinishLaunching());
        return d;
    }
};

} // namespace app_test
