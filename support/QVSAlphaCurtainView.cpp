/*
 * Paints the two fade bands as vertical linear gradients from the palette's Base colour to that
 * same colour at zero alpha.
 */
#include "support/QVSAlphaCurtainView.h"

#include <QLinearGradient>
#include <QPainter>

QVSAlphaCurtainView::QVSAlphaCurtainView(QWidget *parent) : QWidget(parent)
{
    // Clicks and scrolls pass through to the credits view beneath the curtain.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void QVSAlphaCurtainView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor opaque = palette().color(QPalette::Base);
    // Only alpha differs between the stops, so the band fades within one hue instead of towards
    // transparent black.
    QColor clear = opaque;
    clear.setAlpha(0);
    const int w = width();
    const int h = height();

    QLinearGradient top(0, 0, 0, kBandHeight);
    top.setColorAt(0.0, opaque);
    top.setColorAt(1.0, clear);
    painter.fillRect(QRect(0, 0, w, kBandHeight), top);

    // This gradient starts at the bottom edge and runs upwards, so stop 0 (opaque) lies at y = h;
    // for h = 100 the band covers y 90 to 100.
    QLinearGradient bottom(0, h, 0, h - kBandHeight);
    bottom.setColorAt(0.0, opaque);
    bottom.setColorAt(1.0, clear);
    painter.fillRect(QRect(0, h - kBandHeight, w, kBandHeight), bottom);
}
