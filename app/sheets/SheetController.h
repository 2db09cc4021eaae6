#pragma once
// The common part of the information sheets: a window loaded from the sheet's interface file on
// first use, shown as a window-modal dialog on a parent window and ended by its own button.
//
// A button of the interface file whose dynamic property "action" names a command of the controller
// ("closeSheet:") sends that command when clicked. The window is reparented to the window it is
// shown on; should that window go away, the next window() loads the interface file again.
//
// Main thread only.

#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

class SheetController : public QObject
{
    Q_OBJECT
public:
    SheetController(const SheetController &) = delete;
    SheetController &operator=(const SheetController &) = delete;
    ~SheetController() override;

    // The sheet's window: loaded (interface file, then windowDidLoad) when there is none yet.
    QDialog *window();
    bool isWindowLoaded() const { return !m_window.isNull(); }
    // Shows the window as a window-modal sheet on parent. A sheet already shown is brought to the
    // front instead.
    void beginSheet(QWidget *parent);
    bool isSheetShown() const;

public slots:
    // The window's parent ends the sheet: the window is taken off the screen.
    void closeSheet(QObject *sender = nullptr);

protected:
    explicit SheetController(QObject *parent = nullptr) : QObject(parent) {}
    // Builds the window's contents from the interface file.
    virtual void loadInterface(QDialog *window) = 0;
    // After the interface file is loaded.
    virtual void windowDidLoad() {}

private:
    void connectButtonActions(QDialog *window);

    QPointer<QDialog> m_window;
};
