/*
 * Stores one colour and paints it over each exposed region; setColor schedules a repaint only when
 * the colour changes.
 */
#include "support/QVSSimpleColorView.h"

#include <QPaintEvent>
#include <QPainter>

QVSSimpleColorView::QVSSimpleColorView(QWidget *parent) : QWidget(parent) {}

void QVSSimpleColorView::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void QVSSimpleColorView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), m_color);
}
