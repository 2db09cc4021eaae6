/*
 * Builds the overview window from the generated interface class, keeps pointers to the fields it
 * fills itself, and clears them at once so that no design-time text shows. windowDidLoad restores
 * the saved frame, and bindValues wires the bound fields to a source. updateStaticParts fills the
 * machine's facts and fillBatteryLines the two battery identity lines. refreshValues runs on each
 * tick and announces the bound values and refills the cell voltages only when the inputs changed.
 * The stored pointers refer to widgets that setupUi places under the window held in m_window.
 */
#include "app/overview/OverviewWindowController.h"

#include "app/common/KeyValueBinding.h"
#include "app/common/WindowRestoration.h"

#include "device_data/QVSMachineInfo.h"
#include "device_data/QVSSmartBattery.h"
#include "platform/core/Bundle.h"
#include "platform/SystemFacts.h"
#include "platform/core/Formatter.h"
#include "support/QVSTimeUtilities.h"
#include "support/QVSValueTransformer.h"
#include "support/QVSValueTransformerRegistry.h"

#include "ui_OverviewWindow.h"

#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QProgressBar>
#include <QTextDocument>

#include <cmath>

namespace Format = platform::Format;

namespace {

using platform::localized;

} // namespace

OverviewWindowController::OverviewWindowController(QObject *parent)
    : QObject(parent)
    , m_window(std::make_unique<QMainWindow>())
{
    // The Ui object is local; the widgets it points to belong to the window, so the copied
    // pointers outlive it.
    Ui::OverviewWindow overview;
    overview.setupUi(m_window.get());
    m_batteryLabelLine3 = overview.batteryLabelLine3;
    m_valueFieldLine3 = overview.valueFieldLine3;
    m_batteryLabelLine4 = overview.batteryLabelLine4;
    m_valueFieldLine4 = overview.valueFieldLine4;
    m_cellFields = {overview.cellField0, overview.cellField1, overview.cellField2, overview.cellField3};
    m_cellIndicators = {overview.cellIndicator0, overview.cellIndicator1, overview.cellIndicator2,
                        overview.cellIndicator3};
    m_computerManufacturerField = overview.computerManufacturerField;
    m_computerModelField = overview.computerModelField;
    m_computerProductionField = overview.computerProductionField;
    m_computerSerialField = overview.computerSerialField;
    m_modelIconView = overview.modelIconView;
    // Must follow the pointer copies above, since it clears the fields through them.
    awakeFromNib();
}

OverviewWindowController::~OverviewWindowController() = default;

void OverviewWindowController::awakeFromNib()
{
    for (QLabel *field : {m_batteryLabelLine3, m_valueFieldLine3, m_batteryLabelLine4, m_valueFieldLine4,
                          m_computerManufacturerField, m_computerModelField, m_computerProductionField,
                          m_computerSerialField})
        field->setText(QString());
    for (QLabel *field : m_cellFields)
        field->setText(QString());
}

void OverviewWindowController::windowDidLoad()
{
    // restoreGeometry applies the saved size even where the window's size is fixed.
    WindowRestoration::shared().restoreFrame(m_window.get(), kFrameAutosaveName);
}

void OverviewWindowController::updateStaticParts(const QIcon &computerIcon)
{
    // The icon is rendered at the view's maximum size.
    m_modelIconView->setPixmap(computerIcon.pixmap(m_modelIconView->maximumSize()));
    const QString unknown = localized(QStringLiteral("Unknown"));
    const QVSMachineInfo *machine = QVSMachineInfo::sharedMachineInfo();

    QString model;
    // The marketing name is preferred and the model code used when it is empty; a missing machine
    // or two empty names end as "Unknown".
    if (machine)
        model = machine->systemMarketingName().isEmpty() ? machine->systemModelCode() : machine->systemMarketingName();
    if (model.isEmpty())
        model = unknown;
    m_computerModelField->setText(model);
    // WhiteSpaceNoWrap keeps the escaped model on one line in the tool tip.
    m_computerModelField->setToolTip(Qt::mightBeRichText(model) ? Qt::convertFromPlainText(model, Qt::WhiteSpaceNoWrap)
                                                                : model);

    QString serial = machine ? machine->systemSerialNumber() : QString();
    // A serial with the fallback prefix is treated like a missing one.
    if (!machine || serial.startsWith(QVSMachineInfo::fallBackSerialNumberPrefix()))
        serial = unknown;
    m_computerSerialField->setText(serial);

    const std::optional<QString> vendor = machine ? machine->systemVendor() : std::nullopt;
    // An absent vendor and an empty vendor both show "Unknown".
    m_computerManufacturerField->setText(vendor && !vendor->isEmpty() ? *vendor : unknown);

    const std::optional<QString> week = QVSTimeUtilities::localizedDayRepresentationForDate(
        machine ? machine->systemProductionDate() : std::nullopt);
    // Only the other platform's newer serial numbers withhold the production week.
    const bool withheld = platform::SystemFacts::shared().operatingSystem().isOtherPlatform;
    // Three outcomes: a known week shows "Week of …", otherwise the other platform shows the
    // blocked text and any other system shows "Unknown".
    m_computerProductionField->setText(week ? Format::fromTable(QStringLiteral("Week of %@"), {*week})
                                       : withheld ? localized(QStringLiteral("Blocked (after August 2021)"))
                                                  : unknown);
}

