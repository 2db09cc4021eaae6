#include "app/tray/StatusItemImage.h"

#include "platform/core/Bundle.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace StatusItemImage {

namespace {

constexpr int kWidth = 26;
constexpr int kHeight = 22;

QImage gauge(const StatusItemAppearance &a)
{
    const double fraction = a.percentageValue / 100.0;
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    const QImage outline = platform::Bundle::main().image(baseImageName(fraction, a.textColor));
    if (!outline.isNull())
        g.drawImage(QRectF(0, 0, kWidth, kHeight), outline);
    const double width = gaugeWidth(fraction);
    if (width >= 0.0) {
        const QColor fill = a.isAtWarningLevel ? QColor(215, 30, 30) : a.textColor;
        // From the bottom-left origin of the artwork to the top-left one of the image.
        g.fillRect(QRectF(kGaugeX, kHeight - kGaugeY - kGaugeHeight, width, kGaugeHeight), fill);
    }
    if (a.isCharging) {
        QPainterPath bolt;
        bolt.moveTo(14.0, 2.0);
        bolt.lineTo(7.0, 12.5);
        bolt.lineTo(11.5, 12.5);
        bolt.lineTo(10.0, 20.0);
        bolt.lineTo(17.0, 9.5);
        bolt.lineTo(12.5, 9.5);
        bolt.closeSubpath();
        const bool light = usesLightArtwork(a.textColor);
        g.setPen(QPen(light ? Qt::white : Qt::black, 1.0));
        g.setBrush(light ? Qt::black : Qt::white);
        g.drawPath(bolt);
    }
    return image;
}

} // namespace

double gaugeWidth(double fraction)
{
    if (fraction < 0.0)
        return -1.0;
    if (fraction < 0.2)
        return 3.2;
    if (fraction > 1.0)
        return kGaugeFullWidth;
    return kGaugeFullWidth * fraction;
}

bool usesLightArtwork(const QColor &textColor)
{
    return qGray(textColor.rgb()) / 255.0 > 0.5;
}

QString baseImageName(double fraction, const QColor &textColor)
{
    QString name = fraction >= 0.0 ? QStringLiteral("MenuBar") : QStringLiteral("MenuBarNoBatt");
    if (usesLightArtwork(textColor))
        name += QStringLiteral("Hi");
    return name;
}

namespace {

// The title (when there is one) and the gauge side by side.
QImage titleAndGauge(const StatusItemAppearance &a)
{
    if (a.title.isEmpty())
        return gauge(a);
    QFont font;
    font.setPixelSize(14);
    font.setBold(true);
    const QFontMetricsF metrics(font);
    const int textWidth = int(std::ceil(metrics.horizontalAdvance(a.title))) + 2;
    QImage image(textWidth + (a.showsGauge ? kWidth : 0), kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter g(&image);
    g.setFont(font);
    g.setPen(a.textColor);
    g.drawText(QRectF(0, 0, textWidth, kHeight), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, a.title);
    if (a.showsGauge)
        g.drawImage(QPointF(textWidth, 0), gauge(a));
    return image;
}

} // namespace

QImage render(const StatusItemAppearance &a)
{
    QImage image = titleAndGauge(a);
    if (a.showsLimits) {
        QPainter g(&image);
        g.setPen(QPen(a.textColor, 1.0));
        g.drawRect(QRectF(0.5, 0.5, image.width() - 1.0, image.height() - 1.0));
    }
    return image;
}

} // namespace StatusItemImage
