#pragma once
// A view that fills itself with one colour.

#include <QColor>
#include <QWidget>

class QVSSimpleColorView : public QWidget
{
    Q_OBJECT
public:
    explicit QVSSimpleColorView(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
