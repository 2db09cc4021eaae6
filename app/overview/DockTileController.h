#pragma once
// The application's Dock tile and Dock menu. The tile is the live application icon (DockTile); the
// menu holds two disabled items that tell the charge level and the remaining time (not shown on this
// desktop). The application controller hands both the battery's state on every output tick and on
// a change of the Dock display mode; a text is written only when it changes, and nothing is read
// again while the battery's inputs, the level, the mode and the preference stay as they were.

#include "app/common/BatteryInputs.h"
#include "app/overview/DockTile.h"

#include <QPointer>

#include <memory>
#include <optional>

class QAction;
class QMenu;
class QVSSmartBattery;

class DockTileController
{
public:
    DockTileController();
    ~DockTileController();
    DockTileController(const DockTileController &) = delete;
    DockTileController &operator=(const DockTileController &) = delete;

    // Loads the tile's icon set (once).
    void setupDockIcons();

    // Shows battery (nullptr or absent: no battery) in the tile and the menu: presentedPercentage
    // is the level the application presents, mode the Dock display mode, prefersFakeCapacityPercentage
    // whether that level is the user-oriented one.
    void update(const QVSSmartBattery *battery, double presentedPercentage, qint8 mode,
                bool prefersFakeCapacityPercentage);

    const DockTile &dockTile() const { return m_dockTile; }
    QMenu *dockMenu() const { return m_dockMenu.get(); }
    QAction *dockItemChargeLevel() const { return m_dockItemChargeLevel; }
    QAction *dockItemRemainingTime() const { return m_dockItemRemainingTime; }

private:
    void updateDockMenu(const QVSSmartBattery *battery, bool present, bool prefersFakeCapacityPercentage);

    DockTile m_dockTile;
    std::unique_ptr<QMenu> m_dockMenu;
    QPointer<QAction> m_dockItemChargeLevel;
    QPointer<QAction> m_dockItemRemainingTime;

    // What the tile and the menu show now.
    struct Shown
    {
        BatteryInputs inputs;
        double presentedPercentage = 0.0;
        qint8 mode = 0;
        bool prefersFakeCapacityPercentage = false;
    };
    std::optional<Shown> m_shown;
};
