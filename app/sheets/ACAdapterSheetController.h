#pragma once
// The power-adapter sheet (interface file "ACAdapterSheet"): the texts of a power-adapter
// description (QVSSmartBattery::localizedDescriptionOfACAdapterForBattery), one field per key. A key
// the description lacks ("Family", "Error") shows "-unknown-".

#include "app/sheets/SheetController.h"

#include "device_data/QVSError.h"
#include "device_data/QVSSmartBattery.h"
#include "platform/Alerts.h"

class ACAdapterSheetController : public SheetController
{
    Q_OBJECT
public:
    // The description's keys and the fields that show them, in the sheet's order.
    static const QList<std::pair<QString, QString>> &fieldsByKey();

    explicit ACAdapterSheetController(QObject *parent = nullptr) : SheetController(parent) {}

    // Shows description in the fields (window() first).
    void showDescription(const QVSSmartBattery::AdapterDescription &description);
    // The text a field shows, by the description's key.
    QString fieldText(const QString &key);

    // The alert for a description that could not be read: one for error 78 (no details), one for
    // error 96 (too few details), one for any other error or none. appName, osText and modelText
    // fill the text of error 96.
    static platform::AlertSpec alertForError(const std::optional<QVSError> &error, const QString &appName,
                                             const QString &osText, const QString &modelText);

public slots:
    // The sheet's close button.
    void closeACAdapterInfoSheet(QObject *sender = nullptr) { closeSheet(sender); }

protected:
    void loadInterface(QDialog *window) override;
    void windowDidLoad() override;
};
