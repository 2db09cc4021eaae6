#include "platform/linux/desktop/LiveAlerts.h"

#include <QApplication>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

QMessageBox::Icon iconFor(AlertStyle style)
{
    switch (style) {
    case AlertStyle::Informational: return QMessageBox::Information;
    case AlertStyle::Critical: return QMessageBox::Critical;
    case AlertStyle::Warning: break;
    }
    return QMessageBox::Warning;
}

// The margins of the window manager's frame; before the window has one, a frame of a common size.
QMargins frameMargins(const QWidget &box)
{
    const QRect frame = box.frameGeometry();
    const QRect inner = box.geometry();
    if (frame != inner)
        return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                        frame.bottom() - inner.bottom());
    return QMargins(8, 32, 8, 8);
}

// A message box whose informative text wraps anywhere when a word (a path) is longer than a line,
// stays selectable and copyable whole (the wraps add no characters), and that stays on its screen:
// as wide as the text needs up to the screen's width, and with the text scrolled when it is taller
// than the screen.
class AlertBox : public QMessageBox
{
public:
    explicit AlertBox(QWidget *parent) : QMessageBox(parent) {}

    // Shows the informative text in a text view of its own, in the place of the box's label (which
    // keeps the text, hidden, for the box's own copy of all its texts).
    void takeInformativeText()
    {
        auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        auto *grid = qobject_cast<QGridLayout *>(layout());
        if (!label || !grid || informativeText().isEmpty())
            return;
        const int index = grid->indexOf(label);
        if (index < 0)
            return;
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        m_text = new QTextEdit(this);
        m_text->setObjectName(QStringLiteral("ampervale_alert_informative_text"));
        m_text->setPlainText(informativeText());
        m_text->setReadOnly(true);
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_text->setFocusPolicy(Qt::ClickFocus);
        m_text->setLineWrapMode(QTextEdit::WidgetWidth);
        m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_text->setFrameShape(QFrame::NoFrame);
        m_text->setContentsMargins(label->contentsMargins());
        m_text->document()->setDocumentMargin(0);
        m_text->viewport()->setAutoFillBackground(false);
        m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        label->hide();
        grid->addWidget(m_text, row, column, rows, columns);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        fitToScreen();
    }

    void changeEvent(QEvent *event) override
    {
        QMessageBox::changeEvent(event);
        if (isVisible() && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
            fitToScreen();
    }

    bool event(QEvent *event) override
    {
        const bool handled = QMessageBox::event(event);
        // The message box sizes itself again at each layout request; then this fits it again.
        if (event->type() == QEvent::LayoutRequest && isVisible())
            fitToScreen();
        // Once the window manager has framed the box, the frame is kept inside the screen.
        if (event->type() == QEvent::Move && isVisible())
            keepFrameOnScreen();
        return handled;
    }

private:
    QRect available() const
    {
        const QScreen *shown = screen();
        if (const QWidget *parent = parentWidget(); parent && parent->screen())
            shown = parent->screen();
        return shown ? shown->availableGeometry() : QRect(0, 0, width(), height());
    }

    void fitToScreen()
    {
        if (!m_text)
            return;
        const QMargins frame = frameMargins(*this);
        const QRect area = available();
        const int maxWidth = std::max(1, area.width() - frame.left() - frame.right());
        const int maxHeight = std::max(1, area.height() - frame.top() - frame.bottom());

        // As a message box is: as wide as the text wants up to half the screen (at most 500 pixels),
        // wrapped at spaces; wider, up to the screen's width, when a word (a path) is longer.
        const QFontMetrics metrics = m_text->fontMetrics();
        int widestLine = 0;
        int widestWord = 0;
        for (const QString &line : m_text->toPlainText().split(QLatin1Char('\n'))) {
            widestLine = std::max(widestLine, metrics.horizontalAdvance(line));
            for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                widestWord = std::max(widestWord, metrics.horizontalAdvance(word));
        }
        const int besideText = std::max(0, width() - m_text->width()) + 2;
        const int softLimit = std::min(area.width() / 2, 500);
        int boxWidth = std::max({width(), std::min(softLimit, widestLine + besideText), widestWord + besideText});
        boxWidth = std::min(boxWidth, maxWidth);
        setFixedWidth(boxWidth);
        layout()->activate();
        // The text's height at that width; scrolled when the box would be taller than the screen.
        const int margins = m_text->contentsMargins().top() + m_text->contentsMargins().bottom();
        QTextDocument *document = m_text->document();
        document->setTextWidth(m_text->viewport()->width());
        const int textHeight = int(std::ceil(document->size().height())) + margins;
        m_text->setFixedHeight(textHeight);
        layout()->activate();
        int boxHeight = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(boxWidth)
                                                      : layout()->totalMinimumSize().height();
        if (boxHeight > maxHeight) {
            const int lines = 3 * m_text->fontMetrics().lineSpacing() + margins;
            m_text->setFixedHeight(std::max(lines, textHeight - (boxHeight - maxHeight)));
            layout()->activate();
            boxHeight = std::min(maxHeight, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(boxWidth)
                                                                          : layout()->totalMinimumSize().height());
        }
        setFixedSize(boxWidth, boxHeight);
        // The changes above asked for a layout again; it is done.
        QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
        keepFrameOnScreen();
    }

    // Moves the box the least so that its frame lies inside the available area.
    void keepFrameOnScreen()
    {
        const QMargins margins = frameMargins(*this);
        const QRect area = available();
        const QRect frame = geometry().marginsAdded(margins);
        QPoint topLeft = frame.topLeft();
        topLeft.setX(std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - frame.width())));
        topLeft.setY(std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - frame.height())));
        if (topLeft != frame.topLeft())
            move(topLeft);
    }

    QTextEdit *m_text = nullptr;
};

} // namespace

