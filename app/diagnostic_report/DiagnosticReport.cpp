/*
 * Gathers machine, battery and power source details into an ordered list of entries and cleans
 * every value so it can be written as an XML property list. It then saves the result where the
 * user picks. collect() takes the snapshot. storableValue() works through nested values
 * recursively, dropping values without a kind and non-finite reals and replacing characters
 * outside the allowed set. xmlData() serialises the cleaned entries, write() stores them
 * atomically, and createDiagnosticReport() ties these steps together behind a save sheet.
 */
#include "app/diagnostic_report/DiagnosticReport.h"
#include "support/Logging.h"

#include "app/common/ApplicationContext.h"
#include "app/common/CommandRegistry.h"

#include "device_data/QVSMachineInfo.h"
#include "device_data/QVSPowerSourceInfo.h"
#include "device_data/QVSSmartBattery.h"
#include "platform/Alerts.h"
#include "platform/SavePanel.h"
#include "platform/core/Bundle.h"
#include "platform/core/Formatter.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/SafeFile.h"

#include <QFileInfo>

#include <cmath>

using platform::PlistValue;

namespace DiagnosticReport {

namespace {

// Characters an XML document cannot carry.
bool isStorableCharacter(char32_t c)
{
    // Tab, line feed and carriage return are the only characters below 0x20 that are kept; lone
    // surrogate halves and U+FFFE and U+FFFF are rejected.
    if (c == 0x9 || c == 0xA || c == 0xD)
        return true;
    if (c < 0x20)
        return false;
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c != 0xFFFE && c != 0xFFFF;
}

QString storableText(const QString &text, const QString &keyPath, bool *changed)
{
    QString result;
    result.reserve(text.size());
    *changed = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // A surrogate is kept only as part of a high-low pair; a lone half falls through to
        // isStorableCharacter, which rejects it, so it becomes U+FFFD.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result.append(ch);   // a character beyond the basic plane
            result.append(text.at(i + 1));
            ++i;
            continue;
        }
        if (isStorableCharacter(ch.unicode())) {
            result.append(ch);
        } else {
            result.append(QChar(0xFFFD));
            *changed = true;
        }
    }
    if (*changed)
        qCWarning(lcApp).noquote()
            << "DiagnosticReport: characters a property list cannot hold replaced in" << keyPath;
    return result;
}

} // namespace

PlistValue storableValue(const PlistValue &value, const QString &keyPath)
{
    bool changed = false;
    switch (value.kind()) {
    case PlistValue::Kind::Null:
        qCWarning(lcApp).noquote() << "DiagnosticReport: a value without kind left out:" << keyPath;
        // A null result tells the enclosing array, dict or xmlData to leave this value out
        // entirely.
        return PlistValue();
    case PlistValue::Kind::String:
        return PlistValue(storableText(*value.string(), keyPath, &changed));
    case PlistValue::Kind::Real:
        // NaN and infinities are dropped rather than written.
        if (!std::isfinite(*value.real())) {
            qCWarning(lcApp).noquote() << "DiagnosticReport: a real that is no number left out:" << keyPath;
            return PlistValue();
        }
        return value;
    case PlistValue::Kind::Array: {
        PlistValue::Array array;
        const PlistValue::Array &items = *value.array();
        for (qsizetype i = 0; i < items.size(); ++i) {
            // Paths use the original index, so after a dropped item the logged index still matches
            // the input: a bad third item of "Battery.Cells" is reported as "Battery.Cells.2".
            PlistValue item = storableValue(items.at(i), keyPath + QLatin1Char('.') + QString::number(i));
            if (!item.isNull())
                array.append(std::move(item));
        }
        return PlistValue(array);
    }
    case PlistValue::Kind::Dict: {
        PlistValue::Dict dict;
        const PlistValue::Dict &members = *value.dict();
        for (auto it = members.cbegin(); it != members.cend(); ++it) {
            const QString key = storableText(it.key(), keyPath + QStringLiteral(" (a key)"), &changed);
            // The member's path and its stored key are the cleaned key, because keys go through
            // the same character rules as string values.
            PlistValue member = storableValue(it.value(), keyPath + QLatin1Char('.') + key);
            if (!member.isNull())
                dict.insert(key, std::move(member));
        }
        return PlistValue(dict);
    }
    // Other kinds hold no text or reals to check and pass through unchanged.
    default:
        return value;
    }
}

