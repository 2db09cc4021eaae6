/*
 * Keeps the preferences window's values in the shared defaults store and in the static settings of
 * the temperature transformer and smart battery, and announces each change through valueChanged
 * and, where other readers depend on it, through the application model. The constructor registers
 * three commands on the context's registry. loadWindow then builds the window once, keeps four of
 * its widgets, and connects its bindings and buttons. Commands and setters that touch those
 * widgets need loadWindow to have run first. The start-up calls migrate the old Dock flag, reapply
 * the stored unit and current settings, and set the reminder threshold and slider range.
 */
#include "app/preferences/PreferencesWindowController.h"

#include "platform/core/Formatter.h"
#include "app/common/ApplicationContext.h"
#include "app/common/ApplicationModel.h"
#include "app/common/CommandRegistry.h"
#include "app/common/KeyValueBinding.h"
#include "app/common/Logging.h"
#include "app/common/PercentageValues.h"
#include "app/preferences/Preferences.h"

#include "device_data/QVSSmartBattery.h"
#include "platform/Defaults.h"
#include "support/QVSTemperatureTransformer.h"

#include "ui_PreferencesWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>

#include <cmath>

using platform::Defaults;

namespace {

// Every preference in this file is read and written through this one shared defaults store.
Defaults &preferenceDefaults()
{
    return Defaults::shared();
}

// A fraction in the locale's percent style, whole percent ("12%").
QString percentStyleText(double fraction)
{
    return platform::Format::wholePercentage(fraction);
}

} // namespace

