#pragma once
// The diagnostic report: the machine's model code and operating system, every registry property of
// the battery, the power adapter's details and the power-source descriptions, gathered when the
// command is chosen and saved, where the user chooses, as an XML property list.
//
// Keys, in this order: "ModelCode" and "OSVersion" always; "Battery", "ACAdapter", "PowerSource"
// and "FullPowerSource" when there is such data.
//
// Values come from the hardware. One that a property list cannot hold does not cost the report: a
// text with characters XML cannot carry (a zero character, other control characters) has each of
// them replaced by U+FFFD, and a value of no property-list kind (or a real that is no finite number)
// is left out; each is logged with its key path.

#include "platform/core/PlistValue.h"

#include <QList>
#include <QString>

#include <utility>

class ApplicationContext;
class QVSPowerSourceInfo;
class QVSSmartBattery;

namespace DiagnosticReport {

using Entries = QList<std::pair<QString, platform::PlistValue>>;

inline const QString kFileType = QStringLiteral("plist");

// Gathers the report now. reader is refreshed for "FullPowerSource" (the shared one when nullptr).
Entries collect(const QVSSmartBattery *battery, QVSPowerSourceInfo *reader = nullptr);

// The value as a property list can hold it (see above); a value that must be left out answers Null.
// keyPath names it in the log.
platform::PlistValue storableValue(const platform::PlistValue &value, const QString &keyPath);

// The report as an XML property list, keys in the order given.
QByteArray xmlData(const Entries &entries);

// Writes the report to path atomically. false with an English reason in error when it could not be
// written (path is then unchanged).
bool write(const QString &path, const Entries &entries, QString *error = nullptr);

// The command: gathers the report, asks for a file with the save panel "Save Diagnostic Report"
// (application-modal, type "plist") and writes it there; a failed write shows an alert, a cancelled
// panel nothing.
void createDiagnosticReport(const QVSSmartBattery *battery, QVSPowerSourceInfo *reader = nullptr);

// Registers the command "createDiagnosticReport:" on the context's registry, for the battery the
// context holds when it runs.
void registerCommands(ApplicationContext &context);

} // namespace DiagnosticReport
