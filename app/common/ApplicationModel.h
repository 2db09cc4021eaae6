#pragma once
// The application's values that its windows bind to: the battery the application follows, the charge
// level it presents (the user-oriented or the true one, as "PreferFakeCapacityPercentage" says; 0
// without a battery), whether the system runs on its reserve and whether an adapter is connected, each a property under its own key,
// with the announcement of their changes (valueChanged(key)). The application controller adopts the
// battery into it and announces; the features reach it through ApplicationContext::applicationModel(),
// and the overview window's bindings read it. Main thread only.

#include <QObject>
#include <QString>

#include <memory>

class QVSSmartBattery;

class ApplicationModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVSSmartBattery *batteryUnit READ batteryUnit)
    Q_PROPERTY(double presentedCapacityPercentage READ presentedCapacityPercentage)
    Q_PROPERTY(bool isSystemOnReservePower READ isSystemOnReservePower)
    Q_PROPERTY(bool isACAdapterConnected READ isACAdapterConnected)

public:
    inline static const QString kBatteryUnitKey = QStringLiteral("batteryUnit");
    inline static const QString kPresentedCapacityPercentageKey = QStringLiteral("presentedCapacityPercentage");
    inline static const QString kIsSystemOnReservePowerKey = QStringLiteral("isSystemOnReservePower");
    inline static const QString kIsACAdapterConnectedKey = QStringLiteral("isACAdapterConnected");

    explicit ApplicationModel(QObject *parent = nullptr);
    ~ApplicationModel() override;

    // The battery held (nullptr: none).
    QVSSmartBattery *batteryUnit() const { return m_battery.get(); }
    const std::shared_ptr<QVSSmartBattery> &battery() const { return m_battery; }
    // Holds battery (nullptr: none). Announces nothing: the one who adopts it announces, in its order.
    void setBattery(std::shared_ptr<QVSSmartBattery> battery);

    // Whether the user prefers the user-oriented level ("PreferFakeCapacityPercentage").
    static bool prefersFakeCapacityPercentage();
    double presentedCapacityPercentage() const;
    static bool isSystemOnReservePower();
    // Whether a power adapter is connected: the battery's word while one is held; without one (every
    // pack taken out of a machine that runs on its adapter), whether the power sources describe an
    // external adapter.
    bool isACAdapterConnected() const;

    // Announces a change of the value under key.
    void didChangeValueForKey(const QString &key);
    // Announces the battery, the presented level, the reserve flag and the adapter, in that order
    // (the battery's values changed).
    void announceBatteryValues();

signals:
    void valueChanged(const QString &key);

private:
    std::shared_ptr<QVSSmartBattery> m_battery;
};
