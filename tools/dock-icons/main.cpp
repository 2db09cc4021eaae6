/*
 * Draws the dock battery icons as 256-pixel PNGs into the folder named by the first argument. The
 * loop makes nine charge levels, each in a plain and a charging form. The plain fill takes its
 * color from levelColor, while the charging fill is blue with a bolt painted over it. Two more
 * icons follow: an empty gray battery crossed by a red line, and a full green battery with a plug.
 * Each icon starts with drawBattery, so every overlay paints on top of the body.
 */
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QLinearGradient>

// Side of every square image, in pixels.
static const int S = 256;

static QPainterPath bodyPath() {
    QPainterPath p;
    // The shadow in drawBattery is this same rectangle moved 3 right and 5 down.
    p.addRoundedRect(QRectF(28, 72, 184, 112), 18, 18);
    return p;
}

static void drawBattery(QPainter &g, double level, QColor fill) {
    g.setRenderHint(QPainter::Antialiasing);
    // shadow
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0, 0, 0, 50));
    g.drawRoundedRect(QRectF(31, 77, 184, 112), 18, 18);
    // body
    QLinearGradient bg(0, 72, 0, 184);
    bg.setColorAt(0, QColor(250, 250, 252));
    bg.setColorAt(1, QColor(214, 218, 224));
    g.setBrush(bg);
    g.setPen(QPen(QColor(70, 74, 82), 8));
    g.drawPath(bodyPath());
    // terminal
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(70, 74, 82));
    g.drawRoundedRect(QRectF(214, 106, 18, 44), 6, 6);
    // fill
    if (level > 0) {
        // The fill width is 156 pixels times level, so 0.5 gives 78. The fill starts 14 pixels
        // inside the body on both axes.
        QRectF inner(42, 86, 156 * level, 84);
        QLinearGradient fg(0, 86, 0, 170);
        fg.setColorAt(0, fill.lighter(135));
        fg.setColorAt(1, fill);
        g.setBrush(fg);
        g.drawRoundedRect(inner, 8, 8);
    }
}

static void drawBolt(QPainter &g) {
    QPainterPath b;
    b.moveTo(132, 58); b.lineTo(92, 136); b.lineTo(124, 136); b.lineTo(112, 200);
    b.lineTo(160, 114); b.lineTo(128, 114); b.closeSubpath();
    g.setPen(QPen(QColor(40, 40, 40), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.setBrush(QColor(255, 214, 10));
    g.drawPath(b);
}

static void drawPlug(QPainter &g) {
    g.setPen(QPen(QColor(40, 40, 40), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.setBrush(QColor(250, 250, 250));
    g.drawRoundedRect(QRectF(96, 104, 64, 50), 10, 10);
    g.setBrush(QColor(40, 40, 40));
    g.drawRect(QRectF(108, 84, 8, 20));
    g.drawRect(QRectF(140, 84, 8, 20));
    g.setBrush(Qt::NoBrush);
    QPainterPath cable; cable.moveTo(128, 154); cable.cubicTo(128, 190, 70, 170, 60, 214);
    g.drawPath(cable);
}

// Index 1 and below get the first color, index 2 the second, and 3 to 8 the third.
static QColor levelColor(int i) {
    if (i <= 1) return QColor(222, 52, 44);
    if (i <= 2) return QColor(240, 160, 20);
    return QColor(52, 178, 74);
}

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QString out = argv[1];
    for (int i = 0; i <= 8; ++i) {
        for (int charge = 0; charge < 2; ++charge) {
            QImage img(S, S, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter g(&img);
            // Index 0 still draws a 0.04 sliver, about 6 pixels wide, so the empty icon shows some
            // fill. Other indices give i/8, from 0.125 to 1.
            double level = i == 0 ? 0.04 : i / 8.0;
            drawBattery(g, level, charge ? QColor(38, 140, 230) : levelColor(i));
            if (charge) drawBolt(g);
            g.end();
            // This produces Bat0 to Bat8 and Charge0 to Charge8, eighteen files in all.
            img.save(out + (charge ? "/Charge" : "/Bat") + QString::number(i) + ".png");
        }
    }
    {
        QImage img(S, S, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter g(&img);
        drawBattery(g, 0, Qt::gray);
        g.setPen(QPen(QColor(210, 40, 40), 16, Qt::SolidLine, Qt::RoundCap));
        // The red stroke runs from the lower left to the upper right across the whole battery.
        g.drawLine(QPointF(60, 210), QPointF(196, 46));
        g.end();
        img.save(out + "/NoBat.png");
    }
    {
        QImage img(S, S, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter g(&img);
        drawBattery(g, 1.0, QColor(52, 178, 74));
        drawPlug(g);
        g.end();
        img.save(out + "/Plugged.png");
    }
    return 0;
}
