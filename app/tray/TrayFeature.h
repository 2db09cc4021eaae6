#pragma once
// The tray feature: the tray item (StatusItemController, made at start-up), its switches (shown or
// not, percentage, icon suppression, running from the tray only) and the activation policy they
// ask for; it is the tray item's StatusItemHost.
//
// Registers "changeMenuBarDisplay:", "toggleMenuBarPercentage:", "toggleMenuBarIconSuppression:"
// (with the rule of the items tagged kTagMenuBarIconSuppression: enabled while the tray shows the
// percentage) and "performWithActivationHandlingActionForMenuItem:" with the context's commands when
// made. Main thread only.

#include "app/tray/StatusItemHost.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

class ActivationPolicy;
class ApplicationContext;
class QVSSmartBattery;
class StatusItemController;

class TrayFeature : public QObject, public StatusItemHost
{
    Q_OBJECT
public:
    // Calls a function after delayMs on the event loop.
    using DelayedCall = std::function<void(int delayMs, std::function<void()> call)>;
    // After a switch to the tray only, the preferences window comes forward again this much later.
    static constexpr int kReopenAfterPolicySwitchMs = 1000;

    // bluetoothWindowController: the Bluetooth battery window's controller, whose lines the tray menu
    // carries (nullptr before it is made). delayedCall: the delayed reopen after a policy switch.
    TrayFeature(ApplicationContext &context, std::function<BluetoothBatteryWindowController *()> bluetoothWindowController,
                DelayedCall delayedCall, QObject *parent = nullptr);
    ~TrayFeature() override;

    // Makes the tray item (start-up step 3; once); the user notifications may then fall back to the
    // tray's messages.
    void setupStatusItem();
    // The tray item (nullptr before setupStatusItem).
    StatusItemController *statusItemController() const { return m_statusItemController.get(); }
    // The tray item's picture and lines for battery (nullptr: none) at the level the tick presents.
    void updateStatusItem(const QVSSmartBattery *battery, double level, bool isSystemOnReservePower);

    // ---- The switches ---------------------------------------------------------------------------------
    // Applies the tray preferences ("MenuBarDisplay", "MenuBarShowsPercentage", "MenuBarOmitsIcon",
    // "RemoveDockIconForMenuBarIcon"): an omitted icon needs the percentage, running from the tray
    // needs the item. byUser: the activation policy follows at once (else at the end of the start).
    void changeMenuBarDisplay(bool byUser);
    void toggleMenuBarPercentage();
    void toggleMenuBarIconSuppression();

    // ---- The activation policy ------------------------------------------------------------------------
    // 0: windows in the task bar with their menu bar; 1: run from the tray item only.
    int activationPolicy() const;
    // Applies the policy the tray preferences ask for. A policy the user asks for that cannot be set
    // (no system tray) beeps and sets "RemoveDockIconForMenuBarIcon" back to the policy in force;
    // at start-up or when a tray host changes, the choice is kept (logged) and applied once a tray
    // host starts (trayHostDidChange). After a change by the user the preferences window comes
    // forward again, with the overview when it was visible (kReopenAfterPolicySwitchMs later when
    // switching to the tray, at once when switching back; no restart).
    void updateDockSupportModeAfterUserInteraction(bool byUser);
    void reopenPreferencesWindowAndConditionallyOverviewWindow(bool overviewToo);

    // ---- StatusItemHost -------------------------------------------------------------------------------
    QObject *commandReceiver() override { return this; }
    void registerMenuItem(QAction *item, QObject *target, const QString &action) override;
    void unregisterAllMenuItemsForActivationHandling() override;
    const QHash<QString, MenuItemCallDescription> &registeredMenuItems() const override { return m_registeredMenuItems; }
    // A tray-menu item standing for a main-menu command: the command, with the item as sender.
    void performWithActivationHandlingActionForMenuItem(QObject *sender) override;
    // Stores whether the tray item is shown; an item the desktop took away also ends running from
    // the tray only.
    void notifyUserChangedStatusItemVisibilityTo(bool visible) override;
    // The desktop's tray host went away (false: the windows come back to the task bar with their
    // menu bar, the preferences are kept) or started (true: the tray preferences apply again).
    void trayHostDidChange(bool present) override;
    BluetoothBatteryWindowController *bluetoothWindowController() const override;

private:
    ApplicationContext &m_context;
    std::function<BluetoothBatteryWindowController *()> m_bluetoothWindowController;
    DelayedCall m_delayedCall;
    std::unique_ptr<StatusItemController> m_statusItemController;
    std::unique_ptr<ActivationPolicy> m_activationPolicy;
    QHash<QString, MenuItemCallDescription> m_registeredMenuItems;
};
