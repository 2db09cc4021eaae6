#pragma once
// What the application's features share: the battery the application follows and the level it
// presents, the overview window, the command registry, the application's name and the desktop's
// settings application. The application controller implements it and hands it to the features; a
// feature (app/<feature>/) depends on this and never on the controller.

#include <QString>

#include <optional>

class CommandRegistry;
class QMainWindow;
class QObject;
class QVSSmartBattery;

class ApplicationContext
{
public:
    // The context of this run (the application controller while it lives), or nullptr.
    static ApplicationContext *current();

    // The battery held (nullptr: none).
    virtual QVSSmartBattery *batteryUnit() const = 0;
    // The overview window (made with the context; hidden until opened).
    virtual QMainWindow *overviewWindow() const = 0;
    // Shows the overview window, raised and active.
    virtual void openOverviewWindow(QObject *sender) = 0;
    // Whether the system can explain the maximum capacity (the maximum-capacity help command).
    virtual bool canProvideMaxCapacityHelp() const = 0;
    // The commands of the menus and controls.
    virtual CommandRegistry &commands() = 0;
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
