/*
 * Drives the Bluetooth battery window and the passive battery lines of one tray menu. The window
 * is built from its form on first use and shows the member table model. updateDevices refills that
 * model from the HID batteries and, once a monitor is set, the LE batteries, then rebuilds the
 * menu lines. updateValues asks each battery to push its live values, which refreshes the table
 * rows, and then retitles the menu lines. The lines and their separator are tracked in
 * m_associatedMenuItems, keyed by battery address, and are rebuilt at the index remembered when
 * the menu was associated.
 */
#include "app/bluetooth/BluetoothBatteryWindowController.h"

#include "app/bluetooth/BluetoothBatteryPresentation.h"
#include "app/common/CommandRegistry.h"
#include "device_data/QVSBluetoothHIDBattery.h"
#include "device_data/QVSBluetoothLEDeviceMonitor.h"

#include "ui_BluetoothBatteryWindow.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QWidget>

BluetoothBatteryWindowController::BluetoothBatteryWindowController(QObject *parent) : QObject(parent) {}

BluetoothBatteryWindowController::~BluetoothBatteryWindowController()
{
    // The table goes before the model it shows.
    m_window.reset();
}

QWidget *BluetoothBatteryWindowController::window()
{
    if (m_window)
        return m_window.get();
    // Made once; later calls hand back the same window.
    m_window = std::make_unique<QWidget>();
    Ui::BluetoothBatteryWindow ui;
    ui.setupUi(m_window.get());
    m_tableView = ui.tableView;
    m_emptyTableMessage = ui.emptyTableMessage;
    // Clicks on the empty-table message pass through to the widget under it.
    m_emptyTableMessage->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tableView->setModel(&m_tableModel);
    QHeaderView *header = m_tableView->horizontalHeader();
    // The name column takes the spare width, while the level and low-flag columns fit their text.
    header->setSectionResizeMode(BluetoothBatteryTableModel::NameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(BluetoothBatteryTableModel::LevelColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(BluetoothBatteryTableModel::LowColumn, QHeaderView::ResizeToContents);
    // Batteries may have been set before the window existed, so the message is brought in line
    // now.
    updateEmptyTableMessage();
    return m_window.get();
}

void BluetoothBatteryWindowController::setLEDeviceMonitor(QVSBluetoothLEDeviceMonitor *monitor)
{
    m_leMonitor = monitor;
}

void BluetoothBatteryWindowController::registerCommands(CommandRegistry &commands,
                                                        std::function<BluetoothBatteryWindowController *()> controller)
{
    commands.add(QStringLiteral("openBluetoothBatteryWindow:"), [controller](QObject *sender) {
        // The controller is fetched each time the command runs, and its values are pushed before
        // the window shows.
        BluetoothBatteryWindowController *shown = controller();
        shown->updateValues();
        shown->showWindow(sender);
    });
}

void BluetoothBatteryWindowController::showWindow(QObject *sender)
{
    Q_UNUSED(sender);
    QWidget *w = window();
    w->show();
    w->raise();
    w->activateWindow();
}

void BluetoothBatteryWindowController::updateDevices(QObject *sender)
{
    Q_UNUSED(sender);
    QList<Battery> list;
    for (const QVSBluetoothHIDBattery::Pointer &battery : QVSBluetoothHIDBattery::allBatteries())
        list << battery;
    // HID batteries come first, then LE ones; without a monitor, only HID batteries are listed.
    if (m_leMonitor) {
        for (const QVSBluetoothLEBattery::Pointer &battery : m_leMonitor->monitoredBatteries())
            list << battery;
    }
    m_tableModel.setBatteries(list);
    updateEmptyTableMessage();
    if (m_associatedMenu)
        discardAndReassociateMenuItems();
}

void BluetoothBatteryWindowController::updateEmptyTableMessage()
{
    // Does nothing before the window exists.
    if (m_emptyTableMessage)
        m_emptyTableMessage->setHidden(!batteries().isEmpty());
}

void BluetoothBatteryWindowController::updateValues()
{
    // A copy: an observer may rebuild the list.
    const QList<Battery> list = batteries();
    for (const Battery &battery : list)
        battery->forceObserverUpdate();
    if (!m_associatedMenu)
        return;
    for (const Battery &battery : list) {
        // A battery without a menu line finds a null QPointer and is skipped.
        if (QAction *item = m_associatedMenuItems.value(uniqueKeyForBattery(battery.get())))
            item->setText(BluetoothBatteryPresentation::menuItemText(menuTitlePresentingBattery(battery.get())));
    }
}

QAction *BluetoothBatteryWindowController::newPassiveMenuItem(const QVSBluetoothDeviceBattery *battery)
{
    const QString title = menuTitlePresentingBattery(battery);
    // Parented to the associated menu, which deletes it along with itself.
    auto *item = new QAction(BluetoothBatteryPresentation::menuItemText(title), m_associatedMenu.data());
    // A line to read, not a command.
    item->setEnabled(false);
    item->setToolTip(BluetoothBatteryPresentation::toolTipText(title));
    return item;
}

bool BluetoothBatteryWindowController::associatePassiveMenuItemsWithDevicesAddingToMenu(QMenu *menu)
{
    if (!menu)
        return false;
    // A new menu replaces the old one; the old menu's lines go with it.
    m_associatedMenuItems.clear();
    m_associatedMenu = menu;
    // The item count before adding is where the separator goes. Example: with four items, the
    // separator lands at index 4 and the first battery line at 5. With no batteries, no separator
    // is added, yet the call still answers true.
    m_firstMenuIndex = menu->actions().size();
    if (batteries().isEmpty())
        return true;
    m_associatedMenuItems.insert(kSeparatorKey, menu->addSeparator());
    for (const Battery &battery : batteries()) {
        QAction *item = newPassiveMenuItem(battery.get());
        menu->addAction(item);
        m_associatedMenuItems.insert(uniqueKeyForBattery(battery.get()), item);
    }
    return true;
}

void BluetoothBatteryWindowController::discardAndReassociateMenuItems()
{
    QMenu *menu = m_associatedMenu;
    if (!menu)
        return;
    for (const QPointer<QAction> &item : std::as_const(m_associatedMenuItems)) {
        // A line already deleted elsewhere reads as null and is skipped.
        if (!item)
            continue;
        menu->removeAction(item);
        delete item.data();
    }
    m_associatedMenuItems.clear();
    if (batteries().isEmpty())
        return;
    const QList<QAction *> items = menu->actions();
    // The lines start where they started before (at the end, should the menu have shrunk).
    QAction *before = m_firstMenuIndex < items.size() ? items.at(m_firstMenuIndex) : nullptr;
    QAction *separator = new QAction(menu);
    separator->setSeparator(true);
    menu->insertAction(before, separator);
    m_associatedMenuItems.insert(kSeparatorKey, separator);
    for (const Battery &battery : batteries()) {
        QAction *item = newPassiveMenuItem(battery.get());
        menu->insertAction(before, item);
        m_associatedMenuItems.insert(uniqueKeyForBattery(battery.get()), item);
    }
}

QString BluetoothBatteryWindowController::uniqueKeyForBattery(const QVSBluetoothDeviceBattery *battery)
{
    if (!battery)
        return QString();
    // The battery's address in hex, unique only while that battery lives; a null battery gives an
    // empty key.
    return QStringLiteral("0x%1").arg(quintptr(battery), 0, 16);
}

QString BluetoothBatteryWindowController::menuTitlePresentingBattery(const QVSBluetoothDeviceBattery *battery)
{
    return BluetoothBatteryPresentation::menuTitlePresentingBattery(battery);
}
