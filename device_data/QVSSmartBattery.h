#pragma once
// The model of one internal battery: one "AppleSmartBattery" service of the registry.
//
// Only the registry entry, the design cycle life, the five manufacturer codes and the Apple-silicon
// flag are fixed at creation. Every other value is read from the live registry entry (or the power
// sources) each time it is asked: there is no snapshot and no refresh, so two reads a moment apart
// may differ. The values are read-only Q_PROPERTYs under the names the interface files, the history
// configuration and the capacity log use with QObject::property(); the battery announces no changes
// itself (observers re-read when the application announces a new "batteryUnit").
//
// Not-available answers: -1 from a registry integer (voltage and current then read -0.001, the
// capacities -1, the error percentage -1.0, the adapter codes -1); the cycle count reads -1 as an
// unsigned number (all bits set); 0 for a missing temperature and failure status and for a capacity
// the controller marks unusable (65280 or more); NSIntegerMax for an unknown remaining time and for
// missing disconnect and flash-write counts; a null QString / empty optional for absent texts,
// dates, arrays and dictionaries; "XXXXXXXXXXXXXXXXX" for an absent Apple serial number.
//
// Main thread only.

#include "device_data/QVSError.h"
#include "device_data/QVSIORegistryEntry.h"
#include "platform/core/PlistValue.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

class QVSSmartBattery : public QObject
{
    Q_OBJECT

    // Fixed at creation.
    Q_PROPERTY(bool isAppleSiliconMachine READ isAppleSiliconMachine CONSTANT)
    Q_PROPERTY(quint64 totalExpectedCycles READ totalExpectedCycles CONSTANT)
    Q_PROPERTY(QString packLotCode READ packLotCode CONSTANT)
    Q_PROPERTY(QString circuitBoardLotCode READ circuitBoardLotCode CONSTANT)
    Q_PROPERTY(QString firmwareVersion READ firmwareVersion CONSTANT)
    Q_PROPERTY(QString hardwareVersion READ hardwareVersion CONSTANT)
    Q_PROPERTY(QString cellVersion READ cellVersion CONSTANT)

    // Raw values.
    Q_PROPERTY(double voltage READ voltage)
    Q_PROPERTY(double current READ current)
    Q_PROPERTY(double currentCapacity READ currentCapacity)
    Q_PROPERTY(double totalCapacity READ totalCapacity)
    Q_PROPERTY(double maximumCapacity READ maximumCapacity)
    Q_PROPERTY(double totalCapacityErrorPercentage READ totalCapacityErrorPercentage)
    Q_PROPERTY(double temperature READ temperature)
    Q_PROPERTY(quint64 chargeCycles READ chargeCycles)
    Q_PROPERTY(platform::PlistValue cellVoltageArray READ cellVoltageArrayValue)
    Q_PROPERTY(quint64 numberOfCells READ numberOfCells)
    Q_PROPERTY(quint64 numberOfDisconnects READ numberOfDisconnects)
    Q_PROPERTY(quint64 numberOfFlashWrites READ numberOfFlashWrites)
    Q_PROPERTY(QString manufacturer READ manufacturer)
    Q_PROPERTY(QString batteryDeviceName READ batteryDeviceName)
    Q_PROPERTY(QString serialNumber READ serialNumber)
    Q_PROPERTY(QString appleSerialNumber READ appleSerialNumber)
    Q_PROPERTY(QDateTime manufacturingDate READ manufacturingDateValue)
    Q_PROPERTY(bool isACAdapterConnected READ isACAdapterConnected)
    Q_PROPERTY(bool isCharging READ isCharging)
    Q_PROPERTY(bool isBatteryPresent READ isBatteryPresent)
    Q_PROPERTY(qint64 permanentFailureStatus READ permanentFailureStatus)
    Q_PROPERTY(qint64 familyCodeOfACAdapter READ familyCodeOfACAdapter)
    Q_PROPERTY(qint64 errorCodeOfACAdapter READ errorCodeOfACAdapter)
    Q_PROPERTY(platform::PlistValue diagnosticProperties READ diagnosticPropertiesValue)

