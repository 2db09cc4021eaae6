#pragma once
// The tray item: the battery gauge with the charge percentage beside it or in its place, and the
// item's menu (condition, time and power-source lines, the Bluetooth battery lines, the main menu's
// commands or "Show Overview Window", the two tray switches and the desktop's power settings).
//
// The application controller makes one at start-up, configures it from the preferences
// (changeMenuBarDisplay) and feeds it on every output tick (setPercentageValue, then
// updateMenuWithDataFromBattery). A tick that changes nothing draws nothing: the image is made
// only when what it shows changes.
//
// With canReplaceMainMenu (the application runs from the tray only) the menu carries a copy of
// each tagged item of the main menu, grouped under the menu's title, plus the switches and the
// settings item; each copy runs through the controller's performWithActivationHandlingActionFor-
// MenuItem, where it is registered with the command it stands for.
//
// The settings item opens the desktop's power settings (platform SettingsApplication); where none
// is found its names read "?" and it is disabled. A start that fails beeps and is logged.
//
// Texts from the desktop's entries and from Bluetooth peers are shown as plain text ("&" doubled).
// Main thread only.

#include "app/tray/StatusItemImage.h"
#include "platform/SettingsApplication.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class ApplicationContext;
class StatusItemHost;
class QAction;
class QMenu;
class QVSSmartBattery;

class StatusItemController : public QObject
{
    Q_OBJECT

public:
    using PowerSettingsEntry = platform::SettingsApplication::PowerSettingsEntry;
    using SettingsStarter = std::function<bool(const PowerSettingsEntry &entry, QString *error)>;

    // The item stays hidden until setVisible(true). powerSettings: the desktop's power settings
    // (nullopt: none); starter: how they are started.
    StatusItemController(ApplicationContext &context, StatusItemHost &host,
                         std::optional<PowerSettingsEntry> powerSettings, SettingsStarter starter,
                         QObject *parent = nullptr);
    // The desktop's own power settings, started as a process of their own.
    StatusItemController(ApplicationContext &context, StatusItemHost &host, QObject *parent = nullptr);
    ~StatusItemController() override;

    bool isShowingPercentage() const { return m_isShowingPercentage; }
    void setIsShowingPercentage(bool showing);
    bool isSuppressingIcon() const { return m_isSuppressingIcon; }
    void setIsSuppressingIcon(bool suppressing);
    bool canReplaceMainMenu() const { return m_canReplaceMainMenu; }
    void setCanReplaceMainMenu(bool replace);

    // The tray item on the panel.
    void setVisible(bool visible);
    bool isVisible() const;

    // percent 0..100 (negative: no battery), the reserve-power warning and charging.
    void setPercentageValue(double percent, bool warning, bool charging);
    double percentageValue() const { return m_appearance.percentageValue; }
    bool isAtWarningLevel() const { return m_appearance.isAtWarningLevel; }
    bool isCharging() const { return m_appearance.isCharging; }
    // The condition, time and power-source lines (nullptr: no battery).
    void updateMenuWithDataFromBattery(const QVSSmartBattery *battery);

    // Draws the image again when what it shows changed.
    void refreshDisplay();
    // A new menu in place of the item's menu.
    void rebuildMenu();
    // Enables the menu's items as the main menu's are (also run before the menu shows).
    void validateMenu();
    // Adds an item that sends action to target (redirected: through the application controller).
    // nullptr for no menu, an empty title or no action.
    QAction *addToMenu(QMenu *menu, bool redirect, const QString &title, QObject *target, const QString &action);

    // The name of the desktop's power settings and the one of its settings application ("" when
    // there is none).
    QString localizedNameOfRelevantSettingsPane() const;
    QString localizedNameOfSettingsApplication() const;
    // The settings item's title: "Open <settings> in <application>...", or "Open <name>..." with the
    // one name known; "" (no item) without power settings or a name for them.
    QString settingsItemTitle() const;

    QMenu *menu() const { return m_menu.get(); }
    // The percentage text shown ("" when none is shown) and the image made last.
    QString title() const { return m_appearance.title; }
    const QImage &image() const { return m_image; }
    const StatusItemAppearance &appearance() const { return m_appearance; }
    QAction *healthConditionItem() const { return m_healthConditionItem; }
    QAction *remainingTimeItem() const { return m_remainingTimeItem; }
    QAction *powerSourceItem() const { return m_powerSourceItem; }
    QAction *togglePercentageItem() const { return m_togglePercentageItem; }
    QAction *toggleHideIconItem() const { return m_toggleHideIconItem; }
    QAction *settingsItem() const { return m_settingsItem; }

    // A percentage in the title's form ("82%").
    static QString percentText(double fraction);
    // text with "&" doubled, for a menu item's title.
    static QString menuText(const QString &text);

public slots:
    void openSystemBatterySettings(QObject *sender = nullptr);

private:
    // Sets the check mark of the main menu's items that run action.
    void checkMainMenuItems(const QString &action, bool checked);

    ApplicationContext &m_context;
    StatusItemHost &m_host;
    std::optional<PowerSettingsEntry> m_powerSettings;
    SettingsStarter m_starter;
    std::unique_ptr<QMenu> m_menu;
    bool m_isShowingPercentage = false;
    bool m_isSuppressingIcon = false;
    bool m_canReplaceMainMenu = false;
    StatusItemAppearance m_appearance;
    std::optional<StatusItemAppearance> m_drawn;
    QImage m_image;
    QPointer<QAction> m_healthConditionItem, m_remainingTimeItem, m_powerSourceItem;
    QPointer<QAction> m_togglePercentageItem, m_toggleHideIconItem, m_settingsItem;
    bool m_conditionHasImage = false;
};
