#pragma once
// The list of the batteries of connected Bluetooth devices: the Bluetooth battery window (interface
// file "BluetoothBatteryWindow": a table and a message shown only while the table is empty) and the
// device lines of the tray menu.
//
// It does not watch the devices itself: the application controller calls updateDevices() when the
// set of devices changes (after the monitors' notifications) and updateValues() on every sampling
// tick and before the window is shown.
//
// The list is the HID batteries (QVSBluetoothHIDBattery::allBatteries) followed by the batteries of
// the LE monitor, when one is set (setLEDeviceMonitor). Batteries are new objects on each update,
// so a device that goes and comes back gets a new row and a new tray line.
//
// Tray lines: associatePassiveMenuItemsWithDevicesAddingToMenu() appends, while a menu is being
// built, a separator and one disabled line per battery ("%@: %@", name and level, plain text with
// "&" doubled); the lines are kept under the battery's identity ("0x..." of the object; the
// separator under "---") and follow each updateDevices() (replaced in place, at the position where
// they started) and updateValues() (retitled). No lines and no separator for an empty list.
//
// Main thread only.

#include "app/bluetooth/BluetoothBatteryTableModel.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class CommandRegistry;
class QAction;
class QLabel;
class QMenu;
class QTableView;
class QVSBluetoothDeviceBattery;
class QVSBluetoothLEDeviceMonitor;
class QWidget;

class BluetoothBatteryWindowController : public QObject
{
    Q_OBJECT
public:
    using Battery = std::shared_ptr<QVSBluetoothDeviceBattery>;

    inline static const QString kInterfaceName = QStringLiteral("BluetoothBatteryWindow");
    inline static const QString kSeparatorKey = QStringLiteral("---");

    explicit BluetoothBatteryWindowController(QObject *parent = nullptr);
    ~BluetoothBatteryWindowController() override;
    BluetoothBatteryWindowController(const BluetoothBatteryWindowController &) = delete;
    BluetoothBatteryWindowController &operator=(const BluetoothBatteryWindowController &) = delete;

    // Registers "openBluetoothBatteryWindow:": the window of the controller controller() answers,
    // its values refreshed, then shown.
    static void registerCommands(CommandRegistry &commands, std::function<BluetoothBatteryWindowController *()> controller);

    // The window; its interface file is loaded on the first call.
    QWidget *window();
    bool isWindowLoaded() const { return bool(m_window); }
    // Shows the window and brings it forward.
    void showWindow(QObject *sender = nullptr);

    // The LE monitor whose batteries follow the HID ones (nullptr: none). Not owned; once it is
    // destroyed the list has no LE part.
    void setLEDeviceMonitor(QVSBluetoothLEDeviceMonitor *monitor);

    // The devices, HID batteries first.
    const QList<Battery> &batteries() const { return m_tableModel.batteries(); }
    BluetoothBatteryTableModel &tableModel() { return m_tableModel; }
    // Outlets (nullptr before the window is loaded).
    QLabel *emptyTableMessage() const { return m_emptyTableMessage; }
    QTableView *tableView() const { return m_tableView; }

    // Rebuilds the device list (the sender is not read).
    void updateDevices(QObject *sender = nullptr);
    // Every battery announces new values (the table re-reads them); the tray lines are retitled.
    void updateValues();

    // Tray lines; see above. False for no menu.
    bool associatePassiveMenuItemsWithDevicesAddingToMenu(QMenu *menu);
    void discardAndReassociateMenuItems();
    QMenu *associatedMenu() const { return m_associatedMenu; }
    qint64 firstMenuIndex() const { return m_firstMenuIndex; }
    const QHash<QString, QPointer<QAction>> &associatedMenuItems() const { return m_associatedMenuItems; }

    // "0x..." of the battery object; empty for none.
    static QString uniqueKeyForBattery(const QVSBluetoothDeviceBattery *battery);
    // The plain title of a battery's tray line (BluetoothBatteryPresentation).
    static QString menuTitlePresentingBattery(const QVSBluetoothDeviceBattery *battery);

private:
    QAction *newPassiveMenuItem(const QVSBluetoothDeviceBattery *battery);
    void updateEmptyTableMessage();

    BluetoothBatteryTableModel m_tableModel;
    QPointer<QVSBluetoothLEDeviceMonitor> m_leMonitor;
    std::unique_ptr<QWidget> m_window;
    QLabel *m_emptyTableMessage = nullptr;
    QTableView *m_tableView = nullptr;

    QPointer<QMenu> m_associatedMenu;
    qint64 m_firstMenuIndex = 0;
    QHash<QString, QPointer<QAction>> m_associatedMenuItems;   // owned by the menu
};