    // Derived values.
    Q_PROPERTY(double totalCapacityPercentage READ totalCapacityPercentage)
    Q_PROPERTY(double currentCapacityPercentage READ currentCapacityPercentage)
    Q_PROPERTY(double currentCapacityFakePercentage READ currentCapacityFakePercentage)
    Q_PROPERTY(quint64 estimatedRemainingMinutes READ estimatedRemainingMinutes)
    Q_PROPERTY(bool isRunningOnACPowerOnly READ isRunningOnACPowerOnly)
    Q_PROPERTY(bool isPoweredByACAdapter READ isPoweredByACAdapter)
    Q_PROPERTY(bool hasEstimatedRemainingMinutes READ hasEstimatedRemainingMinutes)
    Q_PROPERTY(bool isFailing READ isFailing)
    Q_PROPERTY(QStringList presentedFailureReasons READ presentedFailureReasons)
    Q_PROPERTY(qint8 healthAssessment READ healthAssessment)
    Q_PROPERTY(qint8 nonHealthyCondition READ nonHealthyCondition)
    Q_PROPERTY(bool canProvideChargeStrategyData READ canProvideChargeStrategyData)
    Q_PROPERTY(bool canProvideLongTermHealthData READ canProvideLongTermHealthData)
    Q_PROPERTY(platform::PlistValue longTermHealthData READ longTermHealthDataValue)

    // Presentation texts and binding helpers.
    Q_PROPERTY(QString presentedSerialNumber READ presentedSerialNumber)
    Q_PROPERTY(QString presentedRemainingCycleSpecification READ presentedRemainingCycleSpecification)
    Q_PROPERTY(QString presentedTotalCapacity READ presentedTotalCapacity)
    Q_PROPERTY(QString presentedManufacturer READ presentedManufacturer)
    Q_PROPERTY(QString presentedHealthAssessment READ presentedHealthAssessment)
    Q_PROPERTY(QString presentedHealthCondition READ presentedHealthCondition)
    Q_PROPERTY(QString presentedFailureSummary READ presentedFailureSummary)
    Q_PROPERTY(bool hasTemperature READ hasTemperature)
    Q_PROPERTY(bool hasChargeCycles READ hasChargeCycles)
    Q_PROPERTY(bool hasCurrentCapacity READ hasCurrentCapacity)
    Q_PROPERTY(bool hasTotalCapacity READ hasTotalCapacity)
    Q_PROPERTY(bool hasMaximumCapacity READ hasMaximumCapacity)
    Q_PROPERTY(bool hasTotalCapacityPercentage READ hasTotalCapacityPercentage)
    Q_PROPERTY(bool hasCurrentCapacityPercentage READ hasCurrentCapacityPercentage)
    Q_PROPERTY(bool hasVoltage READ hasVoltage)
    Q_PROPERTY(bool hasCurrent READ hasCurrent)
    Q_PROPERTY(bool hasPower READ hasPower)
    Q_PROPERTY(bool hasCells READ hasCell0)
    Q_PROPERTY(bool hasCell0 READ hasCell0)
    Q_PROPERTY(bool hasCell1 READ hasCell1)
    Q_PROPERTY(bool hasCell2 READ hasCell2)
    Q_PROPERTY(bool hasCell3 READ hasCell3)
    Q_PROPERTY(double cellVoltageAtIndex0 READ cellVoltageAtIndex0)
    Q_PROPERTY(double cellVoltageAtIndex1 READ cellVoltageAtIndex1)
    Q_PROPERTY(double cellVoltageAtIndex2 READ cellVoltageAtIndex2)
    Q_PROPERTY(double cellVoltageAtIndex3 READ cellVoltageAtIndex3)
    Q_PROPERTY(double power READ power)

public:
    // 2^63 - 1: the "not known" answer of the counts and the remaining time.
    static constexpr quint64 NSIntegerMax = quint64(std::numeric_limits<qint64>::max());
    static constexpr quint64 kDefaultChargeCycleLifetime = 1000;

