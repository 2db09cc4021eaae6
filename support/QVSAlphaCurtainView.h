#pragma once
// Two fade bands, kBandHeight high, across the whole width: at the top (opaque at the top edge,
// fading downwards) and at the bottom (opaque at the bottom edge, fading upwards), in the text
// background colour (the palette's Base). Laid over scrolling text, it lets the text appear and
// vanish softly. It takes no mouse events.

#include <QWidget>

class QVSAlphaCurtainView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBandHeight = 10;

    explicit QVSAlphaCurtainView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
