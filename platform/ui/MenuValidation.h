// Menu commands that ask before they run: each command has one validation function, run when its
// menu opens (to show it enabled or disabled, and to retitle it) and again when its shortcut fires
// (a shortcut whose command is not valid now only beeps). Connect to performed(), not triggered().
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QVariant>

#include <functional>
#include <optional>
#include <span>
#include <type_traits>

class QMenu;
class QMenuBar;

namespace platform::ui
{

class ValidatedAction : public QAction
{
    Q_OBJECT
  public:
    using Validator = std::function<bool(ValidatedAction *action)>;

    explicit ValidatedAction(const QString &text, QObject *parent = nullptr);

    // The command, a value of the enumeration of the commands of whoever made the item (the
    // document's or the application's): an item answers only for the enumeration it was given, so a
    // command that does not exist cannot be asked about.
    template <typename Command>
    requires std::is_enum_v<Command>
    void setCommand(Command command) { m_command = QVariant::fromValue(command); }
    template <typename Command>
    requires std::is_enum_v<Command> std::optional<Command> command()
    const
    {
        if (m_command.metaType() != QMetaType::fromType<Command>())
            return std::nullopt;
        return m_command.value<Command>();
    }
    template <typename Command>
    requires std::is_enum_v<Command>
    bool isCommand(Command command) const { return this->command<Command>() == command; }

    // Without a validator the command is always valid.
    void setValidator(Validator validator) { m_validator = std::move(validator); }
    bool validate();

  Q_SIGNALS:
    void performed();

  private:
    void onTriggered();

    QVariant m_command;
    Validator m_validator;
};

// A command's key in a table of commands: a standard key of the desktop, a fixed combination, or none.
struct CommandKey {
    QKeySequence::StandardKey standard = QKeySequence::UnknownKey;
    int combined = 0;
    constexpr CommandKey() = default;
    constexpr CommandKey(QKeySequence::StandardKey key) : standard(key) {}
    constexpr CommandKey(QKeyCombination key) : combined(key.toCombined()) {}
    QKeySequence sequence() const;
};

// A table of commands has one row per value of its command enumeration, in the enumeration's
// order, so that a command's row is found by its value.
template <typename Row> constexpr bool rowsFollowCommands(std::span<const Row> rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (std::size_t(rows[i].command) != i)
            return false;
    return true;
}

// Validates the menu's commands (and those of its sub-menus) whenever it opens. Outside an open
// menu the commands stay enabled, so that their shortcuts reach the validation at the moment they fire.
void installMenuValidation(QMenu *menu);
void installMenuValidation(QMenuBar *menuBar);

} // namespace platform::ui
