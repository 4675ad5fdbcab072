// Menu commands that ask before they run: each command has one validation function, run when its
// menu opens (to show it enabled or disabled, and to retitle it) and again when its shortcut fires
// (a shortcut whose command is not valid now only beeps). Connect to performed(), not triggered().
#pragma once

#include <QAction>

#include <functional>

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

    // The command's name, as the program's validation tells commands apart ("saveDocument:").
    QString command() const { return m_command; }
    void setCommand(const QString &command) { m_command = command; }

    // Without a validator the command is always valid.
    void setValidator(Validator validator) { m_validator = std::move(validator); }
    bool validate();

  Q_SIGNALS:
    void performed();

  private:
    void onTriggered();

    QString m_command;
    Validator m_validator;
};

// Validates the menu's commands (and those of its sub-menus) whenever it opens. Outside an open
// menu the commands stay enabled, so that their shortcuts reach the validation at the moment they fire.
void installMenuValidation(QMenu *menu);
void installMenuValidation(QMenuBar *menuBar);

} // namespace platform::ui
