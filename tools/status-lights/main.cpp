/*
 * Writes the four status-light PNGs into the folder given as the only argument. Each is a 32-pixel
 * bead saved under its resource name with an @2x suffix. light draws in units of size/16, so the
 * same drawing fits any size. main supplies a body and a rim color per light, and stops with exit
 * code 1 at the first file it can't write, or 2 on a wrong argument count.
 */
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>

#include <cstdio>

// A lit glass bead: a darker rim, a body lit from the upper left, a soft highlight on top.
static QImage light(const QColor &body, const QColor &rim, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    // One unit is a sixteenth of the size, 2 pixels at 32. The bead is 13 units wide with a
    // 1.5-unit margin on each side.
    const double s = size / 16.0;
    const QRectF bead(1.5 * s, 1.5 * s, 13.0 * s, 13.0 * s);
    // The center is moved 1.5 units left and 2 up. The 8-unit radius exceeds the bead's 6.5-unit
    // half width, so the darkest stop falls just past the rim.
    QRadialGradient fill(bead.center() + QPointF(-1.5 * s, -2.0 * s), 8.0 * s);
    fill.setColorAt(0.0, body.lighter(125));
    fill.setColorAt(0.7, body);
    fill.setColorAt(1.0, body.darker(115));
    g.setPen(QPen(rim, 1.0 * s));
    g.setBrush(fill);
    g.drawEllipse(bead);
    QLinearGradient shine(QPointF(0, 3.0 * s), QPointF(0, 8.0 * s));
    shine.setColorAt(0.0, QColor(255, 255, 255, 190));
    shine.setColorAt(1.0, QColor(255, 255, 255, 0));
    g.setPen(Qt::NoPen);
    g.setBrush(shine);
    g.drawEllipse(QRectF(4.0 * s, 2.8 * s, 8.0 * s, 5.0 * s));
    return image;
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: status_lights <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    struct Light
    {
        const char *name;
        QColor body;
        QColor rim;
    };
    const Light lights[] = {
        {"NSStatusAvailable", QColor(52, 199, 89), QColor(30, 130, 55)},
        {"NSStatusPartiallyAvailable", QColor(255, 196, 0), QColor(190, 140, 0)},
        {"NSStatusUnavailable", QColor(255, 59, 48), QColor(180, 35, 30)},
        {"NSStatusNone", QColor(222, 222, 222), QColor(160, 160, 160)},
    };
    for (const Light &l : lights) {
        // Only the @2x file is written, drawn at 32 pixels.
        const QString path = folder + QString::fromLatin1(l.name) + QStringLiteral("@2x.png");
        // The first failed save ends the program, so the lights after it are not written.
        if (!light(l.body, l.rim, 32).save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
