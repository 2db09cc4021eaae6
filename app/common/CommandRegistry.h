#pragma once
// The commands of the menus, the tray menu and the windows' controls, by the action name an item or
// control carries in its "action" property ("openCapacityLog:"). Each feature registers its own
// commands, each with the rule that enables the menu items tagged for it; the application
// controller asks the registry before its own commands.
//
// A command runs with its sender (the item or control, or whatever calls it; may be nullptr). A tag
// without a rule is always enabled. Main thread only.

#include <QHash>
#include <QString>

#include <functional>

class QObject;

class CommandRegistry
{
public:
    using Perform = std::function<void(QObject *sender)>;
    using Validate = std::function<bool()>;

    // Registers action (a later registration of the same name replaces it). When tag is not 0,
    // validate is the rule of the items tagged so.
    void add(const QString &action, Perform perform, int tag = 0, Validate validate = {});

    bool contains(const QString &action) const { return m_commands.contains(action); }
    // Runs action with sender; false when no such command is registered.
    bool perform(const QString &action, QObject *sender) const;
    // Whether the items tagged tag are enabled now.
    bool validate(int tag) const;

private:
    QHash<QString, Perform> m_commands;
    QHash<int, Validate> m_rules;
};