PreferencesWindowController::PreferencesWindowController(ApplicationContext &context, Effects effects, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_effects(std::move(effects))
    , m_keyboardModifiers([] { return QGuiApplication::keyboardModifiers(); })
{
    // Adapts a member slot that takes the sender into a callable the registry stores; the
    // callables capture this, so the registry must not call them after this controller is
    // destroyed.
    const auto command = [this](void (PreferencesWindowController::*slot)(QObject *)) {
        return [this, slot](QObject *sender) { (this->*slot)(sender); };
    };
    CommandRegistry &commands = m_context.commands();
    // These must be registered before loadWindow connects the window's buttons, since a button
    // whose command is missing is disabled.
    commands.add(QStringLiteral("showPreferencesWindow:"), command(&PreferencesWindowController::showPreferencesWindow));
    commands.add(QStringLiteral("changeNotifications:"), command(&PreferencesWindowController::changeNotifications));
    commands.add(QStringLiteral("changeNagNotificationLimit:"),
                 command(&PreferencesWindowController::changeNagNotificationLimit));
}

PreferencesWindowController::~PreferencesWindowController() = default;

void PreferencesWindowController::loadWindow()
{
    // A second call keeps the existing window and widget pointers.
    if (m_window)
        return;
    m_window = std::make_unique<QWidget>();
    // The generated form object is local; only the widget pointers copied below outlive it, and
    // those widgets are children of m_window.
    Ui::PreferencesWindow preferences;
    preferences.setupUi(m_window.get());
    m_notificationNotice = preferences.notificationNotice;
    m_preferencesTabView = preferences.preferencesTabView;
    m_reminderACSlider = preferences.reminderACSlider;
    m_reminderACLimitButton = preferences.reminderACLimitButton;
    // Bindings may call the setters, and setReminderACThreshold writes to the limit button, so the
    // outlets are stored before binding.
    KeyValueBinding::bindAll(m_window.get(), this);
    m_context.commands().connectButtons(m_window.get());
}

// ---------------------------------------------------------------------------------------------
// Start-up

void PreferencesWindowController::migrateDockPreference()
{
    // An existing DockDisplayMode is never overwritten, so repeated calls do nothing after the
    // first has stored it.
    if (preferenceDefaults().contains(Preferences::kDockDisplayMode))
        return;
    qCInfo(lcApp, "Updating outdated preference value.");
    // The old boolean maps to mode 1 when set and to 0 otherwise.
    preferenceDefaults().setValue(Preferences::kDockDisplayMode,
                        qint64(preferenceDefaults().boolValue(Preferences::kAddDockPercentage) ? 1 : 0));
}

void PreferencesWindowController::loadPreferenceSettings()
{
    // Going through the setters reapplies each value to its static owner, writes it back and
    // announces it; with no stored value, negative currents are allowed.
    setPreferredTemperatureUnit(quint64(preferenceDefaults().integerValue(Preferences::kTemperatureUnit)));
    setAllowsNegativeCurrents(preferenceDefaults().boolValue(Preferences::kAllowNegativeCurrents, true));
}

void PreferencesWindowController::setReminderThresholdAtStart()
{
    double threshold = preferenceDefaults().doubleValue(Preferences::kNotifyDischargeThreshold);
    // The negated comparison also catches NaN, so an unreadable value falls back to 0.05 and
    // leaves the slider range as it is; otherwise a value up to 0.2 selects the default range and
    // anything higher, e.g. 0.3, the extended one.
    if (!(threshold >= kLowestReminderThreshold))
        threshold = kLowestReminderThreshold;
    else
        setNagACReminderLimitToDefault(threshold <= kDefaultNagLimit);
    // The range switch resets the threshold to 0.12 or 0.5, so the stored value is reapplied
    // afterwards: a stored 0.15 selects the default range, which sets 0.12, and then 0.15 is
    // restored.
    setReminderACThreshold(threshold);
}

// ---------------------------------------------------------------------------------------------
// Values

void PreferencesWindowController::didChangeValueForKey(const QString &key)
{
    emit valueChanged(key);
}

quint64 PreferencesWindowController::preferredTemperatureUnit() const
{
    return QVSTemperatureTransformer::preferredUnit();
}

void PreferencesWindowController::setPreferredTemperatureUnit(quint64 unit)
{
    // The transformer is updated first so that the effect and the model's re-read below already
    // see the new unit.
    QVSTemperatureTransformer::setPreferredUnit(unit);
    if (m_effects.temperatureUnitChanged)
        m_effects.temperatureUnitChanged();
    preferenceDefaults().setValue(Preferences::kTemperatureUnit, qint64(unit));
    didChangeValueForKey(QStringLiteral("preferredTemperatureUnit"));
    // The temperature fields re-read.
    m_context.applicationModel().didChangeValueForKey(ApplicationModel::kBatteryUnitKey);
}

qint8 PreferencesWindowController::dockDisplayMode() const
{
    return lowEightBits(preferenceDefaults().integerValue(Preferences::kDockDisplayMode));
}

void PreferencesWindowController::setDockDisplayMode(qint8 mode)
{
    // No static owner holds this value, so the setter only stores it, announces it and runs the
    // Dock effect.
    preferenceDefaults().setValue(Preferences::kDockDisplayMode, qint64(mode));
    didChangeValueForKey(QStringLiteral("dockDisplayMode"));
    if (m_effects.dockDisplayModeChanged)
        m_effects.dockDisplayModeChanged();
}

bool PreferencesWindowController::allowsNegativeCurrents() const
{
    // The battery holds the inverse flag, so this getter and its setter each negate it.
    return !QVSSmartBattery::alwaysUsesPositiveCurrents();
}

void PreferencesWindowController::setAllowsNegativeCurrents(bool allow)
{
    QVSSmartBattery::setAlwaysUsesPositiveCurrents(!allow);
    preferenceDefaults().setValue(Preferences::kAllowNegativeCurrents, allow);
    didChangeValueForKey(QStringLiteral("allowsNegativeCurrents"));
    // The current field re-reads.
    m_context.applicationModel().didChangeValueForKey(ApplicationModel::kBatteryUnitKey);
}

bool PreferencesWindowController::prefersFakeCapacityPercentage() const
{
    return ApplicationModel::prefersFakeCapacityPercentage();
}

void PreferencesWindowController::setPrefersFakeCapacityPercentage(bool prefer)
{
    preferenceDefaults().setValue(Preferences::kPreferFakeCapacityPercentage, prefer);
    // Switching between the two levels is no change of charge: nothing is announced for it.
    if (m_effects.presentedLevelKindChanged)
        m_effects.presentedLevelKindChanged();
    didChangeValueForKey(QStringLiteral("prefersFakeCapacityPercentage"));
    m_context.applicationModel().didChangeValueForKey(ApplicationModel::kPresentedCapacityPercentageKey);
}

void PreferencesWindowController::setReminderACThreshold(double threshold)
{
    // Equal values return early and leave the button, defaults and signal untouched; e.g. setting
    // 0.0 before any other value changes nothing.
    if (threshold == m_reminderACThreshold)
        return;
    m_reminderACThreshold = threshold;
    // The button shows the threshold as a whole percent, e.g. 0.12 as 12%; the button exists only
    // after loadWindow.
    m_reminderACLimitButton->setText(percentStyleText(threshold));
    preferenceDefaults().setValue(Preferences::kNotifyDischargeThreshold, threshold);
    didChangeValueForKey(QStringLiteral("reminderACThreshold"));
}

void PreferencesWindowController::setNagACReminderLimitToDefault(bool useDefault)
{
    {
        // The slider's own clamping is not a choice of the user.
        const QSignalBlocker blocker(m_reminderACSlider);
        // The maximum in slider positions is the limit times 1000: 0.2 gives 200 and 0.66 gives
        // 660.
        m_reminderACSlider->setMaximum(int(std::lround((useDefault ? kDefaultNagLimit : kExtendedNagLimit)
                                                       * kReminderSliderScale)));
    }
    // The threshold is reset after the maximum is set, so 0.12 (position 120) or 0.5 (position
    // 500) lies within the new range.
    setReminderACThreshold(useDefault ? kDefaultNagThreshold : kExtendedNagThreshold);
}

void PreferencesWindowController::setKeyboardModifiersSource(std::function<Qt::KeyboardModifiers()> source)
{
    m_keyboardModifiers = std::move(source);
}

// ---------------------------------------------------------------------------------------------
// Commands

void PreferencesWindowController::showPreferencesWindow(QObject *sender)
{
    Q_UNUSED(sender);
    // m_window is null until loadWindow has run.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void PreferencesWindowController::changeNotifications(QObject *sender)
{
    Q_UNUSED(sender);
    bool anyRule = false;
    // Rules are ORed across every key in kNotificationRuleKeys; an empty list counts as no rule
    // on.
    for (const QString &key : Preferences::kNotificationRuleKeys)
        anyRule = anyRule || preferenceDefaults().boolValue(key);
    const bool anyChannel = preferenceDefaults().boolValue(Preferences::kEnableUserNotifications)
        || preferenceDefaults().boolValue(Preferences::kEnableSpeechNotification);
    // Hidden unless some rule is on and neither channel is; e.g. a rule on with speech on hides
    // the notice.
    m_notificationNotice->setHidden(!anyRule || anyChannel);
}

void PreferencesWindowController::changeNagNotificationLimit(QObject *sender)
{
    Q_UNUSED(sender);
    // Without Alt held the command does nothing.
    if (!(m_keyboardModifiers() & Qt::AltModifier))
        return;
    // The current range is judged from the slider maximum: anything other than 200 selects the
    // default range and 200 the extended one, so each Alt-press toggles between the two.
    setNagACReminderLimitToDefault(m_reminderACSlider->maximum()
                                   != int(std::lround(kDefaultNagLimit * kReminderSliderScale)));
}
