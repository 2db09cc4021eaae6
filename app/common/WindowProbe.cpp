/*
 * Runs the test probe. The constructor opens standard input and a socket notifier calls
 * readCommands whenever input waits; it reads one line and hands its trimmed text to perform.
 * perform splits the line at its first space into a command and a UTF-8 argument and answers each
 * with one reply line on standard output. Commands that act on the interface (trigger, close,
 * press) reply first and act on a later event-loop turn. visibleWindows and cutTexts are static
 * and build the JSON of the windows, with isScrolled and isInsideAncestors deciding which widgets
 * count as cut.
 */
#include "app/common/WindowProbe.h"

#include "app/common/ElidingLabel.h"
#include "app/common/WindowRestoration.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Whether the widget lies in a scrolled view, where clipping is the view's purpose.
bool isScrolled(const QWidget *widget, const QWidget *window)
{
    // Walks from the widget's parent up to the window, the window itself excluded; any scroll area
    // on the way means clipping is expected.
    for (const QWidget *w = widget->parentWidget(); w && w != window; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(w))
            return true;
    }
    return false;
}

// Whether the widget's whole rectangle is inside each of its ancestors up to the window.
bool isInsideAncestors(const QWidget *widget, const QWidget *window)
{
    // Each ancestor, the window included, must hold the widget's rectangle mapped into its own
    // coordinates; a 100x20 label at 90,0 in a 150-wide parent ends at 189 and is not inside.
    for (const QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (!w->rect().contains(QRect(widget->mapTo(w, QPoint(0, 0)), widget->size())))
            return false;
        if (w == window)
            break;
    }
    return true;
}

QJsonObject rectObject(const QRect &r)
{
    // Every geometry in the replies takes this shape, with the keys x, y, w and h.
    return {{QStringLiteral("x"), r.x()}, {QStringLiteral("y"), r.y()}, {QStringLiteral("w"), r.width()},
            {QStringLiteral("h"), r.height()}};
}

} // namespace

bool WindowProbe::installIfRequested(QObject *parent)
{
    // Only the exact value 1 turns the probe on; any other value, or none, leaves the program
    // without it.
    if (qEnvironmentVariable("AMPERVALE_WINDOW_PROBE") != QLatin1String("1"))
        return false;
    // The probe belongs to parent through the Qt object tree; the caller gets only whether it was
    // made.
    new WindowProbe(parent);
    return true;
}

WindowProbe::WindowProbe(QObject *parent) : QObject(parent)
{
    constexpr int standardInput = 0;
    // Unbuffered: QFile reads no lines ahead into its own buffer, where they would wait without
    // the notifier firing for them.
    m_input.open(standardInput, QIODevice::ReadOnly | QIODevice::Unbuffered);
    m_notifier = new QSocketNotifier(standardInput, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WindowProbe::readCommands);
    // The test's first line is "probe: ready"; before it, commands may find no reader.
    reply("ready");
}

