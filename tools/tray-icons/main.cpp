/*
 * Writes the menu bar icons into the folder given as the only argument. It draws the battery
 * outline in a dark and a light ink, with and without a no-battery cross, each at 1x and 2x, plus
 * a 16-pixel caution triangle. main tries every file even after a failed save, keeping the failure
 * in ok. It exits 1 if any save failed, or 2 on a wrong argument count.
 */
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

// Size of the 1x icon in pixels. The 2x forms are 52 by 44.
static const int W = 26;
static const int H = 22;

// The battery outline: body (2,5)-(22,17), inside 18 x 10, terminal on the right.
// scale 2: the same drawing at twice the pixels, for 2x screens.
static QImage outline(const QColor &ink, bool noBattery, int scale = 1)
{
    QImage image(W * scale, H * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    // Scaling the painter keeps every coordinate below in 1x units.
    g.scale(scale, scale);
    g.setPen(QPen(ink, 1.2));
    g.setBrush(Qt::NoBrush);
    // The rectangle runs from 2.5 to 21.5 across and 5.5 to 16.5 down, so the 1.2 stroke spans
    // about (2,5)-(22,17).
    g.drawRoundedRect(QRectF(2.5, 5.5, 19.0, 11.0), 2.0, 2.0);
    g.setPen(Qt::NoPen);
    g.setBrush(ink);
    g.drawRoundedRect(QRectF(22.0, 8.5, 2.5, 5.0), 1.0, 1.0);
    // Two crossing strokes inside the body mark the no-battery form.
    if (noBattery) {
        g.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
        g.drawLine(QPointF(8.5, 8.0), QPointF(15.5, 14.0));
        g.drawLine(QPointF(15.5, 8.0), QPointF(8.5, 14.0));
    }
    return image;
}

static QImage caution()
{
    // Fixed at 16 pixels, and only a 1x form is written.
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(8.0, 1.0);
    triangle.lineTo(15.0, 14.5);
    triangle.lineTo(1.0, 14.5);
    triangle.closeSubpath();
    g.setPen(QPen(QColor(150, 100, 0), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.setBrush(QColor(250, 196, 30));
    g.drawPath(triangle);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(40, 30, 0));
    g.drawRoundedRect(QRectF(7.1, 5.0, 1.8, 5.5), 0.8, 0.8);
    g.drawEllipse(QRectF(7.0, 11.2, 2.0, 2.0));
    return image;
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tray_icons <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    const QColor dark(30, 30, 30, 230);
    const QColor light(245, 245, 245, 240);
    bool ok = outline(dark, false).save(folder + "MenuBar.png");
    // save comes before && ok, so an earlier failure doesn't short-circuit past the later files.
    ok = outline(light, false).save(folder + "MenuBarHi.png") && ok;
    ok = outline(dark, true).save(folder + "MenuBarNoBatt.png") && ok;
    ok = outline(light, true).save(folder + "MenuBarNoBattHi.png") && ok;
    ok = outline(dark, false, 2).save(folder + "MenuBar@2x.png") && ok;
    ok = outline(light, false, 2).save(folder + "MenuBarHi@2x.png") && ok;
    ok = outline(dark, true, 2).save(folder + "MenuBarNoBatt@2x.png") && ok;
    ok = outline(light, true, 2).save(folder + "MenuBarNoBattHi@2x.png") && ok;
    ok = caution().save(folder + "Caution.png") && ok;
    return ok ? 0 : 1;
}
