/*
 * Exposes the controller's logs as a two-level item model without copying them. A top-level index
 * has a null internal pointer, and its row is the log's position in the controller's list. A
 * reading's index carries its log as internal pointer, and its row is the reading's position in
 * that log. Every lookup goes back to those lists, so rows stay right only because the
 * controller's and each log's before and after signals are forwarded, in the same order, to the
 * begin and end insert and remove calls.
 */
#include "app/capacity_log/LogOutlineModel.h"

#include "app/capacity_log/CapacityLogController.h"
#include "platform/core/Bundle.h"
#include "platform/core/Formatter.h"
#include "support/QVSTimeUtilities.h"

#include <QLocale>

namespace {

using platform::localized;

} // namespace

LogOutlineModel::LogOutlineModel(CapacityLogController *controller, QObject *parent)
    : QAbstractItemModel(parent), m_controller(controller)
{
    // Logs already in the list are watched at once; later ones are watched when their insert ends.
    for (LogBatteryNode *log : m_controller->batteryList())
        watchLog(log);
    connect(m_controller, &CapacityLogController::batteryListAboutToBeInserted, this,
            [this](int index) { beginInsertRows(QModelIndex(), index, index); });
    connect(m_controller, &CapacityLogController::batteryListInserted, this, [this](int index) {
        // The log is watched only after the insert, when the list already holds it at index.
        watchLog(m_controller->batteryList().at(index));
        endInsertRows();
    });
    connect(m_controller, &CapacityLogController::batteryListAboutToBeRemoved, this, [this](int index) {
        // The log stays alive until the event loop runs again; it says nothing more to this model.
        disconnect(m_controller->batteryList().at(index), nullptr, this, nullptr);
        beginRemoveRows(QModelIndex(), index, index);
    });
    connect(m_controller, &CapacityLogController::batteryListRemoved, this, [this](int) { endRemoveRows(); });
}

LogOutlineModel::~LogOutlineModel() = default;

void LogOutlineModel::watchLog(LogBatteryNode *log)
{
    connect(log, &LogBatteryNode::childrenAboutToBeInserted, this,
            [this, log](int first, int last) { beginInsertRows(indexOfLog(log), first, last); });
    connect(log, &LogBatteryNode::childrenInserted, this, [this](int, int) { endInsertRows(); });
    connect(log, &LogBatteryNode::childrenAboutToBeRemoved, this,
            [this, log](int first, int last) { beginRemoveRows(indexOfLog(log), first, last); });
    connect(log, &LogBatteryNode::childrenRemoved, this, [this](int, int) { endRemoveRows(); });
    connect(log, &LogBatteryNode::batteryNameChanged, this, [this, log] {
        // A rename affects only the log row's Battery column.
        const QModelIndex row = indexOfLog(log);
        emit dataChanged(row, row);
    });
}

int LogOutlineModel::rowOfLog(const LogBatteryNode *log) const
{
    // A linear search; it gives -1 when the list lacks the log.
    return int(m_controller->batteryList().indexOf(log));
}

QModelIndex LogOutlineModel::indexOfLog(const LogBatteryNode *log) const
{
    const int row = rowOfLog(log);
    return row < 0 ? QModelIndex() : createIndex(row, BatteryColumn, nullptr);
}

QModelIndex LogOutlineModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only the column bounds and the parent's row count are checked; a reading's index may be in
    // any of the three columns.
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    if (!parent.isValid()) {
        if (row >= m_controller->batteryList().size())
            return {};
        return createIndex(row, column, nullptr);
    }
    LogBatteryNode *log = logAt(parent);
    if (!log || row >= log->childCount())
        return {};
    // A reading row carries its log.
    return createIndex(row, column, log);
}

QModelIndex LogOutlineModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || !child.internalPointer())
        return {};
    // A reading's parent is its log's row, found afresh each time, so it follows the log's moves
    // in the list.
    return indexOfLog(static_cast<const LogBatteryNode *>(child.internalPointer()));
}

int LogOutlineModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_controller->batteryList().size());
    // Only column 0 of a log row has children. Reading rows have none, because logAt gives nullptr
    // for them.
    if (parent.column() != BatteryColumn)
        return 0;
    const LogBatteryNode *log = logAt(parent);
    return log ? log->childCount() : 0;
}

int LogOutlineModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

LogBatteryNode *LogOutlineModel::logAt(const QModelIndex &index) const
{
    // A non-null internal pointer marks a reading row, and indexes from other models are refused.
    // value() gives nullptr for a row past the end.
    if (!index.isValid() || index.model() != this || index.internalPointer())
        return nullptr;
    return m_controller->batteryList().value(index.row());
}

const LogCapacityNode *LogOutlineModel::readingAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || !index.internalPointer())
        return nullptr;
    const auto *log = static_cast<const LogBatteryNode *>(index.internalPointer());
    // value() gives nullptr when the log has fewer readings than the row.
    return log->children().value(index.row());
}

LogBatteryNode *LogOutlineModel::owningLogAt(const QModelIndex &index) const
{
    if (LogBatteryNode *log = logAt(index))
        return log;
    if (!index.isValid() || index.model() != this)
        return nullptr;
    // The index is a reading row here, and its internal pointer is its log.
    return static_cast<LogBatteryNode *>(index.internalPointer());
}

QString LogOutlineModel::dateText(const LogCapacityNode &reading)
{
    return QVSTimeUtilities::localizedText(reading.logDate(), QVSTimeUtilities::DateForm::DayAndShortTime);
}

QString LogOutlineModel::capacityText(const LogCapacityNode &reading)
{
    // The capacity is rounded to whole mAh: 1234.6 gives "1235 mAh".
    return platform::Format::fromTable(QStringLiteral("%.0f mAh"), {reading.capacityValue()});
}

QVariant LogOutlineModel::data(const QModelIndex &index, int role) const
{
    // Only the display, tool-tip and alignment roles have answers.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::TextAlignmentRole)
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == CapacityColumn ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    if (const LogBatteryNode *log = logAt(index)) {
        if (index.column() != BatteryColumn)
            return {};
        // A tool tip takes markup; the name is handed over escaped.
        return role == Qt::ToolTipRole ? QVariant(log->batteryName().toHtmlEscaped()) : QVariant(log->batteryName());
    }
    // Reading rows have no tool tip.
    if (role == Qt::ToolTipRole)
        return {};
    if (const LogCapacityNode *reading = readingAt(index)) {
        switch (index.column()) {
        case DateColumn: return dateText(*reading);
        case CapacityColumn: return capacityText(*reading);
        default: return {};
        }
    }
    return {};
}

QVariant LogOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case BatteryColumn: return localized(QStringLiteral("Battery"));
    case DateColumn: return localized(QStringLiteral("Date"));
    case CapacityColumn: return localized(QStringLiteral("Capacity"));
    default: return {};
    }
}
