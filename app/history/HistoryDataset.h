#pragma once
// One history dataset: a numeric battery property sampled once a minute into its own circular
// buffer and drawn as one curve in the history window of its target. Built from one entry of the
// bundle table "HistoryConfiguration" (see HistoryConfiguration).

#include <QByteArray>
#include <QColor>
#include <QString>

struct HistoryDataset
{
    QString key;            // the battery property sampled; the buffer's key in the archive
    QByteArray propertyName;// key in UTF-8, for QObject::property()
    QString target;         // the history window: its identifier, and its title's string-table key
    QColor color;           // the curve colour (device RGB, alpha 1)
    QString label;          // string-table key of the curve's label; an empty text adds no curve
    QString unit;           // the target's unit text, shown as it stands
    QString shortTitle;     // string-table key of the target's short title
    quint8 precision = 0;   // decimals of the target's marker values (low 8 bits of "Precision")
    bool isCapacity = false;    // values in mAh that may be shown as percentages of the design capacity
    bool isTemperature = false; // values in degrees Celsius
    quint64 sortOrder = 0;  // the target's position in the menus, from 0
    QString condition;      // a boolean battery property; when it reads false the sample is "no value". "" for none
    QByteArray conditionName;
};
