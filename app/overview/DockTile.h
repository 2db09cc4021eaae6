#pragma once
// The application's live icon: one of nine level images of the battery (discharging or charging),
// the no-battery image or the plugged image, optionally with the charge percentage or the remaining
// time drawn on it. The controller hands it the battery's state on every output tick; the icon is
// handed to platform::ApplicationIcon only when what it shows changes (image, text or mode), so a
// tick that changes nothing costs no drawing and no icon update.
//
// Images: "Bat0".."Bat8", "Charge0".."Charge8", "NoBat", "Plugged" from the bundle, 256 pixels
// square, taken as 128-point images at twice the resolution (the text is laid out in points). An
// image is decoded when a state first needs it and shared through the bundle's image cache.

#include <QImage>
#include <QString>

class DockTile
{
public:
    enum Mode : qint8 { IconOnly = 0, Percentage = 1, RemainingTime = 2 };

    struct State
    {
        bool batteryPresent = false;
        bool adapterConnected = false;
        bool charging = false;
        bool runningOnACPowerOnly = false;
        double presentedPercentage = 0.0;   // the percentage the application presents
        quint64 estimatedRemainingMinutes = 0;
    };

    // Makes the icon set available; each image is decoded when first shown.
    void setupDockIcons();

    // The level index for p: 0 below 6.25 and at 6.25, 8 above 100, else the smallest whole number
    // not below (p - 6.25) / 12.5.
    static int levelIndex(double p);
    // The image the state shows (one of the icon set's shared images); null before setupDockIcons().
    QImage imageForState(const State &state) const;
    // Mode 1's text: p / 100 in the locale's percent style ("57%"), "" outside 0 .. 100 %.
    static QString percentageText(double p);
    // Mode 2's text: "%@%2llu:%02llu h" ("-" while the adapter is connected) below 1440 minutes,
    // "-?-" from 1440 on, "---" without a present battery or on adapter power only.
    static QString remainingTimeText(const State &state);
    // image with text drawn at its lower right: black at (W - w - 1, 10), white at (W - w - 3, 12),
    // points from the bottom left, the system font at 24 points.
    static QImage imageWithText(const QImage &image, const QString &text);

    // Shows the state in mode. Answers true when an icon was handed to the platform. A mode outside
    // 0..2 changes nothing (the remembered image and mode stay).
    bool update(const State &state, qint8 mode);

    qint8 lastDockDisplayMode() const { return m_lastMode; }
    // The icon last handed to the platform (null before the first).
    const QImage &lastDisplayedDockImage() const { return m_lastImage; }

    // The icon set's images (level 0..8); null before setupDockIcons().
    QImage dischargeIcon(int level) const;
    QImage chargeIcon(int level) const;
    QImage noBatteryIcon() const;
    QImage pluggedBatteryIcon() const;

private:
    QImage icon(const QString &name) const;

    bool m_iconsSetUp = false;

    // What the platform shows now: the base image's identity, the text drawn on it and the mode.
    QImage m_lastImage;
    qint64 m_lastBaseKey = 0;
    QString m_lastText;
    qint8 m_lastMode = 0;
};