void WindowProbe::reply(const QByteArray &text)
{
    // Each reply is one line with its prefix, flushed at once, so a test reading a pipe gets it
    // when it is made and can tell it from other output.
    const QByteArray line = "probe: " + text + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void WindowProbe::readCommands()
{
    // A line at a time (the test writes whole lines); the notifier comes again while more wait.
    const QByteArray line = m_input.readLine();
    // A blank line still reads as "\n", so only the end of input gives an empty array; the
    // notifier is disabled so that it stops firing on the closed input.
    if (line.isEmpty()) {
        // The test went away: the probe ends, the program goes on.
        m_notifier->setEnabled(false);
        return;
    }
    // Trimming removes "\r\n" endings and surrounding spaces; a blank line gets no reply.
    const QByteArray command = line.trimmed();
    if (!command.isEmpty())
        perform(command);
}

void WindowProbe::perform(const QByteArray &line)
{
    // Split at the first space only: "grab /tmp/a b.png" gives the command "grab" and the whole
    // rest, spaces included, as its argument.
    const qsizetype space = line.indexOf(' ');
    const QByteArray command = space < 0 ? line : line.left(space);
    const QString argument = space < 0 ? QString() : QString::fromUtf8(line.mid(space + 1));
    if (command == "windows") {
        // Compact JSON has no line breaks, so the whole reply stays one line.
        reply("windows " + QJsonDocument(visibleWindows()).toJson(QJsonDocument::Compact));
    } else if (command == "kinds") {
        QJsonArray kinds;
        // participants() comes sorted by identifier, so the list has the same order at every call.
        for (const auto &[identifier, className] : WindowRestoration::shared().participants())
            kinds.append(QJsonObject{{QStringLiteral("identifier"), identifier}, {QStringLiteral("class"), className}});
        reply("kinds " + QJsonDocument(kinds).toJson(QJsonDocument::Compact));
    } else if (command == "trigger") {
        QAction *found = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            // Every top-level window is searched for actions of that object name, so one name may
            // give several candidates.
            for (QAction *action : top->findChildren<QAction *>(argument)) {
                // As when the user opens the menu: its commands are validated.
                for (QObject *object : action->associatedObjects()) {
                    if (auto *menu = qobject_cast<QMenu *>(object))
                        emit menu->aboutToShow();
                }
                // Enabled state is read after the menus' aboutToShow ran; a later candidate
                // replaces the kept one only when it is enabled and the kept one is not, so among
                // equals the first found stays.
                if (!found || (action->isEnabled() && !found->isEnabled()))
                    found = action;
            }
        }
        if (!found) {
            reply("error no command " + argument.toUtf8());
        } else if (!found->isEnabled()) {
            reply("error disabled " + argument.toUtf8());
        } else {
            reply("triggered " + argument.toUtf8());
            // After the reply: a command may run a modal loop of its own.
            QTimer::singleShot(0, found, &QAction::trigger);
        }
    } else if (command == "close") {
        QWidget *window = QApplication::activeModalWidget();
        if (!window)
            window = QApplication::activeWindow();
        if (!window) {
            reply("error no window");
            return;
        }
        // The title is read now, since the close itself comes a turn later.
        reply("closed " + window->windowTitle().toUtf8());
        QTimer::singleShot(0, window, &QWidget::close);
    } else if (command == "tab") {
        QWidget *window = QApplication::activeWindow();
        // Only the first QTabWidget found below the active window is used.
        auto *tabs = window ? window->findChild<QTabWidget *>() : nullptr;
        bool ok = false;
        // A non-numeric argument fails toInt and is answered like an index out of range: with
        // three tabs, "tab 3" replies "error no tab 3".
        const int index = argument.toInt(&ok);
        if (!tabs) {
            reply("error no tabs");
        } else if (!ok || index < 0 || index >= tabs->count()) {
            reply("error no tab " + argument.toUtf8());
        } else {
            tabs->setCurrentIndex(index);
            // For example "tab 1 of 3".
            reply(QStringLiteral("tab %1 of %2").arg(index).arg(tabs->count()).toUtf8());
        }
    } else if (command == "alerts") {
        // The alerts on the screen, each as its message and its informative text; and, when the
        // informative text is shown in a text view, that view's text (what the user selects and
        // copies), where its visible part lies on the screen and the width of its widest line.
        QJsonArray alerts;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            // Only visible QMessageBox top-level windows count as alerts.
            auto *box = qobject_cast<QMessageBox *>(top);
            if (!box || !box->isVisible())
                continue;
            QJsonObject alert{{QStringLiteral("text"), box->text()},
                              {QStringLiteral("informativeText"), box->informativeText()},
                              {QStringLiteral("frame"), rectObject(box->frameGeometry())}};
            // Several visible text views in one box write the same keys; the last one's values
            // remain.
            for (const QTextEdit *view : box->findChildren<QTextEdit *>()) {
                if (!view->isVisible())
                    continue;
                const QWidget *area = view->viewport();
                qreal widest = 0;
                // The widest line is the largest natural width over every laid-out line of every
                // block, rounded up: 311.2 reports 312.
                for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
                    // A block not laid out yet has no layout and adds nothing to the widest line.
                    const QTextLayout *layout = block.layout();
                    for (int i = 0; layout && i < layout->lineCount(); ++i)
                        widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
                }
                alert.insert(QStringLiteral("viewText"), view->toPlainText());
                // The viewport's rectangle in global screen coordinates, the part of the view that
                // shows text.
                alert.insert(QStringLiteral("viewArea"), rectObject(QRect(area->mapToGlobal(QPoint(0, 0)), area->size())));
                alert.insert(QStringLiteral("widestLine"), int(std::ceil(widest)));
            }
            alerts.append(alert);
        }
        reply("alerts " + QJsonDocument(alerts).toJson(QJsonDocument::Compact));
    } else if (command == "press") {
        // Clicks the button of that text in an alert on the screen.
        QAbstractButton *found = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(top);
            if (!box || !box->isVisible())
                continue;
            for (QAbstractButton *button : box->buttons()) {
                // Buttons match by exact text; when several alerts have such a button, the last
                // one found is clicked.
                if (button->text() == argument)
                    found = button;
            }
        }
        if (!found) {
            reply("error no button " + argument.toUtf8());
            return;
        }
        reply("pressed " + argument.toUtf8());
        // As with trigger, the reply comes first, and the click runs on a later turn of the event
        // loop.
        QTimer::singleShot(0, found, &QAbstractButton::click);
    } else if (command == "grab") {
        // grabWindow(0) takes the whole primary screen; no screen, or a failed PNG save, gives the
        // error reply.
        QScreen *screen = QGuiApplication::primaryScreen();
        if (screen && screen->grabWindow(0).save(argument, "PNG"))
            reply("grabbed " + argument.toUtf8());
        else
            reply("error cannot grab to " + argument.toUtf8());
    } else {
        // The reply names the command only, not its argument.
        reply("error unknown command " + command);
    }
}

