/*
 * Keeps the battery list and a parallel list of rendered texts, with one Row per battery at the
 * same index, built by BluetoothBatteryPresentation. setBatteries rebuilds both inside one model
 * reset and connects each battery's low-flag signal to refreshRow. refreshRow re-reads that
 * battery and announces only the cells whose text changed. data answers from the cached rows,
 * never from the live battery.
 */
#include "app/bluetooth/BluetoothBatteryTableModel.h"

#include "app/bluetooth/BluetoothBatteryPresentation.h"
#include "device_data/QVSBluetoothDeviceBattery.h"
#include "platform/core/Bundle.h"

BluetoothBatteryTableModel::BluetoothBatteryTableModel(QObject *parent) : QAbstractTableModel(parent) {}

BluetoothBatteryTableModel::~BluetoothBatteryTableModel()
{
    // Cuts the connections made in setBatteries, whose lambdas capture this, because the shared
    // batteries may outlive the model.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
}

BluetoothBatteryTableModel::Row BluetoothBatteryTableModel::rowFor(const QVSBluetoothDeviceBattery *battery)
{
    // The battery must not be null, since its level is read directly; setBatteries keeps null
    // entries out.
    return Row{BluetoothBatteryPresentation::shownDeviceName(battery),
               BluetoothBatteryPresentation::levelText(battery->currentCapacityPercentage()),
               BluetoothBatteryPresentation::lowText(battery)};
}

void BluetoothBatteryTableModel::setBatteries(const QList<Battery> &batteries)
{
    beginResetModel();
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_batteries.clear();
    m_rows.clear();
    for (const Battery &battery : batteries) {
        // Dropping null entries keeps rows aligned with m_batteries. For {A, null, B}, the table
        // shows two rows, A then B.
        if (!battery)
            continue;
        m_batteries << battery;
        m_rows << rowFor(battery.get());
        const QVSBluetoothDeviceBattery *b = battery.get();
        // forceObserverUpdate announces the level, then the low flag: the row is read again once.
        m_connections << connect(b, &QVSBluetoothDeviceBattery::isBatteryLowChanged, this, [this, b] { refreshRow(b); });
    }
    endResetModel();
}

void BluetoothBatteryTableModel::refreshRow(const QVSBluetoothDeviceBattery *battery)
{
    for (qsizetype i = 0; i < m_batteries.size(); ++i) {
        // Matched by address. The name is not re-read, so only the level and low cells can change,
        // and a battery not in the table is ignored.
        if (m_batteries.at(i).get() != battery)
            continue;
        const Row now = rowFor(battery);
        Row &shown = m_rows[i];
        const int row = int(i);
        // Example: if the level goes from 57% to 56% while the low flag stays No, dataChanged is
        // emitted for the level cell alone.
        if (now.level != shown.level) {
            shown.level = now.level;
            emit dataChanged(index(row, LevelColumn), index(row, LevelColumn));
        }
        if (now.low != shown.low) {
            shown.low = now.low;
            emit dataChanged(index(row, LowColumn), index(row, LowColumn));
        }
        return;
    }
}

int BluetoothBatteryTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int BluetoothBatteryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BluetoothBatteryTableModel::data(const QModelIndex &index, int role) const
{
    // A row past the end, such as one from a stale index, answers an empty value.
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return row.name;
        case LevelColumn:
            return row.level;
        case LowColumn:
            return row.low;
        default:
            return QVariant();
        }
    case Qt::ToolTipRole:
        // Only the name column carries a tooltip, holding the escaped name.
        return index.column() == NameColumn ? BluetoothBatteryPresentation::toolTipText(row.name) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == NameColumn ? QVariant(int(Qt::AlignLeft | Qt::AlignVCenter))
                                            : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    default:
        return QVariant();
    }
}

QVariant BluetoothBatteryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and roles other than display keep the base class's answer.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    platform::Bundle &bundle = platform::Bundle::main();
    switch (section) {
    case NameColumn:
        return bundle.localizedString(QStringLiteral("Device"));
    case LevelColumn:
        return bundle.localizedString(QStringLiteral("Charge"));
    case LowColumn:
        return bundle.localizedString(QStringLiteral("Battery Low"));
    default:
        return QVariant();
    }
}
