/*
 * Collects an alert's texts and buttons and turns them into a Qt dialog, shown application-modal
 * or as a window's sheet. Titles, codes and roles sit in parallel lists that grow together, so the
 * index from addButton finds all three. makeDialog builds a fresh dialog from that state without
 * changing the alert, and both ways of showing go through it, so buttons must be added first. A
 * click ends the dialog with its button's code, which runModal returns and beginSheet hands to
 * didEnd.
 */
#include "platform/ui/Alert.h"

#include "platform/ui/Window.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace platform::ui
{

namespace
{

// Returned by reference so that setAnswererForTesting can replace what runModal reads; while it is
// empty, alerts really show.
std::function<int(const Alert &)> &answerer()
{
    static std::function<int(const Alert &)> a;
    return a;
}

// Escape presses the chosen button, or nothing; QDialog's own Escape would answer 0.
class AlertDialog : public QDialog
{
  public:
    using QDialog::QDialog;
    int escapeCode = 0;
    bool hasEscape = false;

    // Closing the dialog from its title bar comes through here too, since QDialog's close event
    // calls reject. Without an escape button the dialog stays open.
    void reject() override
    {
        if (hasEscape)
            done(escapeCode);
    }
};

} // namespace

int Alert::addButton(const QString &title)
{
    // The size is read before the append: with two buttons present, the third gets 1000 + 2 =
    // 1002, whatever codes the earlier ones carry.
    return addButton(title, FirstButtonReturn + int(m_titles.size()));
}

int Alert::addButton(const QString &title, int code)
{
    return addButton(title, code, ButtonRole::None);
}

int Alert::addButton(const QString &title, int code, ButtonRole role)
{
    m_titles.append(title);
    m_codes.push_back(code);
    m_roles.push_back(role);
    return int(m_titles.size()) - 1;
}

Alert::ButtonRole Alert::buttonRole(int index) const
{
    return index >= 0 && index < int(m_roles.size()) ? m_roles[std::size_t(index)] : ButtonRole::None;
}

int Alert::returnCode(int index) const
{
    return index >= 0 && index < int(m_codes.size()) ? m_codes[std::size_t(index)] : 0;
}

QDialog *Alert::makeDialog(QWidget *parent) const
{
    auto *dialog = new AlertDialog(parent);
    dialog->setObjectName(QStringLiteral("alert"));
    dialog->setWindowTitle(QApplication::applicationDisplayName());
    auto *layout = new QVBoxLayout(dialog);
    auto *top = new QHBoxLayout;
    auto *icon = new QLabel(dialog);
    const QStyle::StandardPixmap pixmap = style == Style::Critical        ? QStyle::SP_MessageBoxCritical
                                          : style == Style::Informational ? QStyle::SP_MessageBoxInformation
                                                                          : QStyle::SP_MessageBoxWarning;
    icon->setPixmap(dialog->style()->standardIcon(pixmap).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    auto *texts = new QVBoxLayout;
    auto *message = new QLabel(messageText, dialog);
    message->setObjectName(QStringLiteral("messageText"));
    // The texts can hold file names; as plain text, a character such as < is never read as markup.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    texts->addWidget(message);
    auto *informative = new QLabel(informativeText, dialog);
    informative->setObjectName(QStringLiteral("informativeText"));
    informative->setTextFormat(Qt::PlainText);
    informative->setWordWrap(true);
    informative->setVisible(!informativeText.isEmpty());
    texts->addWidget(informative);
    top->addLayout(texts, 1);
    layout->addLayout(top);

    // Without roles the first button stands rightmost, the later ones to its left.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QList<QPushButton *> made;
    for (int i = 0; i < buttonCount(); ++i) {
        auto *button = new QPushButton(m_titles[i], dialog);
        button->setObjectName(QStringLiteral("button%1").arg(i));
        // Push buttons in a dialog are auto-default otherwise, and the focused one would take
        // Return from the default button set below.
        button->setAutoDefault(false);
        const int code = returnCode(i);
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, code] { dialog->done(code); });
        made.append(button);
    }
    // none_of is true of an empty list, hence the separate test. A single button without a role
    // sends them all to the right-to-left layout.
    const bool allHaveRoles =
        !m_roles.empty() && std::none_of(m_roles.begin(), m_roles.end(),
                                         [](ButtonRole role) { return role == ButtonRole::None; });
    if (allHaveRoles) {
        auto *box = new QDialogButtonBox(dialog);
        box->setObjectName(QStringLiteral("buttons"));
        for (int i = 0; i < int(made.size()); ++i) {
            const ButtonRole role = m_roles[std::size_t(i)];
            // The box only arranges: the clicked connections above still supply the code. made
            // keeps the order of adding, so the default and escape indices below hold in either
            // layout.
            box->addButton(made[i], role == ButtonRole::Accept        ? QDialogButtonBox::AcceptRole
                                    : role == ButtonRole::Destructive ? QDialogButtonBox::DestructiveRole
                                                                      : QDialogButtonBox::RejectRole);
        }
        buttons->addWidget(box);
    } else {
        // Three buttons go in as 2, 1, 0 after the stretch, which puts button 0 at the right edge.
        for (int i = int(made.size()) - 1; i >= 0; --i)
            buttons->addWidget(made[i]);
    }
    layout->addLayout(buttons);
    if (m_defaultButton >= 0 && m_defaultButton < made.size()) {
        made[m_defaultButton]->setDefault(true);
        made[m_defaultButton]->setFocus();
    }
    if (m_escapeButton >= 0 && m_escapeButton < made.size()) {
        dialog->hasEscape = true;
        dialog->escapeCode = returnCode(m_escapeButton);
    }
    return dialog;
}

int Alert::runModal() const
{
    // Asked before any dialog is built; beginSheet does not consult it.
    if (answerer())
        return answerer()(*this);
    // No parent: a window that goes away while the alert is up (a quit closing a clean document
    // behind an edited one's question) must not take the alert, and the answer, with it.
    QPointer<QDialog> dialog = makeDialog(nullptr);
    dialog->setWindowModality(Qt::ApplicationModal);
    const int code = dialog->exec();
    delete dialog.data();
    return code;
}

bool Alert::beginSheet(Window *window, std::function<void(int)> didEnd) const
{
    // Refused before a dialog is built and without calling didEnd, so the caller can fall back to
    // runModal, as Document does.
    if (!window || window->attachedSheet())
        return false;
    QDialog *dialog = makeDialog(window);
    return window->beginSheet(dialog, [dialog, didEnd = std::move(didEnd)](int code) {
        dialog->deleteLater();
        if (didEnd)
            didEnd(code);
    });
}

void Alert::setAnswererForTesting(std::function<int(const Alert &)> a)
{
    answerer() = std::move(a);
}

} // namespace platform::ui
