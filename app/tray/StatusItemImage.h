#pragma once
// The tray item's picture: the battery gauge, optionally preceded by the charge percentage, drawn
// into one image (a tray item shows a single image).
//
// The gauge: the outline image "MenuBar" (no battery: "MenuBarNoBatt"), in its "Hi" form when the
// panel's text is light (gray level above 0.5), 26 x 22. With a battery the level bar is filled at
// (4, 7) from the bottom left, 8 high and 16 x the charge fraction wide (3.2 below 20 %, 16 above
// 100 %), in red at the warning level, else in the panel's text colour. While charging a bolt is
// drawn over it, black on a light-text panel, white on a dark-text one.
//
// The title, when shown, is drawn before the gauge in the panel's text colour; an image with
// neither title nor gauge is never made: an empty title brings the gauge back. For diagnostics a
// frame can show the picture's bounds.

#include <QColor>
#include <QImage>
#include <QString>

struct StatusItemAppearance
{
    double percentageValue = -1.0;   // 0..100; negative: no battery
    bool isAtWarningLevel = false;
    bool isCharging = false;
    QColor textColor = Qt::black;
    QString title;                   // "" : none shown
    bool showsGauge = true;
    bool showsLimits = false;         // a frame around the whole picture (diagnostics)

    bool operator==(const StatusItemAppearance &) const = default;
};

namespace StatusItemImage {

inline constexpr double kGaugeX = 4.0;
inline constexpr double kGaugeY = 7.0;
inline constexpr double kGaugeHeight = 8.0;
inline constexpr double kGaugeFullWidth = 16.0;

// The width of the level bar for a charge fraction (negative: no bar).
double gaugeWidth(double fraction);
// Whether the "Hi" artwork is used for a panel text colour.
bool usesLightArtwork(const QColor &textColor);
// The name of the outline image for a charge fraction and panel text colour.
QString baseImageName(double fraction, const QColor &textColor);
// The image (device pixel ratio 1).
QImage render(const StatusItemAppearance &appearance);

} // namespace StatusItemImage
