#include "platform/Alerts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

namespace {

class MessageBoxAlerts : public Alerts
{
public:
    int runModal(const AlertSpec &alert) override
    {
        std::unique_ptr<QMessageBox> box(createMessageBox(alert, nullptr));
        box->setWindowModality(Qt::ApplicationModal);
        box->exec();
        return answerForButton(*box, box->clickedButton());
    }

    void beginSheet(const AlertSpec &alert, QWidget *parent, std::function<void(int)> completion) override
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
};

std::unique_ptr<Alerts> &sharedAlerts()
{
    static auto *alerts = new std::unique_ptr<Alerts>;   // never destroyed
    return *alerts;
}

QMessageBox::Icon iconFor(AlertStyle style)
{
    switch (style) {
    case AlertStyle::Informational: return QMessageBox::Information;
    case AlertStyle::Critical: return QMessageBox::Critical;
    case AlertStyle::Warning: break;
    }
    return QMessageBox::Warning;
}

} // namespace

Alerts &Alerts::shared()
{
    std::unique_ptr<Alerts> &alerts = sharedAlerts();
    if (!alerts)
        alerts = messageBoxes();
    return *alerts;
}

void Alerts::setShared(std::unique_ptr<Alerts> alerts)
{
    sharedAlerts() = std::move(alerts);
}

std::unique_ptr<Alerts> Alerts::messageBoxes()
{
    return std::make_unique<MessageBoxAlerts>();
}

QMessageBox *Alerts::createMessageBox(const AlertSpec &alert, QWidget *parent)
{
    auto *box = new QMessageBox(parent);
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
    return box;
}

int Alerts::answerForButton(const QMessageBox &box, const QAbstractButton *clicked)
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

void Alerts::beep()
{
    QApplication::beep();
}

int RecordingAlerts::runModal(const AlertSpec &alert)
{
    m_shown.append({alert, false, nullptr});
    return m_answers.isEmpty() ? kFirstButtonAnswer : m_answers.takeFirst();
}

void RecordingAlerts::beginSheet(const AlertSpec &alert, QWidget *parent, std::function<void(int)> completion)
{
    m_shown.append({alert, true, parent});
    m_pending.append({parent, parent != nullptr, std::move(completion)});
}

bool RecordingAlerts::answerSheet(int answer)
{
    if (m_pending.isEmpty())
        return false;
    Pending pending = m_pending.takeFirst();
    if (pending.hadParent && !pending.parent)
        return true;   // the parent went away: the sheet went with it
    if (pending.completion)
        pending.completion(answer);
    return true;
}

} // namespace platform