Entries collect(const QVSSmartBattery *battery, QVSPowerSourceInfo *reader)
{
    // Without machine info both entries are still added as empty strings, so the report always
    // starts with ModelCode and OSVersion.
    const QVSMachineInfo *machine = QVSMachineInfo::sharedMachineInfo();
    Entries entries;
    entries.append({QStringLiteral("ModelCode"), PlistValue(machine ? machine->systemModelCode() : QString())});
    entries.append({QStringLiteral("OSVersion"),
                    PlistValue(machine ? machine->localizedOperatingSystemPresentationString() : QString())});
    if (battery) {
        if (std::optional<PlistValue::Dict> properties = battery->diagnosticProperties())
            entries.append({QStringLiteral("Battery"), PlistValue(*properties)});
    }
    if (std::optional<PlistValue::Dict> adapter = QVSSmartBattery::descriptionOfACAdapter())
        entries.append({QStringLiteral("ACAdapter"), PlistValue(*adapter)});
    if (std::optional<PlistValue::Dict> source = QVSSmartBattery::descriptionOfBatteryPowerSource())
        entries.append({QStringLiteral("PowerSource"), PlistValue(*source)});
    QVSPowerSourceInfo &info = reader ? *reader : QVSPowerSourceInfo::sharedPowerSourceInfo();
    // Called before batteryInfo() so that the dictionary read next is the uncensored one.
    info.retrieveUncensoredData();
    if (const std::optional<PlistValue::Dict> &full = info.batteryInfo())
        entries.append({QStringLiteral("FullPowerSource"), PlistValue(*full)});
    return entries;
}

QByteArray xmlData(const Entries &entries)
{
    Entries storable;
    for (const auto &[key, value] : entries) {
        PlistValue v = storableValue(value, key);
        if (!v.isNull())
            storable.append({key, std::move(v)});
    }
    // Entries keep their order in the file; a top-level entry whose value was dropped is left out
    // together with its key.
    return platform::PropertyList::writeOrderedDict(storable, platform::PropertyList::Format::Xml);
}

bool write(const QString &path, const Entries &entries, QString *error)
{
    const QByteArray data = xmlData(entries);
    // An empty result is taken as a failed serialisation, reported before the file is touched.
    if (data.isEmpty()) {
        if (error)
            *error = QStringLiteral("The report could not be made into a property list.");
        return false;
    }
    return platform::SafeFile::writeAtomically(path, data, error);
}

void createDiagnosticReport(const QVSSmartBattery *battery, QVSPowerSourceInfo *reader)
{
    // The report shows the moment the command was chosen, not the moment of saving.
    const Entries entries = collect(battery, reader);
    platform::SavePanelSpec spec;
    spec.title = platform::Bundle::main().localizedString(QStringLiteral("Save Diagnostic Report"));
    spec.allowedFileTypes = {kFileType};
    // entries is copied into the callback, so the snapshot lives on until the user answers the
    // sheet.
    platform::SavePanel::shared().beginSheet(spec, nullptr, [entries](int response, const QString &path) {
        if (response != platform::SavePanel::kOKResponse)
            return;
        QString error;
        if (write(path, entries, &error))
            return;
        qCWarning(lcApp).noquote() << "DiagnosticReport: cannot write" << path << ":" << error;
        platform::AlertSpec alert;
        alert.style = platform::AlertStyle::Warning;
        alert.messageText = platform::Format::fromTable(QStringLiteral("The file “%@” could not be saved."),
                                                        {QFileInfo(path).fileName()});
        alert.informativeText = error;
        alert.buttons = {platform::Bundle::main().localizedString(QStringLiteral("OK"))};
        platform::Alerts::shared().runModal(alert);
    });
}

void registerCommands(ApplicationContext &context)
{
    // context is captured by reference and must outlive the registry; batteryUnit() is asked each
    // time the command runs.
    context.commands().add(QStringLiteral("createDiagnosticReport:"),
                           [&context](QObject *) { createDiagnosticReport(context.batteryUnit()); });
}

} // namespace DiagnosticReport
