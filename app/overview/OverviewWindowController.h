#pragma once
// The controller of the overview window: loads the window from the interface file "OverviewWindow"
// (the window's fields it fills start empty), gives it back the frame saved under its frame
// autosave name, binds the window's fields to the application's values (the key-value bindings the
// interface file names), and fills what the bindings do not: the machine's facts, the battery's two
// identity lines and the cell voltages. The application controller tells it when.
//
// Texts from the firmware and the battery are shown as plain text (the interface file sets it for
// the fields); a tool tip takes markup as rich text, so a model text that looks like markup is
// handed to it escaped.

#include "app/common/BatteryInputs.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QIcon;
class QLabel;
class QMainWindow;
class QProgressBar;
class QVSSmartBattery;

class OverviewWindowController : public QObject
{
    Q_OBJECT
public:
    inline static const QString kFrameAutosaveName = QStringLiteral("OverviewWindow");
    static constexpr int kCellCount = 4;

    explicit OverviewWindowController(QObject *parent = nullptr);
    ~OverviewWindowController() override;

    // The window (owned by this controller).
    QMainWindow *window() const { return m_window.get(); }

    // Sets the window's frame from the one saved under the frame autosave name, when there is one,
    // also for a window of fixed size.
    void windowDidLoad();

    // Binds the window's fields to the key paths of source that the interface file names; source
    // announces a change of a value with its signal valueChanged(QString).
    void bindValues(QObject *source);
    // The output tick's work while the window is visible: when batteryChanged, or when the inputs
    // of battery differ from those at the last call (without a battery: when an adapter came or
    // went, which the adapter light shows), the cell values are filled again, and
    // announceBatteryValues (which announces the bound battery values) runs unless batteryChanged
    // (adopting a battery has announced them). Nothing otherwise, so an idle tick repaints nothing.
    void refreshValues(const QVSSmartBattery *battery, bool batteryChanged,
                       const std::function<void()> &announceBatteryValues);

    // The machine's picture, model, serial number, manufacturer and production week from the
    // shared machine information ("Unknown" for what it lacks; a serial number made up from a
    // network address is unknown too).
    void updateStaticParts(const QIcon &computerIcon);
    // The two battery lines: manufacturer and manufacturing date when the battery names both, else
    // the lot codes and versions when it has all five, else what it has ("Unknown",
    // "-Blocked by this OS-"). nullptr: no battery.
    void fillBatteryLines(const QVSSmartBattery *battery);
    // The four cell voltages and their indicators (0 V for a missing cell or battery); a field is
    // written only when its text changes.
    void updateCellValues(const QVSSmartBattery *battery);

    // ---- Outlets of the interface file ----------------------------------------------------------
    QLabel *batteryLabelLine3() const { return m_batteryLabelLine3; }
    QLabel *valueFieldLine3() const { return m_valueFieldLine3; }
    QLabel *batteryLabelLine4() const { return m_batteryLabelLine4; }
    QLabel *valueFieldLine4() const { return m_valueFieldLine4; }
    QLabel *cellField(int i) const { return m_cellFields.at(size_t(i)); }
    QProgressBar *cellIndicator(int i) const { return m_cellIndicators.at(size_t(i)); }
    QLabel *computerManufacturerField() const { return m_computerManufacturerField; }
    QLabel *computerModelField() const { return m_computerModelField; }
    QLabel *computerProductionField() const { return m_computerProductionField; }
    QLabel *computerSerialField() const { return m_computerSerialField; }
    QLabel *modelIconView() const { return m_modelIconView; }

private:
    void awakeFromNib();

    // The battery's inputs when the bound values were last announced.
    BatteryInputs m_announcedInputs;
    // Without a battery: whether the power sources described an adapter then.
    bool m_announcedAdapterDescribed = false;

    std::unique_ptr<QMainWindow> m_window;
    QLabel *m_batteryLabelLine3 = nullptr;
    QLabel *m_valueFieldLine3 = nullptr;
    QLabel *m_batteryLabelLine4 = nullptr;
    QLabel *m_valueFieldLine4 = nullptr;
    std::array<QLabel *, kCellCount> m_cellFields{};
    std::array<QProgressBar *, kCellCount> m_cellIndicators{};
    QLabel *m_computerManufacturerField = nullptr;
    QLabel *m_computerModelField = nullptr;
    QLabel *m_computerProductionField = nullptr;
    QLabel *m_computerSerialField = nullptr;
    QLabel *m_modelIconView = nullptr;
};
