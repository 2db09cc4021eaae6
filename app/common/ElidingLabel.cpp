/*
 * Caps the label's size hints in average character widths. When the text is wider than the
 * contents area less the margins, the label paints it elided itself and offers the whole text as a
 * tool tip. isElided() is the one test that paintEvent() and effectiveToolTip() share, so drawing
 * and tool tip change together when the width changes.
 */
#include "app/common/ElidingLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QToolTip>

ElidingLabel::ElidingLabel(QWidget *parent) : QLabel(parent)
{
    // Plain text keeps markup in a hardware name from being rendered, so the measured width
    // matches what is drawn.
    setTextFormat(Qt::PlainText);
}

int ElidingLabel::maximumHintWidth() const
{
    return fontMetrics().averageCharWidth() * kMaximumHintCharacters;
}

QSize ElidingLabel::sizeHint() const
{
    QSize hint = QLabel::sizeHint();
    // With an average character width of 7 pixels, the hint stops at 48 × 7 = 336 pixels however
    // long the text is.
    hint.setWidth(qMin(hint.width(), maximumHintWidth()));
    return hint;
}

QSize ElidingLabel::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    // Ordinary texts whole; the rest of a longer one is elided.
    hint.setWidth(qMin(hint.width(), fontMetrics().averageCharWidth() * kWholeTextCharacters));
    return hint;
}

bool ElidingLabel::isElided() const
{
    // The margin is taken off both sides, as QLabel itself does, so the test uses the width the
    // text really gets.
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    return fontMetrics().horizontalAdvance(text()) > area.width();
}

QString ElidingLabel::effectiveToolTip() const
{
    if (!toolTip().isEmpty())
        return toolTip();
    if (!isElided())
        return QString();
    // Tool tips take markup; the whole text is shown as it is, wrapped by the tool tip.
    return QStringLiteral("<p>") + text().toHtmlEscaped() + QStringLiteral("</p>");
}

bool ElidingLabel::event(QEvent *event)
{
    // Only a label without a tool tip of its own is handled here; a set tool tip is left to
    // QLabel. Returning true keeps QLabel from showing anything else.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = effectiveToolTip();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QLabel::event(event);
}

void ElidingLabel::paintEvent(QPaintEvent *event)
{
    // A pixmap label, or text that fits, is drawn by QLabel unchanged.
    if (!isElided() || !pixmap().isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    QStyleOption option;
    option.initFrom(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // The text is cut at the right to the contents width and drawn on one line in the label's own
    // alignment and colour role.
    const QString elided = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()) | Qt::TextSingleLine, option.palette, isEnabled(),
                          elided, foregroundRole());
}
