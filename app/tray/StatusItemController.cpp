/*
 * Drives the tray item through the shared platform::Tray. The controller keeps an appearance
 * record and renders an image only when that record differs from the one drawn last. It also owns
 * the tray's menu, which rebuildMenu replaces whole. The constructor hooks the tray's visibility,
 * host and panel observers, and the destructor clears them along with the menu. Each menu item
 * carries its command in kMenuItemActionProperty; validateMenu reads it to enable the item, and
 * redirected items are looked up in the host's registration table by identityOfMenuItem.
 */
#include "app/tray/StatusItemController.h"

#include "app/bluetooth/BluetoothBatteryWindowController.h"
#include "app/common/ApplicationContext.h"
#include "app/common/Logging.h"
#include "app/preferences/Preferences.h"
#include "app/tray/StatusItemHost.h"

#include "device_data/QVSSmartBattery.h"
#include "platform/Alerts.h"
#include "platform/Defaults.h"
#include "platform/Tray.h"
#include "platform/core/Bundle.h"
#include "platform/core/Formatter.h"
#include "support/QVSApplicationDelegate.h"
#include "support/QVSMinuteToTimeTransformer.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>

#include <cmath>

namespace Format = platform::Format;

namespace {

using platform::localized;

// Property names read from main-menu items: a non-zero tag marks an item to copy into the tray
// menu, and the represented object travels with the copy.
const char kItemTagProperty[] = "tag";
const char kItemRepresentedObjectProperty[] = "representedObject";
// The command stored on redirected items; validateMenu recognises redirected items by this value.
const QString kRedirectAction = QStringLiteral("performWithActivationHandlingActionForMenuItem:");
// Commands the tray menu adds itself; they are left out when the main menu is copied, so each
// appears only once.
const QStringList kTraySwitchActions = {QStringLiteral("toggleMenuBarPercentage:"),
                                        QStringLiteral("toggleMenuBarIconSuppression:")};

// A disabled item, used for the information lines and the group headings.
QAction *passiveItem(QMenu *menu, const QString &title)
{
    QAction *item = menu->addAction(title);
    item->setEnabled(false);
    return item;
}

} // namespace

