#pragma once
// What the application's features share: the battery the application follows, the application
// model (the observable values the windows bind to), the overview window, the main menu and the
// commands of the menus and controls, the application's name and the desktop's settings application. The application controller implements it and hands it to the features; a
// feature (app/<feature>/) depends on this and never on the controller.

#include <QString>

#include <optional>

class ApplicationModel;
class CommandRegistry;
class QAction;
class QMainWindow;
class QMenuBar;
class QObject;
class QVSSmartBattery;

class ApplicationContext
{
public:
    // The context of this run (the application controller while it lives), or nullptr.
    static ApplicationContext *current();

    // The battery held (nullptr: none).
    virtual QVSSmartBattery *batteryUnit() const = 0;
    // The battery, the presented level and the reserve flag, with their change announcements.
    virtual ApplicationModel &applicationModel() = 0;
    // The overview window (made with the context; hidden until opened).
    virtual QMainWindow *overviewWindow() const = 0;
    // Shows the overview window, raised and active.
    virtual void openOverviewWindow(QObject *sender) = 0;
    // Whether the system can explain the maximum capacity (the maximum-capacity help command).
    virtual bool canProvideMaxCapacityHelp() const = 0;
    // The commands the features register.
    virtual CommandRegistry &commands() = 0;
    // The main menu (its items carry their command in "action" and their number in "tag").
    virtual QMenuBar *mainMenu() const = 0;
    // Whether the command action is registered.
    virtual bool respondsToAction(const QString &action) const = 0;
    // Whether a menu item (by its "tag") is enabled now.
    virtual bool validateMenuItem(const QAction *item) const = 0;
    // Runs the item's command when the application has it and the item is enabled.
    virtual void performMenuAction(QAction *item) = 0;
    virtual QString applicationName() const = 0;
    // The localized name of the desktop's settings application, when one is found.
    virtual std::optional<QString> localizedNameOfPreferencesApp() = 0;

protected:
    ApplicationContext() = default;
    virtual ~ApplicationContext() = default;
    ApplicationContext(const ApplicationContext &) = delete;
    ApplicationContext &operator=(const ApplicationContext &) = delete;
    // Makes context the current one (nullptr: none).
    static void setCurrent(ApplicationContext *context);
};
