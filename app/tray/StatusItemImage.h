#pragma once
// The tray item's picture (a tray item shows a single image, which the tray host fits into a square
// slot).
//
// The gauge: the outline image "MenuBar" (no battery: "MenuBarNoBatt"), in its "Hi" form when the
// panel's text is light (gray level above 0.5), 26 x 22. With a battery the level bar is filled at
// (4, 7) from the bottom left, 8 high and 16 x the charge fraction wide (3.2 below 20 %, 16 above
// 100 %), in red at the warning level, else in the panel's text colour. While charging a bolt is
// drawn over it, black on a light-text panel, white on a dark-text one.
//
// With a title (the percentage) the picture is a square, 22 x 22, so the host does not shrink it:
// the number alone (the title without its percent sign, so "82" for "82%") drawn as large as the
// square holds, or, with the gauge, the number over a slim level bar along the bottom edge (red at
// the warning level, with a bolt while charging). The number is in the panel's text colour. An
// image with neither title nor gauge is never made: an empty title brings the gauge back. For
// diagnostics a frame can show the picture's bounds.
//
// An invalid text colour means nothing is known of the panel: the picture is drawn for a dark panel
// on a dark plate of its own that fills the picture, so it reads on a panel of any colour.
//
// Every picture can be drawn at any scale (a 2x screen, or the pixel size a tray host asks for):
// the outline comes from the "@2x" images above 1x, the rest is drawn at the scale.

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
// The picture's size at scale 1: 26 x 22 for the gauge alone, else 22 x 22.
QSize baseSize(const StatusItemAppearance &appearance);
// The image at scale (its pixel size is baseSize() x scale, rounded; its device pixel ratio is
// scale).
QImage render(const StatusItemAppearance &appearance, qreal scale = 1.0);
// The text drawn in the picture for a title: its digits without the percent sign.
QString numberText(const QString &title);

} // namespace StatusItemImage
