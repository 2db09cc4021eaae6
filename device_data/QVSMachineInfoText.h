#pragma once
// Small helpers for the English diagnostic texts of the machine information.

#include <QString>
#include <QStringList>

#include <optional>

class QVSMachineInfoText
{
public:
    // Replaces the placeholders "%@", "%llu", "%lld" and "%u" of format, in order, with values (a
    // placeholder without value stays as it is). Values are inserted verbatim, never read as a
    // format themselves.
    static QString fill(const QString &format, const QStringList &values);
    // The text, or "(null)" for nil.
    static QString object(const std::optional<QString> &text);
    static QString number(quint64 value) { return QString::number(value); }
    static QString yesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }
};
