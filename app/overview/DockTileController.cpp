/*
 * Keeps the Dock tile and the Dock menu in step with the battery. update compares the battery's
 * inputs, the presented level, the mode and the preference with what it last showed, and returns
 * early when all of them match. Otherwise it remembers them, rewrites the two menu texts through
 * updateDockMenu and builds a DockTile::State for DockTile::update. The two menu items are created
 * once in the constructor, disabled, and afterwards only their texts change.
 */
#include "app/overview/DockTileController.h"

#include "device_data/QVSSmartBattery.h"
#include "platform/core/Bundle.h"
#include "platform/core/Formatter.h"
#include "support/QVSValueTransformer.h"
#include "support/QVSValueTransformerRegistry.h"

#include <QAction>
#include <QMenu>

#include <cmath>

namespace {

using platform::localized;

// The text of a value through the shared display value transformer of that name.
QString transformedText(const QString &transformerName, const QVariant &value)
{
    const QVSValueTransformer *transformer = QVSValueTransformerRegistry::valueTransformerForName(transformerName);
    // An unknown transformer name yields an empty text.
    return transformer ? transformer->transformedValue(value).toString() : QString();
}

} // namespace

DockTileController::DockTileController()
    : m_dockMenu(std::make_unique<QMenu>())
{
    m_dockItemChargeLevel = m_dockMenu->addAction(QString());
    // Disabled, so the items only inform and cannot be chosen.
    m_dockItemChargeLevel->setEnabled(false);
    m_dockItemRemainingTime = m_dockMenu->addAction(QString());
    m_dockItemRemainingTime->setEnabled(false);
}

DockTileController::~DockTileController() = default;

void DockTileController::setupDockIcons()
{
    m_dockTile.setupDockIcons();
    // Forgetting what was shown lets the next update draw, because images answered before
    // setupDockIcons were null.
    m_shown.reset();
}

void DockTileController::update(const QVSSmartBattery *battery, double presentedPercentage, qint8 mode,
                                bool prefersFakeCapacityPercentage)
{
    Shown now{BatteryInputs::of(battery), presentedPercentage, mode, prefersFakeCapacityPercentage};
    // NaN never equals NaN, so the last test treats two NaN levels as equal; without it a NaN
    // level would redraw on every tick.
    if (m_shown && now.inputs == m_shown->inputs && now.mode == m_shown->mode
        && now.prefersFakeCapacityPercentage == m_shown->prefersFakeCapacityPercentage
        && (now.presentedPercentage == m_shown->presentedPercentage
            || (std::isnan(now.presentedPercentage) && std::isnan(m_shown->presentedPercentage))))
        return;
    m_shown = std::move(now);

    // A null battery and an absent battery both leave the State at its defaults, which show the
    // no-battery image.
    const bool present = battery && battery->isBatteryPresent();
    updateDockMenu(battery, present, prefersFakeCapacityPercentage);

    DockTile::State state;
    state.batteryPresent = present;
    if (present) {
        state.adapterConnected = battery->isPoweredByACAdapter();
        state.charging = battery->isCharging();
        state.presentedPercentage = presentedPercentage;
        // Only remainingTimeText uses these two values, so they are read only in mode 2.
        if (mode == DockTile::RemainingTime) {
            state.runningOnACPowerOnly = battery->isRunningOnACPowerOnly();
            state.estimatedRemainingMinutes = battery->estimatedRemainingMinutes();
        }
    }
    m_dockTile.update(state, mode);
}

void DockTileController::updateDockMenu(const QVSSmartBattery *battery, bool present, bool prefersFakeCapacityPercentage)
{
    QString charge;
    QString time;
    if (present) {
        charge = localized(prefersFakeCapacityPercentage ? QStringLiteral("User-oriented charge level: ")
                                                         : QStringLiteral("True charge level: "))
            + transformedText(QStringLiteral("QVSBattCapacityTransformer"), battery->currentCapacity());
        // On adapter power only, the time stays empty and the second item is blanked.
        if (!battery->isRunningOnACPowerOnly())
            time = platform::Format::plain(
                QStringLiteral("%@ %@"),
                {transformedText(QStringLiteral("QVSPowerConnectToTimeTitleTransformer"), battery->isPoweredByACAdapter()),
                 transformedText(QStringLiteral("QVSMinuteToTimeTransformer"),
                                 QVariant::fromValue(battery->estimatedRemainingMinutes()))});
    } else {
        charge = localized(QStringLiteral("No Battery Present"));
    }
    // Comparing first skips setText when a tick changes nothing.
    if (m_dockItemChargeLevel->text() != charge)
        m_dockItemChargeLevel->setText(charge);
    if (m_dockItemRemainingTime->text() != time)
        m_dockItemRemainingTime->setText(time);
}
