#pragma once
// The texts that show a Bluetooth device battery: in the Bluetooth battery window's table and in
// the device lines of the tray menu.
//
// Names come from the devices themselves (chosen by whoever owns the peer) and are shown as plain
// text: control characters become blanks, directional embeddings, overrides and isolates are
// dropped (a right-to-left name is isolated in the menu line instead, so that the level after it
// keeps its place), an empty name becomes a placeholder, and a name longer
// than kMaximumNameLength characters is cut short with an ellipsis, so that no view ever lays out
// an enormous name. Menu texts double "&" (a menu would take it for a mnemonic); tooltips are
// handed over escaped (a tooltip takes markup as rich text).
//
// A level is the battery's fraction of full charge (0.57 for 57 %), shown in the locale's percent
// style; a value outside 0 ... 1 (or not a number) shows as "unknown", never as 0 or 100 %.

#include <QString>

class QVSBluetoothDeviceBattery;

class BluetoothBatteryPresentation
{
public:
    static constexpr int kMaximumNameLength = 120;

    // The device's name as one line of plain text; the localized "Unnamed device" when it has none.
    static QString shownDeviceName(const QVSBluetoothDeviceBattery *battery);
    // "57%" for 0.57 (the current locale's percent style); the localized "unknown" outside 0 ... 1.
    static QString levelText(double fraction);
    // The low flag: "Yes"/"No" when the device reports one, else the localized "Not reported".
    static QString lowText(const QVSBluetoothDeviceBattery *battery);
    // The string-table format "%@: %@" with the shown name and the level text: the title of the
    // battery's tray line (plain text). Empty for no battery.
    static QString menuTitlePresentingBattery(const QVSBluetoothDeviceBattery *battery);
    // A plain text as a menu item's text: every "&" doubled.
    static QString menuItemText(const QString &plainText);
    // A plain text as a tooltip: escaped, so that markup shows as typed.
    static QString toolTipText(const QString &plainText);
};