    // Texts of the power-adapter description by key: "PresentationName", "Revision", "SerialNumber",
    // "Current", "Voltage", "Power" always; "Family" and "Error" when the battery's codes have a text.
    using AdapterDescription = QMap<QString, QString>;

    ~QVSSmartBattery() override;

    // ---- Discovery and creation -----------------------------------------------------------------

    // One battery per "AppleSmartBattery" service that passes initWithIORegistryEntry(), in registry
    // order. Empty when there is none (or the registry cannot be asked).
    static std::vector<std::unique_ptr<QVSSmartBattery>> allBatteries();

    // A battery for the service, or nullptr when the service lacks one of "Voltage", "Amperage",
    // "CurrentCapacity", "MaxCapacity", "CycleCount", "ExternalConnected", "IsCharging",
    // "BatteryInstalled", or, on an Apple-silicon machine, reads exactly 0 V and 0 A.
    static std::unique_ptr<QVSSmartBattery> initWithIORegistryEntry(QVSIORegistryEntry::Pointer entry);

    // The class-wide flag that makes `current` absolute (the application sets it to the inverse of
    // its preference "AllowNegativeCurrents"). Initially false.
    static void setAlwaysUsesPositiveCurrents(bool positive);
    static bool alwaysUsesPositiveCurrents();

    // Design cycle life for a machine model code from the bundle table "ChargeCycleLifetimes";
    // 1000 when the table, the key or a positive number is missing.
    static quint64 tableBasedChargeCycleLifetimeOfBatteryForMacModelCode(const QString &modelCode);

    // "AppleRaw<key>" ("MaxCapacity" -> "AppleRawMaxCapacity"); a null text for a null key.
    static QString revisedAPIKeyForKey(const QString &key);

    // ---- Fixed fields -----------------------------------------------------------------------------
    bool isAppleSiliconMachine() const { return m_isAppleSiliconMachine; }
    quint64 totalExpectedCycles() const { return m_totalExpectedCycles; }
    // Byte pairs 0-1, 2-3, 4-5, 6-7, 8-9 of "ManufacturerData" as four lower-case hex digits;
    // null when the data is missing or shorter than 10 bytes.
    QString packLotCode() const { return m_packLotCode; }
    QString circuitBoardLotCode() const { return m_circuitBoardLotCode; }
    QString firmwareVersion() const { return m_firmwareVersion; }
    QString hardwareVersion() const { return m_hardwareVersion; }
    QString cellVersion() const { return m_cellVersion; }
    // The battery's registry service (kept alive while the battery lives).
    const QVSIORegistryEntry::Pointer &batteryEntry() const { return m_batteryEntry; }

    // ---- Raw values -------------------------------------------------------------------------------
    double voltage() const;                      // V; -0.001 when not available
    double current() const;                      // A, negative while discharging (unless the flag)
    double currentCapacity() const;              // mAh; 0 for 65280 and above; -1
    double totalCapacity() const;                // mAh full-charge capacity; same rules
    double maximumCapacity() const;              // mAh design capacity; -1
    double totalCapacityErrorPercentage() const; // "MaxErr"; -1.0
    double temperature() const;                  // degrees Celsius; 0.0 when not available
    quint64 chargeCycles() const;                // all bits set when not available
    std::optional<platform::PlistValue::Array> cellVoltageArray() const;   // mV entries
    // Leading entries of cellVoltageArray that read as a positive number of millivolts.
    quint64 numberOfCells() const;
    // Entry i in volts; 0.0 without an array, beyond its end, and for an entry that is 0, negative
    // or no number. Indices after such an entry still read their own value.
    double cellVoltageAtIndex(quint64 index) const;
    quint64 numberOfDisconnects() const;         // NSIntegerMax when not available
    quint64 numberOfFlashWrites() const;         // NSIntegerMax when not available
    QString manufacturer() const;                // null when not available
    QString batteryDeviceName() const;           // null when not available
    QString serialNumber() const;                // "FirmwareSerialNumber", else appleSerialNumber()
    QString appleSerialNumber() const;           // "XXXXXXXXXXXXXXXXX" when not available
    // Start of the local day packed in "ManufactureDate" (a day or month beyond the calendar's
    // range rolls over into the next or previous month or year). Empty when absent.
    std::optional<QDateTime> manufacturingDate() const;
    bool isACAdapterConnected() const;
    bool isCharging() const;
    bool isBatteryPresent() const;
    qint64 permanentFailureStatus() const;       // 0 when not available
    qint64 familyCodeOfACAdapter() const;        // -1 when not available
    qint64 errorCodeOfACAdapter() const;         // -1 when not available
    std::optional<platform::PlistValue::Dict> diagnosticProperties() const;

