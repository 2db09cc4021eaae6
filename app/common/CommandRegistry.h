#pragma once
// The commands of the menus, the tray menu and the windows' controls, by the action name an item or
// control carries in its "action" property ("openCapacityLog:"). Every command of the application is
// registered here, in one shape: its action, what it does, and (optionally) the tag of the menu items
// it enables with its rule. Each feature registers its own commands; the application controller
// registers those of the application's life. An item whose action is not registered stays disabled.
//
// A command runs with its sender (the item or control, or whatever calls it; may be nullptr). A tag
// without a rule is always enabled. Main thread only.

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QWidget;

class CommandRegistry
{
public:
    using Perform = std::function<void(QObject *sender)>;
    using Validate = std::function<bool()>;

    // Registers action (a later registration of the same name replaces it). When tag is not 0,
    // validate is the rule of the items tagged so.
    void add(const QString &action, Perform perform, int tag = 0, Validate validate = {});

    bool contains(const QString &action) const { return m_commands.contains(action); }
    // Every registered action (in no particular order).
    QStringList actions() const { return m_commands.keys(); }
    // The tag registered with action's rule, 0 when none.
    int tagOf(const QString &action) const { return m_tags.value(action); }
    // Runs action with sender; false when no such command is registered.
    bool perform(const QString &action, QObject *sender) const;
    // Whether the items tagged tag are enabled now.
    bool validate(int tag) const;

    // Connects every button below root that names a command in its "action" to that command (run
    // with the button as sender). A button whose command is not registered is disabled.
    void connectButtons(QWidget *root) const;

private:
    QHash<QString, Perform> m_commands;
    QHash<int, Validate> m_rules;
    QHash<QString, int> m_tags;
};
