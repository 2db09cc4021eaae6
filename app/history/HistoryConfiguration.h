#pragma once
// The history datasets, read once at start-up from the bundle table "HistoryConfiguration": an
// array of dictionaries, one per dataset, in the order the curves are added to their windows.
//
// Keys of an entry (every one required but "Condition"):
//   "Key" (string, not empty)      numeric property of the battery read every sampling tick
//   "Target" (string, not empty)   the history window that draws it
//   "Red", "Green", "Blue"         curve colour components, numbers 0..1
//   "Label", "ShortTitle"          string-table keys; "Unit" the unit text as it stands
//   "Precision" (integer)          decimals of the marker values (its low 8 bits)
//   "IsCapacity", "IsTemperature"  booleans
//   "SortOrder" (integer >= 0)     the target's position in the menus
//   "Condition" (string)           boolean property of the battery; false stores "no value"
// The sort orders of the distinct targets must be 0 .. (number of targets - 1), each used by one
// target only (all entries of a target carry the same one). The per-target options of the last
// entry of a target win.
//
// A table that breaks any of these rules is refused as a whole with a logged reason, like a
// missing one: the application then runs without history rather than with a half-read table.

#include "app/history/HistoryDataset.h"
#include "platform/core/PlistValue.h"

#include <QList>
#include <QStringList>

#include <optional>

class HistoryConfiguration
{
public:
    // The bundle table. nullopt when it is missing, unreadable or not an array ("Could not setup
    // history: configuration description not found!") or breaks a rule above ("Could not setup
    // history: configuration description invalid - <reason>"); both logged at error level.
    static std::optional<HistoryConfiguration> fromBundle();
    // A table's root value. nullopt with an English reason in error when it breaks a rule.
    static std::optional<HistoryConfiguration> fromPropertyList(const platform::PlistValue &root,
                                                                QString *error = nullptr);

    // In file order.
    const QList<HistoryDataset> &datasets() const { return m_datasets; }
    // The distinct targets, in the order of their first dataset.
    const QStringList &targets() const { return m_targets; }
    // The targets in menu order (index = sort order).
    const QStringList &sortedTargetLabels() const { return m_sortedTargetLabels; }

private:
    QList<HistoryDataset> m_datasets;
    QStringList m_targets;
    QStringList m_sortedTargetLabels;
};