    // ---- Derived values ---------------------------------------------------------------------------
    // Power-source description of the internal battery, shared by the whole process and asked of
    // the power sources again only when the kept copy is more than 10 s old (monotonic clock), or
    // when a battery entry came into the registry or left it since the copy was taken (a pack put in
    // or taken out: the description of the packs there before no longer holds).
    static std::optional<platform::PlistValue::Dict> descriptionOfBatteryPowerSource();
    // Forgets the kept power-source description: the next read asks the power sources.
    static void forgetDescriptionOfBatteryPowerSource();
    // The power sources' battery warning level is the final one (3).
    static bool isSystemOnReservePower();

    double totalCapacityPercentage() const;      // health: full-charge of design capacity, not clamped
    // True charge level, not clamped. A battery without a current or full charge capacity (-1)
    // answers the power source's "Current Capacity" (percent), else -1.
    double currentCapacityPercentage() const;
    double currentCapacityFakePercentage() const;// user-oriented charge level, at most 100; same rule
    quint64 estimatedRemainingMinutes() const;   // NSIntegerMax when unknown; 0 on AC not charging
    // Adapter connected and not charging, while the adapter runs the machine (isPoweredByACAdapter).
    bool isRunningOnACPowerOnly() const;
    // Whether the connected adapter runs the machine. A charger weaker than the machine's draw
    // leaves the battery draining while it is connected: the entry then says "ExternalChargeCapable"
    // NO, not charging, with a negative current. The adapter light and sheet follow
    // isACAdapterConnected; the remaining time (to empty while the battery drains), its captions and
    // the power-source texts follow this.
    bool isPoweredByACAdapter() const;
    // Whether estimatedRemainingMinutes names a time: not while the battery runs on adapter power
    // only and is below full (held at a charge limit, it will not get full), where the windows show
    // no time rather than 0:00 h. Full: "FullyCharged", or the current charge at the full charge.
    bool hasEstimatedRemainingMinutes() const;
    bool isFailing() const;
    QStringList presentedFailureReasons() const; // empty when the failure status is 0
    qint8 healthAssessment() const;              // 0 unknown, 1 good, 2 fair, 3 poor, 4 service
    qint8 nonHealthyCondition() const;           // 0 none, 1 check battery, 2 permanent failure
    bool canProvideChargeStrategyData() const;
    // The reserve the controller holds back ("PackReserve", mAh) and whether charging is optimised.
    // False, writing nothing, when the reserve is below 1 or at least 80 % of the design capacity.
    bool getPackageReserveCapacity(qint64 *packageReserveCapacity, bool *optimizedChargeCapability) const;
    bool canProvideLongTermHealthData() const;
    std::optional<platform::PlistValue::Dict> longTermHealthData() const;

