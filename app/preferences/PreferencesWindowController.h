#pragma once
// The preferences window (interface file "PreferencesWindow") and its commands: the window's values
// (temperature unit, Dock display, negative currents, user-oriented level, reminder threshold) as
// properties its bindings read and write, the notice shown while rules are on but every channel is
// off, and the reminder slider's two ranges.
//
// Registers "showPreferencesWindow:", "changeNotifications:" and "changeNagNotificationLimit:" with
// the context's commands when made; the window is loaded by loadWindow(), after every command its
// controls name is registered. A change of a value is stored, announced (valueChanged(key)) and
// handed on: the temperature unit and the negative currents make the battery's values announced
// again on the application model, the user-oriented level its presented level; the effects the
// application gives take care of the history graphs, the Dock tile and the notification rules.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class ApplicationContext;
class QLabel;
class QPushButton;
class QSlider;
class QTabWidget;
class QWidget;

class PreferencesWindowController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quint64 preferredTemperatureUnit READ preferredTemperatureUnit WRITE setPreferredTemperatureUnit)
    Q_PROPERTY(qint8 dockDisplayMode READ dockDisplayMode WRITE setDockDisplayMode)
    Q_PROPERTY(bool allowsNegativeCurrents READ allowsNegativeCurrents WRITE setAllowsNegativeCurrents)
    Q_PROPERTY(bool prefersFakeCapacityPercentage READ prefersFakeCapacityPercentage WRITE setPrefersFakeCapacityPercentage)
    Q_PROPERTY(double reminderACThreshold READ reminderACThreshold WRITE setReminderACThreshold)

public:
    // What a change of a preference does elsewhere in the application.
    struct Effects
    {
        std::function<void()> temperatureUnitChanged;   // the history graphs that draw temperatures
        std::function<void()> dockDisplayModeChanged;   // the Dock tile
        // The presented level switched between the two kinds: no change of charge to announce.
        std::function<void()> presentedLevelKindChanged;
    };

    // The slider maximum and threshold of the connect-adapter reminder's two ranges.
    static constexpr double kDefaultNagLimit = 0.2;
    static constexpr double kDefaultNagThreshold = 0.12;
    static constexpr double kExtendedNagLimit = 0.66;
    static constexpr double kExtendedNagThreshold = 0.5;
    static constexpr double kLowestReminderThreshold = 0.05;
    // Slider positions per unit of the threshold.
    static constexpr double kReminderSliderScale = 1000.0;

    PreferencesWindowController(ApplicationContext &context, Effects effects, QObject *parent = nullptr);
    ~PreferencesWindowController() override;

    // Loads the window, binds its fields to this controller and connects its controls to their
    // commands (a control whose command is not registered is disabled). Once.
    void loadWindow();
    // The window (nullptr before loadWindow).
    QWidget *window() const { return m_window.get(); }

    // ---- Start-up -----------------------------------------------------------------------------------
    // "DockDisplayMode" from the older "AddDockPercentage" when only that is stored.
    static void migrateDockPreference();
    // The temperature unit and the negative currents from the stored preferences.
    void loadPreferenceSettings();
    // The reminder's threshold and slider range from "NotifyDischargeThreshold" (at least 0.05).
    void setReminderThresholdAtStart();

    // ---- Values -------------------------------------------------------------------------------------
    quint64 preferredTemperatureUnit() const;
    void setPreferredTemperatureUnit(quint64 unit);
    qint8 dockDisplayMode() const;
    void setDockDisplayMode(qint8 mode);
    bool allowsNegativeCurrents() const;
    void setAllowsNegativeCurrents(bool allow);
    bool prefersFakeCapacityPercentage() const;
    void setPrefersFakeCapacityPercentage(bool prefer);
    double reminderACThreshold() const { return m_reminderACThreshold; }
    void setReminderACThreshold(double threshold);
    // Selects the default range of the reminder slider (maximum 0.2, threshold 0.12) or the
    // extended one (0.66, 0.5).
    void setNagACReminderLimitToDefault(bool useDefault);
    // The modifier keys of the event being handled (replaceable for tests that click without keys).
    void setKeyboardModifiersSource(std::function<Qt::KeyboardModifiers()> source);

    // ---- Commands -----------------------------------------------------------------------------------
    void showPreferencesWindow(QObject *sender = nullptr);
    // The notice under the rules is shown while a rule is on and both channels are off.
    void changeNotifications(QObject *sender = nullptr);
    // With the Alt key held: swaps the reminder slider's range (and resets its threshold).
    void changeNagNotificationLimit(QObject *sender = nullptr);

    // ---- Outlets of the interface file --------------------------------------------------------------
    QLabel *notificationNotice() const { return m_notificationNotice; }
    QTabWidget *preferencesTabView() const { return m_preferencesTabView; }
    QSlider *reminderACSlider() const { return m_reminderACSlider; }
    QPushButton *reminderACLimitButton() const { return m_reminderACLimitButton; }

signals:
    // A value of this controller changed (its key).
    void valueChanged(const QString &key);

private:
    void didChangeValueForKey(const QString &key);

    ApplicationContext &m_context;
    Effects m_effects;
    std::unique_ptr<QWidget> m_window;
    QLabel *m_notificationNotice = nullptr;
    QTabWidget *m_preferencesTabView = nullptr;
    QSlider *m_reminderACSlider = nullptr;
    QPushButton *m_reminderACLimitButton = nullptr;
    double m_reminderACThreshold = 0.0;
    std::function<Qt::KeyboardModifiers()> m_keyboardModifiers;
};