StatusItemController::StatusItemController(ApplicationContext &context, StatusItemHost &host,
                                           std::optional<PowerSettingsEntry> powerSettings,
                                           SettingsStarter starter, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_host(host)
    , m_powerSettings(std::move(powerSettings))
    , m_starter(std::move(starter))
{
    platform::Tray::shared().setVisibilityObserver(
        [this](bool visible) { m_host.notifyUserChangedStatusItemVisibilityTo(visible); });
    // A new host may have another panel colour: the picture is drawn for it at once.
    platform::Tray::shared().setHostObserver([this](bool present) {
        refreshDisplay();
        m_host.trayHostDidChange(present);
    });
    platform::Tray::shared().setPanelObserver([this] { refreshDisplay(); });
    // Read only at construction; no other method here changes showsLimits.
    m_appearance.showsLimits = platform::Defaults::shared().boolValue(Preferences::kDiagShowStatusItemLimits);
    rebuildMenu();
    refreshDisplay();
}

StatusItemController::StatusItemController(ApplicationContext &context, StatusItemHost &host, QObject *parent)
    : StatusItemController(context, host, platform::SettingsApplication::powerSettings(),
                           [](const PowerSettingsEntry &entry, QString *error) {
                               return platform::SettingsApplication::startPowerSettings(entry, error);
                           },
                           parent)
{
}

StatusItemController::~StatusItemController()
{
    // The observers' lambdas capture this, so they are cleared before the controller goes; the
    // menu is detached from the tray before m_menu deletes it.
    platform::Tray &tray = platform::Tray::shared();
    tray.setVisibilityObserver(nullptr);
    tray.setHostObserver(nullptr);
    tray.setPanelObserver(nullptr);
    tray.setMenu(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Flags

void StatusItemController::setIsShowingPercentage(bool showing)
{
    // Equal values return early, so repeated calls neither touch the menus nor redraw.
    if (showing == m_isShowingPercentage)
        return;
    m_isShowingPercentage = showing;
    if (m_togglePercentageItem)
        m_togglePercentageItem->setChecked(showing);
    checkMainMenuItems(QStringLiteral("toggleMenuBarPercentage:"), showing);
    // Hiding the percentage also clears icon suppression, so turning the percentage back on later
    // does not hide the gauge at once.
    if (!showing)
        setIsSuppressingIcon(false);
    // The icon switch is enabled only with the percentage: a host that shows the menu now sees it so.
    validateMenu();
    refreshDisplay();
}

void StatusItemController::setIsSuppressingIcon(bool suppressing)
{
    if (suppressing == m_isSuppressingIcon)
        return;
    m_isSuppressingIcon = suppressing;
    if (m_toggleHideIconItem)
        m_toggleHideIconItem->setChecked(suppressing);
    checkMainMenuItems(QStringLiteral("toggleMenuBarIconSuppression:"), suppressing);
    refreshDisplay();
}

// Walks only one level of submenus under the main menu bar; items nested deeper, or not checkable,
// keep their check marks.
void StatusItemController::checkMainMenuItems(const QString &action, bool checked)
{
    QMenuBar *mainMenu = m_context.mainMenu();
    if (!mainMenu)
        return;
    for (QAction *top : mainMenu->actions())
        if (QMenu *submenu = top->menu())
            for (QAction *item : submenu->actions())
                if (item->isCheckable() && item->property(kMenuItemActionProperty).toString() == action)
                    item->setChecked(checked);
}

void StatusItemController::setCanReplaceMainMenu(bool replace)
{
    if (replace == m_canReplaceMainMenu)
        return;
    m_canReplaceMainMenu = replace;
    // The redirect mode decides the whole menu layout, so the menu is rebuilt rather than patched.
    rebuildMenu();
}

void StatusItemController::setVisible(bool visible)
{
    platform::Tray::shared().setVisible(visible);
}

bool StatusItemController::isVisible() const
{
    return platform::Tray::shared().isVisible();
}

// ---------------------------------------------------------------------------------------------
// The image

QString StatusItemController::percentText(double fraction)
{
    return platform::Format::wholePercentage(fraction);
}

void StatusItemController::setPercentageValue(double percent, bool warning, bool charging)
{
    m_appearance.percentageValue = percent;
    m_appearance.isAtWarningLevel = warning;
    m_appearance.isCharging = charging;
    refreshDisplay();
}

void StatusItemController::refreshDisplay()
{
    platform::Tray &tray = platform::Tray::shared();
    // percentageValue runs 0..100, so 82 gives 0.82 and "82%"; a negative value (no battery) such
    // as -1 falls outside 0..1 and gives an empty text.
    const double fraction = m_appearance.percentageValue / 100.0;
    const QString percentage = fraction >= 0.0 && fraction <= 1.0 ? percentText(fraction) : QString();
    m_appearance.title = m_isShowingPercentage ? percentage : QString();
    // The gauge is dropped only when the percentage is shown in its place.
    m_appearance.showsGauge = !(m_isShowingPercentage && m_isSuppressingIcon);
    // The panel text colour is part of the appearance, so a panel colour change alone causes a
    // redraw.
    m_appearance.textColor = tray.panelTextColor();
    // An unchanged appearance returns here and draws nothing; m_drawn starts empty, which never
    // equals a value, so the first call always draws.
    if (m_drawn == m_appearance)
        return;
    m_drawn = m_appearance;
    // At the screen's scale; the host may ask for other sizes of the same picture.
    m_image = StatusItemImage::render(m_appearance, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
    // The lambda holds its own copy of the appearance, so the tray can render other scales later
    // from the same state.
    tray.setImage(m_image, [appearance = m_appearance](qreal scale) { return StatusItemImage::render(appearance, scale); });
    const QString name = m_context.applicationName();
    // The tool tip is the application name, followed by a space and the percentage whenever one is
    // known, even when the title hides it.
    tray.setToolTip(percentage.isEmpty() ? name : name + QStringLiteral(" ") + percentage);
}

// ---------------------------------------------------------------------------------------------
// The menu

QString StatusItemController::menuText(const QString &text)
{
    QString out = text;
    // Qt menus read "&" as a mnemonic marker; doubling it shows a literal ampersand, e.g. "A&B"
    // becomes "A&&B".
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString StatusItemController::localizedNameOfRelevantSettingsPane() const
{
    return m_powerSettings ? m_powerSettings->name.trimmed() : QString();
}

QString StatusItemController::localizedNameOfSettingsApplication() const
{
    // The settings application's name is asked for only when power settings exist; otherwise the
    // result is empty.
    const std::optional<QString> name = m_powerSettings ? m_context.localizedNameOfPreferencesApp() : std::nullopt;
    return name ? name->trimmed() : QString();
}

QString StatusItemController::settingsItemTitle() const
{
    if (!m_powerSettings)
        return QString();
    const QString pane = localizedNameOfRelevantSettingsPane();
    const QString application = localizedNameOfSettingsApplication();
    // Both names give "Open %@ in %@...", one name gives "Open %@...", and no name gives an empty
    // title, for which addToMenu adds no item.
    if (!pane.isEmpty() && !application.isEmpty())
        return menuText(Format::fromTable(QStringLiteral("Open %@ in %@..."), {pane, application}));
    const QString known = pane.isEmpty() ? application : pane;
    return known.isEmpty() ? QString() : menuText(Format::fromTable(QStringLiteral("Open %@..."), {known}));
}

QAction *StatusItemController::addToMenu(QMenu *menu, bool redirect, const QString &title, QObject *target,
                                         const QString &action)
{
    if (!menu || title.isEmpty() || action.isEmpty())
        return nullptr;
    QAction *item = menu->addAction(title);
    // A redirected item stores kRedirectAction and is registered with the host under its address,
    // so when it is triggered the host can look up the real target and command.
    if (redirect) {
        item->setProperty(kMenuItemActionProperty, kRedirectAction);
        m_host.registerMenuItem(item, target, action);
        connect(item, &QAction::triggered, m_host.commandReceiver(),
                [this, item] { m_host.performWithActivationHandlingActionForMenuItem(item); });
        return item;
    }
    item->setProperty(kMenuItemActionProperty, action);
    QPointer<QObject> receiver(target);
    connect(item, &QAction::triggered, this, [this, item, receiver, action] {
        // A command for the host's receiver goes through the application context. Any other
        // receiver has its slot called by name with the trailing colon dropped:
        // "openSystemBatterySettings:" calls openSystemBatterySettings(QObject*). A receiver that
        // is gone does nothing.
        if (receiver == m_host.commandReceiver()) {
            m_context.performMenuAction(item);
        } else if (receiver) {
            QMetaObject::invokeMethod(receiver, action.chopped(1).toUtf8().constData(), Q_ARG(QObject *, item));
        }
    });
    return item;
}

void StatusItemController::rebuildMenu()
{
    // The new menu is filled completely before the tray is given it, so the tray never holds a
    // half-built menu.
    auto menu = std::make_unique<QMenu>();
    QMenu *m = menu.get();
    // Validation runs each time the menu is about to show, so the enabled states follow the main
    // menu's current state.
    connect(m, &QMenu::aboutToShow, this, &StatusItemController::validateMenu);

    m_healthConditionItem = passiveItem(m, localized(QStringLiteral("Condition")));
    m_remainingTimeItem = passiveItem(m, localized(QStringLiteral("Time")));
    m_powerSourceItem = passiveItem(m, localized(QStringLiteral("Power Source")));
    // The new condition item has no icon, so the cached icon state is reset to match it.
    m_conditionHasImage = false;

    if (BluetoothBatteryWindowController *bluetooth = m_host.bluetoothWindowController())
        bluetooth->associatePassiveMenuItemsWithDevicesAddingToMenu(m);

    const bool redirect = m_canReplaceMainMenu;
    if (redirect) {
        if (QMenuBar *mainMenu = m_context.mainMenu()) {
            for (QAction *top : mainMenu->actions()) {
                QMenu *submenu = top->menu();
                if (!submenu)
                    continue;
                // Only plain items with a non-zero tag are copied; separators, items that open
                // submenus and the two tray switches stay out. A submenu with no such item adds no
                // heading.
                QList<QAction *> tagged;
                // The tray switches are the menu's own (below), not copied a second time.
                for (QAction *item : submenu->actions())
                    if (!item->isSeparator() && !item->menu() && item->property(kItemTagProperty).toInt() != 0
                        && !kTraySwitchActions.contains(item->property(kMenuItemActionProperty).toString()))
                        tagged.append(item);
                if (tagged.isEmpty())
                    continue;
                m->addSeparator();
                passiveItem(m, menuText(submenu->title()) + QLatin1Char(':'));
                for (QAction *item : tagged) {
                    QAction *copy = addToMenu(m, true, item->text(), m_host.commandReceiver(),
                                              item->property(kMenuItemActionProperty).toString());
                    if (!copy)
                        continue;
                    // The tag and represented object are copied, so validateMenuItem sees the same
                    // values on the copy as on the original.
                    copy->setProperty(kItemTagProperty, item->property(kItemTagProperty));
                    copy->setProperty(kItemRepresentedObjectProperty, item->property(kItemRepresentedObjectProperty));
                }
            }
        }
    } else {
        // Without redirect no item goes through the host, so the registrations from earlier menus
        // are dropped.
        m_host.unregisterAllMenuItemsForActivationHandling();
        m->addSeparator();
        addToMenu(m, false, localized(QStringLiteral("Show Overview Window")), m_host.commandReceiver(),
                  QStringLiteral("openOverviewWindow:"));
    }

    m->addSeparator();
    m_togglePercentageItem = addToMenu(m, redirect, localized(QStringLiteral("Show Percentage")), m_host.commandReceiver(),
                                       QStringLiteral("toggleMenuBarPercentage:"));
    m_togglePercentageItem->setCheckable(true);
    m_togglePercentageItem->setChecked(m_isShowingPercentage);
    m_toggleHideIconItem = addToMenu(m, redirect, localized(QStringLiteral("Suppress Battery Icon")), m_host.commandReceiver(),
                                     QStringLiteral("toggleMenuBarIconSuppression:"));
    m_toggleHideIconItem->setCheckable(true);
    m_toggleHideIconItem->setChecked(m_isSuppressingIcon);
    // The suppression switch gets a tag, so validateMenu asks the context about it even when the
    // menu is not redirected.
    m_toggleHideIconItem->setProperty(kItemTagProperty, StatusItemHost::kTagMenuBarIconSuppression);
    m_settingsItem = addToMenu(m, redirect, settingsItemTitle(), this, QStringLiteral("openSystemBatterySettings:"));

    platform::Tray::shared().setMenu(m);
    std::unique_ptr<QMenu> old = std::move(m_menu);
    m_menu = std::move(menu);
    validateMenu();
    // The unique_ptr gives up ownership so that deleteLater, not the pointer, frees the old menu.
    if (old)
        old.release()->deleteLater();   // it may be the menu whose item is running now
}

void StatusItemController::validateMenu()
{
    if (!m_menu)
        return;
    for (QAction *item : m_menu->actions()) {
        const QString action = item->property(kMenuItemActionProperty).toString();
        if (action.isEmpty())
            continue;
        bool enabled = true;
        // For a redirected item the host's registration decides. Commands aimed at another
        // receiver stay enabled; those for the host's receiver need the context to respond to the
        // command and to validate the item.
        if (action == kRedirectAction) {
            const auto registered = m_host.registeredMenuItems().find(identityOfMenuItem(item));
            const bool onApplication = registered != m_host.registeredMenuItems().end()
                && registered->target == m_host.commandReceiver();
            enabled = !onApplication
                || (m_context.respondsToAction(registered->action) && m_context.validateMenuItem(item));
        } else if (item->property(kItemTagProperty).isValid()) {
            enabled = m_context.validateMenuItem(item);
        }
        // The settings item's state depends only on whether power settings were found, overriding
        // the checks above.
        if (item == m_settingsItem)
            enabled = m_powerSettings.has_value();
        item->setEnabled(enabled);
    }
}

void StatusItemController::updateMenuWithDataFromBattery(const QVSSmartBattery *battery)
{
    // The QPointers become null if their menu is destroyed, and then no line is written.
    if (!m_healthConditionItem || !m_remainingTimeItem || !m_powerSourceItem)
        return;
    if (battery && battery->isBatteryPresent()) {
        const qint8 condition = battery->nonHealthyCondition();
        // Conditions 2 and 1 replace the health text; any other value shows the battery's own
        // assessment.
        const QString text = condition == 2   ? localized(QStringLiteral("Service Battery"))
                             : condition == 1 ? localized(QStringLiteral("Check Battery"))
                                              : battery->presentedHealthAssessment();
        m_healthConditionItem->setText(menuText(Format::fromTable(QStringLiteral("Condition: %@"), {text})));
        // The caution icon shows for conditions 1 and 2 and for health assessment 4; the icon is
        // set again only when that flag changes.
        const bool caution = condition == 1 || condition == 2 || battery->healthAssessment() == 4;
        if (caution != m_conditionHasImage) {
            m_conditionHasImage = caution;
            m_healthConditionItem->setIcon(
                caution ? QIcon(QPixmap::fromImage(platform::Bundle::main().image(QStringLiteral("Caution")))) : QIcon());
        }
        const quint64 minutes = battery->estimatedRemainingMinutes();
        // A battery that drains beside a weak charger counts down to empty, on battery power.
        const bool onAdapter = battery->isPoweredByACAdapter();
        if (!battery->hasEstimatedRemainingMinutes()) {
            m_remainingTimeItem->setText(localized(QStringLiteral("---")));
        } else if (minutes < 1440) {
            static const QVSMinuteToTimeTransformer transformer;
            const QString time = transformer.transformedValue(QVariant::fromValue(minutes)).toString().trimmed();
            m_remainingTimeItem->setText(menuText(Format::fromTable(
                QStringLiteral("%@ %@"), {time, localized(onAdapter ? QStringLiteral("Until Full") : QStringLiteral("Remaining"))})));
        } else {
            m_remainingTimeItem->setText(localized(QStringLiteral("Time is computed...")));
        }
        m_powerSourceItem->setText(menuText(Format::fromTable(
            QStringLiteral("Power Source: %@"),
            {localized(onAdapter ? QStringLiteral("Power Adapter") : QStringLiteral("Battery"))})));
    } else {
        m_healthConditionItem->setText(localized(QStringLiteral("Battery Not Present")));
        // Without a battery the time line is blank and the power source always reads the adapter.
        m_remainingTimeItem->setText(QString());
        m_powerSourceItem->setText(
            menuText(Format::fromTable(QStringLiteral("Power Source: %@"), {localized(QStringLiteral("Power Adapter"))})));
    }
}

void StatusItemController::openSystemBatterySettings(QObject *sender)
{
    Q_UNUSED(sender);
    QString error;
    // Missing power settings, a missing starter and a failed start each log a warning and beep
    // instead of opening anything.
    if (!m_powerSettings) {
        qCWarning(lcApp, "StatusItemController: no power settings of the desktop were found; nothing is opened.");
        platform::Alerts::shared().beep();
        return;
    }
    if (!m_starter || !m_starter(*m_powerSettings, &error)) {
        qCWarning(lcApp).noquote() << QStringLiteral("StatusItemController: cannot start the power settings \"%1\": %2")
                                          .arg(m_powerSettings->program, error);
        platform::Alerts::shared().beep();
    }
}
