// Alerts: a message, an informative text and buttons in the order they were added. Run
// application-modal with runModal(), or attached to a window as a sheet. Each button answers its
// return code: 1000, 1001, 1002... by default, or codes of the caller's choice.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QDialog;
class QWidget;

namespace platform::ui
{

class Window;

class Alert
{
  public:
    static constexpr int FirstButtonReturn = 1000;
    enum class Style { Warning, Informational, Critical };

    QString messageText;
    QString informativeText;
    Style style = Style::Warning;

    // What a button does, for alerts laid out in the desktop's own button order.
    enum class ButtonRole { None, Accept, Destructive, Reject };

    // Adds a button after the present ones; answers its index. Its code is FirstButtonReturn + index
    // unless given. When every button has a role, the buttons stand in the order the desktop gives
    // those roles (as its standard dialogs do); otherwise the first stands rightmost, the later ones
    // to its left.
    int addButton(const QString &title);
    int addButton(const QString &title, int returnCode);
    int addButton(const QString &title, int returnCode, ButtonRole role);
    ButtonRole buttonRole(int index) const;
    // The button that Return presses (default: the first); -1 for none.
    void setDefaultButton(int index) { m_defaultButton = index; }
    // The button that Escape presses (default: none, Escape does nothing).
    void setEscapeButton(int index) { m_escapeButton = index; }

    int buttonCount() const { return int(m_titles.size()); }
    QString buttonTitle(int index) const { return m_titles.value(index); }
    int returnCode(int index) const;
    int defaultButton() const { return m_defaultButton; }
    int escapeButton() const { return m_escapeButton; }

    // Runs application-modally and answers the pressed button's code.
    int runModal() const;
    // Attaches the alert to window as a sheet; didEnd gets the pressed button's code. False when the
    // window already has a sheet.
    bool beginSheet(Window *window, std::function<void(int returnCode)> didEnd) const;

    // Builds the dialog (tests look at it; runModal and beginSheet use it).
    QDialog *makeDialog(QWidget *parent) const;

    // Test seam: while set, runModal() shows nothing and answers what this returns.
    static void setAnswererForTesting(std::function<int(const Alert &)> answerer);

  private:
    QStringList m_titles;
    std::vector<int> m_codes;
    std::vector<ButtonRole> m_roles;
    int m_defaultButton = 0;
    int m_escapeButton = -1;
};

} // namespace platform::ui
