#include "app/tray/StatusItemImage.h"

#include "platform/core/Formatter.h"
#include "platform/core/Bundle.h"

#include <QFont>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace StatusItemImage {

namespace {

constexpr int kWidth = 26;
constexpr int kHeight = 22;
constexpr int kSquare = 22;
const QColor kWarningRed(215, 30, 30);
const QColor kPlate(40, 40, 40, 230);

QImage blankImage(QSize logical, qreal scale)
{
    const QSize pixels(std::max(1, int(std::lround(logical.width() * scale))),
                       std::max(1, int(std::lround(logical.height() * scale))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Drawing in the picture's own coordinates at scale (set here rather than through the image's
// device pixel ratio, which painting does not apply below 1).
void prepare(QPainter &g, qreal scale)
{
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    g.scale(scale, scale);
}

QPainterPath bolt(const QRectF &box)
{
    // Drawn in a 10 x 18 box, placed into box.
    static const QPointF points[] = {{7.0, 0.0}, {0.0, 10.5}, {4.5, 10.5}, {3.0, 18.0}, {10.0, 7.5}, {5.5, 7.5}};
    QPainterPath path;
    path.moveTo(points[0]);
    for (const QPointF &p : points)
        path.lineTo(p);
    path.closeSubpath();
    QTransform fit;
    fit.translate(box.x(), box.y());
    fit.scale(box.width() / 10.0, box.height() / 18.0);
    return fit.map(path);
}

void drawBolt(QPainter &g, const QRectF &box, const QColor &textColor)
{
    const bool light = usesLightArtwork(textColor);
    g.setPen(QPen(light ? Qt::white : Qt::black, 1.0));
    g.setBrush(light ? Qt::black : Qt::white);
    g.drawPath(bolt(box));
}

void drawGauge(QPainter &g, const StatusItemAppearance &a, qreal scale)
{
    const double fraction = a.percentageValue / 100.0;
    const QString name = baseImageName(fraction, a.textColor);
    QImage outline = scale > 1.0 ? platform::Bundle::main().image(name + QStringLiteral("@2x")) : QImage();
    if (outline.isNull())
        outline = platform::Bundle::main().image(name);
    if (!outline.isNull())
        g.drawImage(QRectF(0, 0, kWidth, kHeight), outline);
    const double width = gaugeWidth(fraction);
    if (width >= 0.0) {
        // From the bottom-left origin of the artwork to the top-left one of the image.
        g.fillRect(QRectF(kGaugeX, kHeight - kGaugeY - kGaugeHeight, width, kGaugeHeight),
                   a.isAtWarningLevel ? kWarningRed : a.textColor);
    }
    if (a.isCharging)
        drawBolt(g, QRectF(7.0, 2.0, 10.0, 18.0), a.textColor);
}

// text filled into box as large as it fits: the height of its glyphs fills the box, and a text
// too wide for that is narrowed (up to 1.5 times) before it is made smaller.
void drawNumber(QPainter &g, const QString &text, const QRectF &box, const QColor &color)
{
    QFont font;
    font.setPixelSize(64);
    font.setBold(true);
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF bounds = path.boundingRect();
    if (bounds.isEmpty())
        return;
    double sy = box.height() / bounds.height();
    double sx = std::min(sy, box.width() / bounds.width());
    sy = std::min(sy, sx * 1.5);
    QTransform fit;
    fit.translate(box.center().x() - bounds.center().x() * sx, box.center().y() - bounds.center().y() * sy);
    fit.scale(sx, sy);
    const QPainterPath number = fit.map(path);
    // A thin edge in the opposite tone keeps the number legible where the panel's colour was guessed
    // wrong; on the panel it was drawn for, the edge melts into the panel.
    QColor edge = usesLightArtwork(color) ? QColor(Qt::black) : QColor(Qt::white);
    edge.setAlpha(150);
    g.setPen(QPen(edge, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.setBrush(Qt::NoBrush);
    g.drawPath(number);
    g.setPen(Qt::NoPen);
    g.setBrush(color);
    g.drawPath(number);
}

// The slim level bar under the number: outline and level; while charging, a shorter bar with a
// bolt at its right.
void drawLevelBar(QPainter &g, const StatusItemAppearance &a)
{
    const double width = a.isCharging ? 13.0 : 17.5;
    const QRectF body(1.5, 16.5, width, 5.0);
    g.setPen(QPen(a.textColor, 1.0));
    g.setBrush(Qt::NoBrush);
    g.drawRoundedRect(body, 1.2, 1.2);
    g.setPen(Qt::NoPen);
    g.setBrush(a.textColor);
    g.drawRect(QRectF(body.right() + 0.5, 17.75, 1.5, 2.5));
    const double fraction = std::clamp(a.percentageValue / 100.0, 0.0, 1.0);
    const QRectF inside = body.adjusted(1.5, 1.5, -1.5, -1.5);
    g.fillRect(QRectF(inside.topLeft(), QSizeF(std::max(1.0, inside.width() * fraction), inside.height())),
               a.isAtWarningLevel ? kWarningRed : a.textColor);
    if (a.isCharging)
        g.drawPath(bolt(QRectF(17.0, 14.5, 4.5, 7.5)));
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

QString numberText(const QString &title)
{
    QString text = title;
    text.remove(platform::Format::leftToRight(QLocale().percent()));
    text.remove(QLocale().percent());
    text.remove(QLatin1Char('%'));
    return text.trimmed();
}

QSize baseSize(const StatusItemAppearance &a)
{
    return a.title.isEmpty() ? QSize(kWidth, kHeight) : QSize(kSquare, kSquare);
}

QImage render(const StatusItemAppearance &appearance, qreal scale)
{
    if (!(scale > 0.0))
        scale = 1.0;
    StatusItemAppearance a = appearance;
    const QSize size = baseSize(a);
    QImage image = blankImage(size, scale);
    QPainter g(&image);
    prepare(g, scale);
    if (!a.textColor.isValid()) {
        // Nothing is known of the panel: the light artwork on a dark plate of its own reads on any.
        g.setPen(Qt::NoPen);
        g.setBrush(kPlate);
        g.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 3.0, 3.0);
        a.textColor = Qt::white;
    }
    if (a.title.isEmpty()) {
        drawGauge(g, a, scale);
    } else if (a.showsGauge) {
        drawNumber(g, numberText(a.title), QRectF(1.0, 0.5, kSquare - 2.0, 13.5), a.textColor);
        drawLevelBar(g, a);
    } else {
        drawNumber(g, numberText(a.title), QRectF(1.0, 2.0, kSquare - 2.0, kSquare - 4.0), a.textColor);
    }
    if (a.showsLimits) {
        g.setPen(QPen(a.textColor, 1.0));
        g.setBrush(Qt::NoBrush);
        g.drawRect(QRectF(0.5, 0.5, size.width() - 1.0, size.height() - 1.0));
    }
    g.end();
    image.setDevicePixelRatio(scale);
    return image;
}

} // namespace StatusItemImage
