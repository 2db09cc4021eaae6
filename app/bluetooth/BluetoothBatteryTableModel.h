#pragma once
// The table of the Bluetooth battery window: one row per device battery, in the order given (HID
// batteries first, then LE batteries), with the columns name, level and low flag (texts of
// BluetoothBatteryPresentation; the name's tooltip shows it escaped).
//
// setBatteries() replaces the rows in one reset. A battery's forceObserverUpdate() makes its row
// re-read the live values: a cell whose text changed is announced with dataChanged, an unchanged
// one is not (a refresh that changes nothing repaints nothing). Main thread only.

#include <QAbstractTableModel>
#include <QList>
#include <QMetaObject>

#include <memory>

class QVSBluetoothDeviceBattery;

class BluetoothBatteryTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { NameColumn = 0, LevelColumn = 1, LowColumn = 2, ColumnCount = 3 };
    using Battery = std::shared_ptr<QVSBluetoothDeviceBattery>;

    explicit BluetoothBatteryTableModel(QObject *parent = nullptr);
    ~BluetoothBatteryTableModel() override;

    void setBatteries(const QList<Battery> &batteries);
    const QList<Battery> &batteries() const { return m_batteries; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row
    {
        QString name;
        QString level;
        QString low;
    };
    static Row rowFor(const QVSBluetoothDeviceBattery *battery);
    void refreshRow(const QVSBluetoothDeviceBattery *battery);

    QList<Battery> m_batteries;
    QList<Row> m_rows;   // the texts shown, one per battery
    QList<QMetaObject::Connection> m_connections;
};