std::unique_ptr<Alerts> createLiveAlerts()
{
    return std::make_unique<LiveAlerts>();
}

int LiveAlerts::runModal(const AlertSpec &alert)
{
    std::unique_ptr<QMessageBox> box(createMessageBox(alert, nullptr));
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    return answerForButton(*box, box->clickedButton());
}

void LiveAlerts::beginSheet(const AlertSpec &alert, QWidget *parent, std::function<void(int)> completion)
{
    QMessageBox *box = createMessageBox(alert, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(box, &QDialog::finished, box, [box, completion = std::move(completion)](int) {
        if (completion)
            completion(answerForButton(*box, box->clickedButton()));
    });
    box->open();
}

QMessageBox *LiveAlerts::createMessageBox(const AlertSpec &alert, QWidget *parent)
{
    auto *box = new AlertBox(parent);
    box->setIcon(iconFor(alert.style));
    box->setWindowTitle(alert.title.isEmpty() ? QCoreApplication::applicationName() : alert.title);
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    // The informative label does not follow the box's text format; make it plain as well.
    for (QLabel *label : box->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);

    const QStringList titles = alert.buttons.isEmpty()
        ? QStringList{QCoreApplication::translate("QPlatformTheme", "OK")}
        : alert.buttons;
    QList<QPushButton *> buttons;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const QMessageBox::ButtonRole role = i == 0 ? QMessageBox::AcceptRole
            : i == alert.escapeButton ? QMessageBox::RejectRole
                                      : QMessageBox::ActionRole;
        QPushButton *button = box->addButton(titles.at(i), role);
        button->setProperty("ampervaleAnswer", int(kFirstButtonAnswer + i));
        buttons.append(button);
    }
    box->setDefaultButton(buttons.first());
    if (alert.escapeButton >= 0 && alert.escapeButton < buttons.size())
        box->setEscapeButton(buttons.at(alert.escapeButton));
    else if (alert.buttons.size() <= 1)
        box->setEscapeButton(buttons.first());
    box->takeInformativeText();
    return box;
}

int LiveAlerts::answerForButton(const QMessageBox &box, const QAbstractButton *clicked)
{
    if (!clicked)
        clicked = box.escapeButton();
    if (clicked) {
        const QVariant answer = clicked->property("ampervaleAnswer");
        if (answer.isValid())
            return answer.toInt();
    }
    const int count = int(box.buttons().size());
    return kFirstButtonAnswer + (count > 0 ? count - 1 : 0);
}

void LiveAlerts::beep()
{
    QApplication::beep();
}

} // namespace platform
