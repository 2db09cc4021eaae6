#pragma once
// The outline of the capacity log window as an item model: one top-level row per log (in list
// order) with its readings as child rows in date order. Columns: "Battery" (a log's name), the
// reading's date and its capacity; a log row shows only its name, a reading row only date and
// capacity.
//
// The model follows the controller's list and each log's readings through their signals, so an
// insert, removal, rename, merge or split made through the store shows at once. Names are data
// (Qt::DisplayRole text), never markup. Main thread only.

#include <QAbstractItemModel>
#include <QList>

class CapacityLogController;
class LogBatteryNode;
class LogCapacityNode;

class LogOutlineModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column { BatteryColumn = 0, DateColumn = 1, CapacityColumn = 2, ColumnCount = 3 };

    explicit LogOutlineModel(CapacityLogController *controller, QObject *parent = nullptr);
    ~LogOutlineModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The log of a log row; nullptr for a reading row or an invalid index.
    LogBatteryNode *logAt(const QModelIndex &index) const;
    // The reading of a reading row, else nullptr.
    const LogCapacityNode *readingAt(const QModelIndex &index) const;
    // The log a row belongs to: its own log or its parent's.
    LogBatteryNode *owningLogAt(const QModelIndex &index) const;
    // The row of a log (column 0), invalid when the list lacks it.
    QModelIndex indexOfLog(const LogBatteryNode *log) const;

    // The date and capacity texts of the outline.
    static QString dateText(const LogCapacityNode &reading);
    static QString capacityText(const LogCapacityNode &reading);

private:
    void watchLog(LogBatteryNode *log);
    int rowOfLog(const LogBatteryNode *log) const;

    CapacityLogController *m_controller;
};
