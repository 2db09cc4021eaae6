/*
 * Sets up the tray item and keeps it in step with the tray preferences in the shared Defaults. It
 * also carries out the tray menu's copies of main-menu items and picks the activation policy those
 * preferences ask for. The constructor registers the four commands. The StatusItemController
 * exists only after setupStatusItem, so each switch still writes Defaults before then but skips
 * the controller. Registered items are kept in a hash keyed by identityOfMenuItem and looked up
 * again when the redirect command runs.
 */
#include "app/tray/TrayFeature.h"

#include "app/common/ApplicationContext.h"
#include "app/common/CommandRegistry.h"
#include "app/common/Logging.h"
#include "app/preferences/Preferences.h"
#include "app/tray/ActivationPolicy.h"
#include "app/tray/StatusItemController.h"

#include "device_data/QVSSmartBattery.h"
#include "platform/Alerts.h"
#include "platform/Defaults.h"
#include "platform/Tray.h"
#include "platform/UserNotifications.h"

#include <QAction>
#include <QMainWindow>

using platform::Defaults;

namespace {

// Every switch reads and writes through the process-wide shared Defaults, so a replacement
// installed with Defaults::setShared is what they see.
Defaults &trayDefaults()
{
    return Defaults::shared();
}

} // namespace

TrayFeature::TrayFeature(ApplicationContext &context,
                         std::function<BluetoothBatteryWindowController *()> bluetoothWindowController,
                         DelayedCall delayedCall, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_bluetoothWindowController(std::move(bluetoothWindowController))
    , m_delayedCall(std::move(delayedCall))
    , m_activationPolicy(std::make_unique<ActivationPolicy>(context.mainMenu()))
{
    CommandRegistry &commands = m_context.commands();
    // A menu command counts as a change by the user, so the activation policy is applied at once
    // rather than left for later.
    commands.add(QStringLiteral("changeMenuBarDisplay:"), [this](QObject *) { changeMenuBarDisplay(true); });
    commands.add(QStringLiteral("toggleMenuBarPercentage:"), [this](QObject *) { toggleMenuBarPercentage(); });
    // The tagged items are enabled only while the controller exists and shows the percentage, so
    // they stay disabled before setupStatusItem.
    commands.add(
        QStringLiteral("toggleMenuBarIconSuppression:"), [this](QObject *) { toggleMenuBarIconSuppression(); },
        kTagMenuBarIconSuppression,
        [this] { return m_statusItemController && m_statusItemController->isShowingPercentage(); });
    commands.add(QStringLiteral("performWithActivationHandlingActionForMenuItem:"),
                 [this](QObject *sender) { performWithActivationHandlingActionForMenuItem(sender); });
}

TrayFeature::~TrayFeature()
{
    // The controller was handed this object as its host, so it is destroyed first, while the
    // registered items still exist.
    m_statusItemController.reset();
    m_registeredMenuItems.clear();
}

void TrayFeature::setupStatusItem()
{
    // A second call is a no-op, so the notification fallback is installed only once.
    if (m_statusItemController)
        return;
    m_statusItemController = std::make_unique<StatusItemController>(m_context, *this);
    // From here on, user notifications can fall back to a tray balloon message.
    platform::UserNotifications::shared().setTrayMessenger(
        [](const QString &title, const QString &text) { return platform::Tray::shared().showMessage(title, text); });
}

void TrayFeature::updateStatusItem(const QVSSmartBattery *battery, double level, bool isSystemOnReservePower)
{
    if (!m_statusItemController)
        return;
    // With no battery, -1 is the no-battery value and both flags are false, so the picture shows
    // neither a level nor a bolt.
    if (battery)
        m_statusItemController->setPercentageValue(level, isSystemOnReservePower, battery->isCharging());
    else
        m_statusItemController->setPercentageValue(-1.0, false, false);
    // The menu lines are refreshed even when battery is null.
    m_statusItemController->updateMenuWithDataFromBattery(battery);
}

BluetoothBatteryWindowController *TrayFeature::bluetoothWindowController() const
{
    return m_bluetoothWindowController ? m_bluetoothWindowController() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The switches

void TrayFeature::changeMenuBarDisplay(bool byUser)
{
    if (!m_statusItemController)
        return;
    Defaults &d = trayDefaults();
    // An omitted icon needs the percentage. For example, ShowsPercentage false with OmitsIcon true
    // writes OmitsIcon back to false, and the controller then receives false.
    if (!d.boolValue(Preferences::kMenuBarShowsPercentage) && d.boolValue(Preferences::kMenuBarOmitsIcon))
        d.setValue(Preferences::kMenuBarOmitsIcon, false);
    const bool display = d.boolValue(Preferences::kMenuBarDisplay);
    m_statusItemController->setVisible(display);
    m_statusItemController->setIsShowingPercentage(d.boolValue(Preferences::kMenuBarShowsPercentage));
    m_statusItemController->setIsSuppressingIcon(d.boolValue(Preferences::kMenuBarOmitsIcon));
    m_statusItemController->setCanReplaceMainMenu(d.boolValue(Preferences::kRemoveDockIconForMenuBarIcon));
    // Running from the tray needs a visible item, so hiding it clears that preference and the
    // policy step below then asks for Regular.
    if (!display)
        d.setValue(Preferences::kRemoveDockIconForMenuBarIcon, false);
    if (byUser)
        updateDockSupportModeAfterUserInteraction(true);
}

void TrayFeature::toggleMenuBarPercentage()
{
    const bool showing = !trayDefaults().boolValue(Preferences::kMenuBarShowsPercentage);
    trayDefaults().setValue(Preferences::kMenuBarShowsPercentage, showing);
    // Turning the percentage off while the icon is omitted also turns the suppression off, so the
    // item is never left with neither picture nor number.
    if (!showing && trayDefaults().boolValue(Preferences::kMenuBarOmitsIcon))
        toggleMenuBarIconSuppression();
    if (m_statusItemController)
        m_statusItemController->setIsShowingPercentage(showing);
}

void TrayFeature::toggleMenuBarIconSuppression()
{
    const bool suppressing = !trayDefaults().boolValue(Preferences::kMenuBarOmitsIcon);
    trayDefaults().setValue(Preferences::kMenuBarOmitsIcon, suppressing);
    if (m_statusItemController)
        m_statusItemController->setIsSuppressingIcon(suppressing);
}

void TrayFeature::notifyUserChangedStatusItemVisibilityTo(bool visible)
{
    trayDefaults().setValue(Preferences::kMenuBarDisplay, visible);
    // Only hiding affects the policy; showing the item again leaves the tray-only preference for
    // the user to set.
    if (!visible)
        updateDockSupportModeAfterUserInteraction(true);
}

// ---------------------------------------------------------------------------------------------
// The tray menu's copies of main-menu items

void TrayFeature::registerMenuItem(QAction *item, QObject *target, const QString &action)
{
    if (!item)
        return;
    // An item whose identity is already registered replaces the earlier entry.
    m_registeredMenuItems.insert(identityOfMenuItem(item), MenuItemCallDescription{item, target, action});
}

void TrayFeature::unregisterAllMenuItemsForActivationHandling()
{
    m_registeredMenuItems.clear();
}

void TrayFeature::performWithActivationHandlingActionForMenuItem(QObject *sender)
{
    if (!sender)
        return;
    const auto found = m_registeredMenuItems.constFind(identityOfMenuItem(sender));
    if (found == m_registeredMenuItems.constEnd()) {
        // An unknown sender is only logged, under its objectName or, when that is empty, its
        // identity.
        qCInfo(lcApp).noquote() << QStringLiteral("WARNING: could not determine registered menu item for activation "
                                                  "handling of redirected main menu call for %1!")
                                       .arg(sender->objectName().isEmpty() ? identityOfMenuItem(sender) : sender->objectName());
        return;
    }
    // The desktop brings the window forward that the command shows; there is no application to
    // activate as a whole.
    const MenuItemCallDescription call = *found;
    // A missing target sends the action through this object's command registry, but only when the
    // context responds to it and validates the item.
    QObject *target = call.target ? call.target.data() : this;
    if (target == this) {
        const auto *item = qobject_cast<QAction *>(sender);
        if (!m_context.respondsToAction(call.action) || (item && !m_context.validateMenuItem(item)))
            return;
        m_context.commands().perform(call.action, sender);
        return;
    }
    // Any other target gets the action as a slot name without its trailing colon, so
    // "showPreferencesWindow:" becomes "showPreferencesWindow", called with the sender.
    const QByteArray method = call.action.chopped(1).toUtf8();
    QMetaObject::invokeMethod(target, method.constData(), Q_ARG(QObject *, sender));
}

// ---------------------------------------------------------------------------------------------
// The activation policy

int TrayFeature::activationPolicy() const
{
    return m_activationPolicy->policy();
}

void TrayFeature::updateDockSupportModeAfterUserInteraction(bool byUser)
{
    // Accessory is chosen only when the item is displayed and the tray-only preference is set;
    // every other combination gives Regular.
    const bool accessory = trayDefaults().boolValue(Preferences::kMenuBarDisplay)
        && trayDefaults().boolValue(Preferences::kRemoveDockIconForMenuBarIcon);
    const ActivationPolicy::Policy wanted = accessory ? ActivationPolicy::Accessory : ActivationPolicy::Regular;
    // When the policy is already the wanted one, nothing else happens, and no window is reopened.
    if (m_activationPolicy->policy() == wanted)
        return;
    // Read before setPolicy and captured by value into the delayed call.
    const bool overviewVisible = m_context.overviewWindow()->isVisible();
    if (!m_activationPolicy->setPolicy(wanted)) {
        // Outside a user change, the preference is kept so that trayHostDidChange(true) can try
        // again.
        if (!byUser) {
            qCWarning(lcApp, "No system tray is available yet: Ampervale keeps its windows in the task bar and "
                             "runs from the tray only once a tray host starts.");
            return;
        }
        qCWarning(lcApp, "No system tray is available: Ampervale keeps its windows in the task bar.");
        platform::Alerts::shared().beep();
        // The preference is written back to the policy in force; for example, still Regular writes
        // false and the controller loses canReplaceMainMenu.
        const bool inTray = m_activationPolicy->policy() == ActivationPolicy::Accessory;
        trayDefaults().setValue(Preferences::kRemoveDockIconForMenuBarIcon, inTray);
        if (m_statusItemController)
            m_statusItemController->setCanReplaceMainMenu(inTray);
        return;
    }
    if (!byUser)
        return;
    // A switch to the tray reopens after kReopenAfterPolicySwitchMs (1000 ms); a switch back
    // reopens at once.
    if (wanted == ActivationPolicy::Accessory)
        m_delayedCall(kReopenAfterPolicySwitchMs, [this, overviewVisible] {
            reopenPreferencesWindowAndConditionallyOverviewWindow(overviewVisible);
        });
    else
        reopenPreferencesWindowAndConditionallyOverviewWindow(overviewVisible);
}

void TrayFeature::trayHostDidChange(bool present)
{
    if (present) {
        updateDockSupportModeAfterUserInteraction(false);
        return;
    }
    // Only Accessory is dropped, and the preferences are untouched, so a returning host reapplies
    // them through the branch above.
    if (m_activationPolicy->policy() == ActivationPolicy::Accessory) {
        qCWarning(lcApp, "The tray host went away: Ampervale's windows come back to the task bar until it returns.");
        m_activationPolicy->setPolicy(ActivationPolicy::Regular);
    }
}

void TrayFeature::reopenPreferencesWindowAndConditionallyOverviewWindow(bool overviewToo)
{
    if (overviewToo) {
        m_context.overviewWindow()->show();
        m_context.overviewWindow()->raise();
    }
    // The preferences window is shown in every case, with this object as the sender.
    m_context.commands().perform(QStringLiteral("showPreferencesWindow:"), this);
}