void OverviewWindowController::fillBatteryLines(const QVSSmartBattery *b)
{
    auto shortDate = [](const QDateTime &date) {
        return QVSTimeUtilities::localizedText(date, QVSTimeUtilities::DateForm::Day);
    };
    const std::optional<QDateTime> date = b ? b->manufacturingDate() : std::nullopt;
    QString label3 = localized(QStringLiteral("Manufacturer:"));
    QString label4 = localized(QStringLiteral("Manufacturing date:"));
    QString value3;
    QString value4;
    // This branch needs the raw manufacturer to be non-empty and a date to be known, but it shows
    // the presented manufacturer.
    if (b && !b->manufacturer().isEmpty() && date) {
        value3 = b->presentedManufacturer();
        value4 = shortDate(*date);
    } else if (b && !b->packLotCode().isEmpty() && !b->circuitBoardLotCode().isEmpty()
               && !b->firmwareVersion().isEmpty() && !b->hardwareVersion().isEmpty() && !b->cellVersion().isEmpty()) {
        // Reached only when all five codes are non-empty; a single empty one falls through to the
        // last branch.
        label3 = localized(QStringLiteral("Pack/PCB Lot Codes:"));
        label4 = localized(QStringLiteral("FW/HW/Cell Versions:"));
        value3 = Format::plain(QStringLiteral("%@ / %@"), {b->packLotCode(), b->circuitBoardLotCode()});
        value4 = Format::plain(QStringLiteral("%@ / %@ / %@"),
                               {b->firmwareVersion(), b->hardwareVersion(), b->cellVersion()});
    } else {
        // The last branch also handles a null battery: manufacturer "Unknown", and the date
        // blocked or unknown.
        const QString manufacturer = b ? b->presentedManufacturer() : QString();
        value3 = manufacturer.isEmpty() ? localized(QStringLiteral("Unknown")) : manufacturer;
        // Only the other platform's newer versions withhold the date; Linux reports what it knows.
        const bool withheld = platform::SystemFacts::shared().operatingSystem().isOtherPlatform;
        value4 = date ? shortDate(*date)
                      : localized(withheld ? QStringLiteral("-Blocked by this OS-") : QStringLiteral("Unknown"));
    }
    // The labels are written on every call because the branches above change them.
    m_batteryLabelLine3->setText(label3);
    m_batteryLabelLine4->setText(label4);
    m_valueFieldLine3->setText(value3);
    m_valueFieldLine4->setText(value4);
}

void OverviewWindowController::updateCellValues(const QVSSmartBattery *battery)
{
    const QVSValueTransformer *voltage =
        QVSValueTransformerRegistry::valueTransformerForName(QStringLiteral("QVSBattVoltageTransformer"));
    for (int i = 0; i < kCellCount; ++i) {
        // Without a battery every cell shows 0 V.
        const double v = battery ? battery->cellVoltageAtIndex(quint64(i)) : 0.0;
        const QString text = voltage->transformedValue(v).toString();
        if (m_cellFields[size_t(i)]->text() != text)
            m_cellFields[size_t(i)]->setText(text);
        QProgressBar *indicator = m_cellIndicators[size_t(i)];
        // The indicators count millivolts: 3.85 V gives 3850, clamped to the bar's range. A NaN or
        // infinite voltage puts the bar at its minimum.
        const double millivolts = v * 1000.0;
        indicator->setValue(std::isfinite(millivolts)
                                ? int(qBound(double(indicator->minimum()), millivolts, double(indicator->maximum())))
                                : indicator->minimum());
    }
}

void OverviewWindowController::bindValues(QObject *source)
{
    KeyValueBinding::bindAll(m_window.get(), source);
}

void OverviewWindowController::refreshValues(const QVSSmartBattery *battery, bool batteryChanged,
                                             const std::function<void()> &announceBatteryValues)
{
    // Values whose inputs did not change are not announced again. Without a battery, whether an
    // adapter is described is the one input left (the adapter light).
    BatteryInputs inputs = BatteryInputs::of(battery);
    // This is only true without a battery, so with a battery the adapter never triggers a refresh.
    const bool adapterDescribed = !battery && QVSSmartBattery::descriptionOfACAdapter().has_value();
    // An idle tick stops here, before any announcement or repaint.
    if (!batteryChanged && inputs == m_announcedInputs && adapterDescribed == m_announcedAdapterDescribed)
        return;
    if (!batteryChanged)
        announceBatteryValues();
    updateCellValues(battery);
    // Remembered only after the work, so the next call compares against what was announced.
    m_announcedInputs = std::move(inputs);
    m_announcedAdapterDescribed = adapterDescribed;
}
