#pragma once
// The application's own feature controllers behind ApplicationFeatures: the history and the
// notification rules that the application controller holds, the capacity log controller (made and
// owned here from start-up step 9 on) and the process-wide Bluetooth device monitors.

#include "app/ApplicationFeatures.h"

#include <functional>
#include <memory>

class ApplicationHistory;
class CapacityLogController;

class StandardApplicationFeatures : public ApplicationFeatures
{
public:
    // isRejectingDateSetting: the application controller's date-rejection flag, for the capacity log.
    StandardApplicationFeatures(ApplicationHistory &history, NotificationRules &rules,
                                std::function<bool()> isRejectingDateSetting);
    ~StandardApplicationFeatures() override;

    // The capacity log (nullptr before setupCapacityLog; the steps that reach it do nothing then).
    CapacityLogController *logController() const { return m_log.get(); }

#define AMPERVALE_STEP(Result, name, parameters, arguments) Result name parameters override;
    AMPERVALE_FEATURE_STEPS(AMPERVALE_STEP)
#undef AMPERVALE_STEP
#define AMPERVALE_QUESTION(Result, name) Result name() const override;
    AMPERVALE_FEATURE_QUESTIONS(AMPERVALE_QUESTION)
#undef AMPERVALE_QUESTION

private:
    ApplicationHistory &m_history;
    NotificationRules &m_rules;
    std::function<bool()> m_isRejectingDateSetting;
    std::unique_ptr<CapacityLogController> m_log;
    QVSBluetoothLEDeviceMonitor *m_leMonitor = nullptr;
};