    // ---- Presentation -----------------------------------------------------------------------------
    QString presentedSerialNumber() const;
    QString presentedRemainingCycleSpecification() const;
    QString presentedTotalCapacity() const;
    QString presentedManufacturer() const;
    QString presentedHealthAssessment() const;
    QString presentedHealthCondition() const;
    QString presentedFailureSummary() const;
    // Whether the battery reports a temperature at all (many Linux drivers do not), so that the
    // temperature history records "no value" rather than a flat 0 degrees.
    bool hasTemperature() const;
    // Whether each value is reported at all, so that a window shows its not-available text in
    // place of the model's stand-in number (-1, all bits set, 0 degrees).
    bool hasChargeCycles() const { return chargeCycles() != std::numeric_limits<quint64>::max(); }
    bool hasCurrentCapacity() const { return currentCapacity() >= 0.0; }
    bool hasTotalCapacity() const { return totalCapacity() >= 0.0; }
    bool hasMaximumCapacity() const { return maximumCapacity() > 0.0; }
    bool hasTotalCapacityPercentage() const { return hasTotalCapacity() && hasMaximumCapacity(); }
    bool hasCurrentCapacityPercentage() const { return currentCapacityPercentage() >= 0.0; }
    bool hasVoltage() const;
    bool hasCurrent() const;
    // Also when the entry reports the power itself ("Power", mW) but no voltage or current.
    bool hasPower() const;
    // The text shown where a value is not available ("unknown").
    static QString notAvailableText();
    bool hasCell0() const { return numberOfCells() >= 1; }
    bool hasCell1() const { return numberOfCells() >= 2; }
    bool hasCell2() const { return numberOfCells() >= 3; }
    bool hasCell3() const { return numberOfCells() >= 4; }
    double cellVoltageAtIndex0() const { return cellVoltageAtIndex(0); }
    double cellVoltageAtIndex1() const { return cellVoltageAtIndex(1); }
    double cellVoltageAtIndex2() const { return cellVoltageAtIndex(2); }
    double cellVoltageAtIndex3() const { return cellVoltageAtIndex(3); }
    // W: voltage times the absolute current; when either is not known, the entry's "Power" (mW)
    // where it reports one.
    double power() const;

    // Which keys a dependent value follows: a change announced for a key of the set counts as a
    // change of the dependent key too.
    static const QMap<QString, QSet<QString>> &keyPathsForValuesAffecting();

    // One line of English for diagnostics.
    QString description() const;

    // ---- Power adapter ----------------------------------------------------------------------------
    // The power sources' details of the connected adapter, asked afresh; empty without one.
    static std::optional<platform::PlistValue::Dict> descriptionOfACAdapter();
    // Ready-to-show texts about the connected adapter. Without details: empty and error 78 (POSIX
    // domain); with at most two entries on a system of version 10.15 or later: empty and error 96,
    // but only where the system facts describe the other platform, whose versions have that
    // defect. Elsewhere (Linux) the known details are described: "PresentationName" is the
    // adapter's name alone when there is no manufacturer, and "Status" says "connected".
    // error is left untouched on success. battery may be null (then no "Family" and "Error").
    static std::optional<AdapterDescription> localizedDescriptionOfACAdapterForBattery(
        const QVSSmartBattery *battery, QVSError *error = nullptr);
    // Text of an adapter family code (exact signed value), or a null text.
    static QString localizedDescriptionForACAdapterFamilyCode(qint64 code);
    // Text of an adapter error code (exact value), or a null text.
    static QString localizedDescriptionForACAdapterErrorCode(qint64 code);

private:
    explicit QVSSmartBattery(QVSIORegistryEntry::Pointer entry);

    QString capacityKey(const QString &key) const;
    double capacityValue(const QString &key) const;
    std::optional<platform::PlistValue::Dict> dictionaryProperty(const QString &key) const;

    platform::PlistValue cellVoltageArrayValue() const;
    QDateTime manufacturingDateValue() const;
    platform::PlistValue diagnosticPropertiesValue() const;
    platform::PlistValue longTermHealthDataValue() const;

    QVSIORegistryEntry::Pointer m_batteryEntry;
    bool m_isAppleSiliconMachine = false;
    quint64 m_totalExpectedCycles = kDefaultChargeCycleLifetime;
    QString m_packLotCode;
    QString m_circuitBoardLotCode;
    QString m_firmwareVersion;
    QString m_hardwareVersion;
    QString m_cellVersion;
};
