/*
 * Fills the power-adapter sheet's labels from a description map and builds the alert shown when no
 * description could be read. One static table pairs each description key with the object name of
 * the label that shows it. windowDidLoad blanks every label, showDescription sets each one from
 * its key or a localized placeholder, and fieldText reads a label back by key. Labels are found
 * through window() by object name, so every name in the table has to exist in the loaded form.
 */
#include "app/sheets/ACAdapterSheetController.h"

#include "platform/core/Bundle.h"
#include "platform/core/Formatter.h"

#include "ui_ACAdapterSheet.h"

#include <QDialog>
#include <QLabel>

namespace {

using platform::localized;

} // namespace

const QList<std::pair<QString, QString>> &ACAdapterSheetController::fieldsByKey()
{
    // Built once on the first call; its order is the order in which labels are filled and
    // searched.
    static const QList<std::pair<QString, QString>> fields = {
        {QStringLiteral("PresentationName"), QStringLiteral("presentationNameField")},
        {QStringLiteral("Revision"), QStringLiteral("revisionField")},
        {QStringLiteral("SerialNumber"), QStringLiteral("serialNumberField")},
        {QStringLiteral("Current"), QStringLiteral("currentField")},
        {QStringLiteral("Voltage"), QStringLiteral("voltageField")},
        {QStringLiteral("Power"), QStringLiteral("powerField")},
        {QStringLiteral("Family"), QStringLiteral("familyField")},
        {QStringLiteral("Error"), QStringLiteral("errorField")},
    };
    return fields;
}

void ACAdapterSheetController::loadInterface(QDialog *window)
{
    Ui::ACAdapterSheet ui;
    // Nothing is kept from the form; the fields are found later by object name.
    ui.setupUi(window);
}

void ACAdapterSheetController::windowDidLoad()
{
    // Every mapped label starts empty until a description is shown.
    for (const auto &[key, name] : fieldsByKey())
        window()->findChild<QLabel *>(name)->setText(QString());
}

void ACAdapterSheetController::showDescription(const QVSSmartBattery::AdapterDescription &description)
{
    // Looked up once and reused for every key the description lacks.
    const QString unknown = localized(QStringLiteral("-unknown-"));
    for (const auto &[key, name] : fieldsByKey())
        window()->findChild<QLabel *>(name)->setText(description.value(key, unknown));
}

QString ACAdapterSheetController::fieldText(const QString &key)
{
    // A key that is not in the table gives a null string instead of a label's text.
    for (const auto &[k, name] : fieldsByKey()) {
        if (k == key)
            return window()->findChild<QLabel *>(name)->text();
    }
    return QString();
}

platform::AlertSpec ACAdapterSheetController::alertForError(const std::optional<QVSError> &error,
                                                            const QString &appName, const QString &osText,
                                                            const QString &modelText)
{
    platform::AlertSpec alert;
    // Every variant of the alert has the single OK button.
    alert.buttons = {localized(QStringLiteral("OK"))};
    // Only errors in the POSIX domain get specific texts; no error, or any other domain or code,
    // falls through to the generic alert.
    const bool posix = error && error->domain == NSPOSIXErrorDomain;
    if (posix && error->code == QVSError::kPOSIXNotImplemented) {
        alert.messageText = localized(QStringLiteral("The operating system blocked access to power adapter data."));
        alert.informativeText = localized(QStringLiteral(
            "It was not possible to retrieve technical information from the charger, because Ampervale was not granted "
            "permission to do this. This usually indicates a defect in the security component of the running OS "
            "version (Apple RADAR 33538924)."));
    } else if (posix && error->code == QVSError::kPOSIXNoData) {
        alert.messageText = localized(QStringLiteral(
            "This operating system version does not support charger access on this Macintosh model correctly yet."));
        // The three %@ places are filled in order with the application name, the OS text and the
        // model text.
        alert.informativeText = platform::Format::fromTable(
            QStringLiteral("%@ detected that the system returned invalid power adapter data. This is usually caused by "
                           "a known defect in the running OS version affecting specific Macintosh model series (Apple "
                           "FB7397309). Apple may fix this in future versions of the operating system.\nYou are "
                           "currently running %@ on the model series %@."),
            {appName, osText, modelText});
    } else {
        alert.messageText = localized(QStringLiteral("The operating system did not return valid power adapter data."));
        alert.informativeText = localized(QStringLiteral("An unknown error occurred."));
    }
    return alert;
}
