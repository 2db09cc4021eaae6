#pragma once
// One horizontal bar divided into coloured segments: the battery's true capacity from 0 to 100 %
// (titled above the bar), with the levels the system presents as 0 % and 100 % (and, with optimized
// charging, 80 %) marked and labelled under it.
//
// Levels are fractions of the bar, strictly increasing within 0..1; colour i fills the segment that
// ends at level i, the top colour the rest of the bar. The graph expects `capacity` levels and draws
// no bar while it holds fewer (a refused level leaves it so), while its capacity is 0, or without a
// top colour. Its geometry is the pure function geometry(); the widget only paints it.

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

class ChargeStrategyBarGraph : public QWidget
{
    Q_OBJECT
public:
    // Where everything goes, in widget coordinates (y pointing down). Text positions are the
    // bottom-left corners of the texts' boxes.
    struct Geometry
    {
        bool drawsBar = false;
        QRectF bar;                       // the bar's outline (a rounded rectangle)
        double cornerRadius = 0.0;        // on both axes
        QList<QRectF> segments;           // one per level, then the top segment
        QList<QLineF> boundaryLines;      // one per level, from the bottom edge up into the bar
        QList<QPointF> labelPositions;    // one per level, under the bar
        QLineF leftEdgeLine, rightEdgeLine;   // the bar's ends, from the bar's bottom to the top edge
        QPointF zeroTitlePosition, fullTitlePosition;   // above the bar's two ends
    };

    // The geometry for a widget of size, with textSize the size of the text "100%". Levels are
    // taken at single precision. A size too small for the texts gives a zero or negative bar.
    static Geometry geometry(const QSizeF &size, const QSizeF &textSize, quint64 capacity,
                             const QList<double> &levels, bool hasTopColor);

    explicit ChargeStrategyBarGraph(QWidget *parent = nullptr);

    quint64 capacity() const { return m_capacity; }
    // Sets the number of levels expected and discards every level, colour and label held.
    void setCapacity(quint64 capacity);
    // Appends a level with its colour and label when the colour is valid, the label not null,
    // 0 <= level <= 1, fewer than capacity levels are held, and level is above the last one; else
    // ignores it.
    void addLevel(double level, const QColor &color, const QString &label);

    const QList<double> &levels() const { return m_levels; }
    const QList<QColor> &colors() const { return m_colors; }
    const QList<QString> &labels() const { return m_labels; }
    QColor topColor() const { return m_topColor; }
    void setTopColor(const QColor &color);

    // The font of all bar graphs: the application's font at a small control size.
    static QFont textFont();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    quint64 m_capacity = 0;
    QList<double> m_levels;
    QList<QColor> m_colors;
    QList<QString> m_labels;
    QColor m_topColor;
};
