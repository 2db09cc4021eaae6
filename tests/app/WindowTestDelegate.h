#pragma once
// An application controller for window tests: everything as in the application, but the
// process-wide Bluetooth monitors are not started (they would outlive the registry of each test).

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

} // namespace app_test
