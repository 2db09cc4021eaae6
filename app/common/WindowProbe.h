#pragma once
// A diagnostic line protocol on standard input and output for the tests that run the real program
// in a real window system: it triggers menu commands by their object names and reports the open
// windows as the program sees them, with every label and button whose text does not fit. It is
// installed only when the environment variable AMPERVALE_WINDOW_PROBE is set to 1; a user's start
// never has it.
//
// Commands, one a line:        Replies, one a line, each starting with "probe: ":
//   trigger <action name>        triggered <name> | error ...   (the command runs after the reply)
//   windows                      windows <JSON array of the visible windows>
//   kinds                        kinds <JSON array of the windows that take part in restoration:
//                                       identifier and restoration class>
//   close                        closed <title> | error ...     (the modal window, else the active one)
//   tab <index>                  tab <index> of <count> | error ... (of the active window's tabs)
//   grab <png path>              grabbed <path> | error ...     (the whole screen)
//   alerts                       alerts <JSON array of the alerts on the screen>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QObject>

class QSocketNotifier;
class QWidget;

class WindowProbe : public QObject
{
    Q_OBJECT
public:
    // Installs the probe when the environment asks for it; returns whether it did.
    static bool installIfRequested(QObject *parent);

    // The visible top-level windows: title, object name, class, native id, geometry and frame (in
    // device-independent pixels), modality ("none", "window", "application"), whether it stays on
    // top ("onTop"), its restoration identifier ("restoration", "" for none), the texts of the
    // labels and buttons that are cut, and the menu bar on the screen ("menuBar", when it has one).
    static QJsonArray visibleWindows();
    // The texts of the labels and buttons of the window that do not fit their space.
    static QStringList cutTexts(const QWidget *window);

private:
    explicit WindowProbe(QObject *parent);
    void readCommands();
    void perform(const QByteArray &line);
    static void reply(const QByteArray &text);

    QFile m_input;
    QSocketNotifier *m_notifier = nullptr;
};
