#include "platform/linux/desktop/LiveAlerts.h"

#include <QApplication>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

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
