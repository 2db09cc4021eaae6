#pragma once
// A one-line label for text of any length (hardware names, serial numbers, values read from a
// dump): its size hints stop at a sane width, so a window never grows to the length of a broken
// driver's text, and a text that does not fit its width is drawn elided at the end ("..."), the
// whole text shown as the tool tip. Text that fits is drawn by QLabel as usual. The text is shown
// as plain text; the tool tip escapes it.

#include <QLabel>

class ElidingLabel : public QLabel
{
    Q_OBJECT
public:
    // The widest the size hint asks for, in average character widths of the label's font.
    static constexpr int kMaximumHintCharacters = 48;
    // The widest the minimum size asks for: a text up to about this many characters (an ordinary
    // value, a serial number) is always shown whole; only a longer one may be elided.
    static constexpr int kWholeTextCharacters = 32;

    explicit ElidingLabel(QWidget *parent = nullptr);

    // Whether the text is wider than the label and drawn elided.
    bool isElided() const;
    // The tool tip shown: the label's own tool tip when it has one, else the whole text while it
    // is elided (escaped, so that it reads as plain text), else none.
    QString effectiveToolTip() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int maximumHintWidth() const;
};
