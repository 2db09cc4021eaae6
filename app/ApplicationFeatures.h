#pragma once
// What the application controller asks of its feature controllers at the steps of the start, the
// adoption of a battery, the ticks and the shut-down: one pure virtual member function per entry of
// app/FeatureSteps.h (where each step's contract is). The controller drives the standard set
// (StandardApplicationFeatures) unless another is handed to it (ApplicationDelegate::setFeatures,
// for example a test's recording set).

#include "app/FeatureSteps.h"
#include "app/notifications/NotificationRules.h"

#include <QList>
#include <QStringList>

class QAction;
class QMenuBar;
class QVSBluetoothLEDeviceMonitor;
class QVSSmartBattery;

class ApplicationFeatures
{
public:
    virtual ~ApplicationFeatures() = default;

#define AMPERVALE_STEP(Result, name, parameters, arguments) virtual Result name parameters = 0;
    AMPERVALE_FEATURE_STEPS(AMPERVALE_STEP)
#undef AMPERVALE_STEP
#define AMPERVALE_QUESTION(Result, name) virtual Result name() const = 0;
    AMPERVALE_FEATURE_QUESTIONS(AMPERVALE_QUESTION)
#undef AMPERVALE_QUESTION
};
