/*
 * Keeps three hashes: the commands by action, the rules by tag, and each action's tag. add() fills
 * them, perform() runs a command by action, and validate() answers by tag.
 */
#include "app/common/CommandRegistry.h"

#include <QAbstractButton>
#include <QWidget>

void CommandRegistry::add(const QString &action, Perform perform, int tag, Validate validate)
{
    m_commands.insert(action, std::move(perform));
    // A tag without a rule, or a rule without a tag, is dropped, so the items of such a command
    // always validate as enabled.
    if (tag != 0 && validate) {
        m_rules.insert(tag, std::move(validate));
        m_tags.insert(action, tag);
    }
}

bool CommandRegistry::perform(const QString &action, QObject *sender) const
{
    const auto found = m_commands.constFind(action);
    if (found == m_commands.constEnd())
        return false;
    (*found)(sender);
    return true;
}

bool CommandRegistry::validate(int tag) const
{
    const auto found = m_rules.constFind(tag);
    return found == m_rules.constEnd() || (*found)();
}

void CommandRegistry::connectButtons(QWidget *root) const
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        const QString action = button->property("action").toString();
        if (action.isEmpty())
            continue;
        if (!contains(action)) {
            button->setEnabled(false);
            continue;
        }
        // The connection has the button as context and ends with it. The lambda keeps a pointer to
        // this registry, which has to outlive the button.
        QObject::connect(button, &QAbstractButton::clicked, button, [this, button, action] { perform(action, button); });
    }
}
