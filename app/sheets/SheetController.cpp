/*
 * Builds a sheet's dialog on the first window() call, connects its buttons to the controller's
 * slots by their "action" property, and shows it modal on a parent window. Every other method goes
 * through or checks m_window. m_window is a QPointer, so it becomes null when a parent destroys
 * the dialog, and the next window() then builds a new one.
 */
#include "app/sheets/SheetController.h"

#include "app/common/WindowFitting.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMetaMethod>

SheetController::~SheetController()
{
    delete m_window.data();
}

QDialog *SheetController::window()
{
    if (m_window)
        return m_window;
    // Order matters: the subclass fills the dialog first, so connectButtonActions finds its
    // buttons, and windowDidLoad sees a wired window before its texts are fitted.
    m_window = new QDialog;
    loadInterface(m_window);
    connectButtonActions(m_window);
    windowDidLoad();
    WindowFitting::keepTextsWhole(m_window);
    return m_window;
}

void SheetController::connectButtonActions(QDialog *window)
{
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        const QString action = button->property("action").toString();
        if (!action.endsWith(QLatin1Char(':')))
            continue;
        // An action "closeSheet:" becomes the normalized signature "closeSheet(QObject*)"; a
        // property without the trailing colon was already skipped.
        const QByteArray signature =
            QMetaObject::normalizedSignature((action.chopped(1) + QStringLiteral("(QObject*)")).toUtf8().constData());
        const int index = metaObject()->indexOfMethod(signature.constData());
        if (index < 0) {
            button->setEnabled(false);   // no such command here: never silently dead
            continue;
        }
        const QMetaMethod method = metaObject()->method(index);
        connect(button, &QAbstractButton::clicked, this,
                [this, method, button] { method.invoke(this, Q_ARG(QObject *, button)); });
    }
}

void SheetController::beginSheet(QWidget *parent)
{
    QDialog *sheet = window();
    if (sheet->parentWidget() != parent)
        sheet->setParent(parent, Qt::Dialog);   // hides it; shown again below
    sheet->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
}

bool SheetController::isSheetShown() const
{
    return m_window && m_window->isVisible();
}

void SheetController::closeSheet(QObject *sender)
{
    Q_UNUSED(sender);
    if (m_window)
        m_window->done(QDialog::Rejected);
}