QStringList WindowProbe::cutTexts(const QWidget *window)
{
    QStringList cut;
    for (const QWidget *widget : window->findChildren<QWidget *>()) {
        // Hidden widgets, widgets of another top-level window and widgets inside scroll areas are
        // never reported.
        if (!widget->isVisible() || widget->window() != window || isScrolled(widget, window))
            continue;
        QString text;
        bool fits = true;
        if (const auto *eliding = qobject_cast<const ElidingLabel *>(widget)) {
            text = eliding->text();
            // An ElidingLabel fits when it has not elided its text and is at least one font line
            // tall.
            fits = !eliding->isElided() && eliding->height() >= eliding->fontMetrics().height();
        } else if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            text = label->text();
            if (text.isEmpty())
                continue;
            if (label->wordWrap())
                fits = label->heightForWidth(label->width()) <= label->height();
            else
                fits = label->minimumSizeHint().width() <= label->width()
                       && label->minimumSizeHint().height() <= label->height();
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
            text = button->text();
            if (text.isEmpty())
                continue;
            fits = button->minimumSizeHint().width() <= button->width()
                   && button->minimumSizeHint().height() <= button->height();
        } else {
            continue;
        }
        // A widget that fits is still cut when an ancestor clips it. Each entry is the text's
        // first 60 characters with the widget's size, as "Save (40x12)".
        if (!fits || !isInsideAncestors(widget, window))
            cut.append(QStringLiteral("%1 (%2x%3)").arg(text.left(60)).arg(widget->width()).arg(widget->height()));
    }
    return cut;
}

QJsonArray WindowProbe::visibleWindows()
{
    QJsonArray windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Popups, tool tips and the desktop widget are not windows for this list.
        if (!window->isVisible() || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip
            || window->windowType() == Qt::Desktop)
            continue;
        QJsonObject entry;
        entry.insert(QStringLiteral("title"), window->windowTitle());
        entry.insert(QStringLiteral("name"), window->objectName());
        entry.insert(QStringLiteral("class"), QString::fromLatin1(window->metaObject()->className()));
        // The native id goes as a decimal string, which keeps every one of its 64 bits where a
        // JSON number, a double, would not.
        entry.insert(QStringLiteral("wid"), QString::number(quint64(window->winId())));
        entry.insert(QStringLiteral("geometry"), rectObject(window->geometry()));
        entry.insert(QStringLiteral("frame"), rectObject(window->frameGeometry()));
        static const char *const modalities[] = {"none", "window", "application"};
        // Qt's modalities are 0, 1 and 2 for none, window and application; the remainder keeps the
        // index inside the three names.
        entry.insert(QStringLiteral("modality"), QLatin1String(modalities[int(window->windowModality()) % 3]));
        entry.insert(QStringLiteral("onTop"), window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // An empty string when the window takes no part in restoration.
        entry.insert(QStringLiteral("restoration"), WindowRestoration::shared().identifierOfWindow(window));
        entry.insert(QStringLiteral("cut"), QJsonArray::fromStringList(cutTexts(window)));
        // Only a visible menu bar of this window itself counts, in global coordinates; of several,
        // the last found is kept.
        for (const QMenuBar *bar : window->findChildren<QMenuBar *>()) {
            if (bar->isVisible() && bar->window() == window)
                entry.insert(QStringLiteral("menuBar"), rectObject(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
        }
        windows.append(entry);
    }
    return windows;
}
