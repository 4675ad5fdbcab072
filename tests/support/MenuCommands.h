// The menu items of a window found by their typed command, and commands named in test messages.
#pragma once

#include "platform/ui/MenuValidation.h"

#include <QMetaEnum>
#include <QObject>
#include <QString>

#include <string>

namespace qmtest
{

template <typename Command> std::string nameOf(Command command)
{
    const char *key = QMetaEnum::fromType<Command>().valueToKey(int(command));
    return key ? key : "(no such command)";
}

// The item of the command among the owner's descendants (a window, a menu), or null.
template <typename Command>
platform::ui::ValidatedAction *commandAction(const QObject &owner, Command command)
{
    for (auto *action : owner.findChildren<platform::ui::ValidatedAction *>())
        if (action->isCommand(command))
            return action;
    return nullptr;
}

// The name of the item's command of the enumeration, empty when it has none of it.
template <typename Command> QString commandName(const platform::ui::ValidatedAction &action)
{
    const std::optional<Command> command = action.command<Command>();
    return command ? QString::fromStdString(nameOf(*command)) : QString();
}

} // namespace qmtest
