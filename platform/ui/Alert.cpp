/*
 * Builds a dialog from an alert's texts and buttons and shows it, application-modal or as a sheet.
 * Titles and codes sit in two parallel lists; makeDialog wires each button to end the dialog with
 * its code, which comes out as the result of runModal or goes to didEnd. The default and escape
 * choices are indexes into those lists and are read while the dialog is built, so they must be set
 * before it is shown. A test's answerer replaces the modal run only, not the sheet.
 */
#include "platform/ui/Alert.h"

#include "platform/ui/Window.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace platform::ui
{

namespace
{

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

    // QDialog sends both Escape and the window's close button here. Without an escape button the
    // dialog simply stays up.
    void reject() override
    {
        if (hasEscape)
            done(escapeCode);
    }
};

} // namespace

int Alert::addButton(const QString &title)
{
    // The count before appending gives the code: 1000 for the first button, 1001 for the second.
    // Buttons with codes of their own count too, so a default button after one of them gets 1001.
    return addButton(title, FirstButtonReturn + int(m_titles.size()));
}

int Alert::addButton(const QString &title, int code)
{
    m_titles.append(title);
    m_codes.push_back(code);
    return int(m_titles.size()) - 1;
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
    // Left to itself, QLabel would render text that looks like HTML as rich text, and a document's
    // name may contain such characters.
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

    // The first button stands rightmost, the later ones to its left, as the platform lays them out.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QList<QPushButton *> made;
    for (int i = 0; i < buttonCount(); ++i) {
        auto *button = new QPushButton(m_titles[i], dialog);
        button->setObjectName(QStringLiteral("button%1").arg(i));
        // Push buttons in a QDialog are auto-default, so a focused one would take Return from the
        // default button.
        button->setAutoDefault(false);
        // The code is copied into the connection and the dialog keeps no link to the Alert, which
        // may be a local variable gone long before a sheet is answered.
        const int code = returnCode(i);
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, code] { dialog->done(code); });
        made.append(button);
    }
    // Three buttons are added as 2, 1, 0 after the stretch, which puts button 0 at the right edge.
    for (int i = int(made.size()) - 1; i >= 0; --i)
        buttons->addWidget(made[i]);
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
    if (answerer())
        return answerer()(*this);
    // No parent: a window that goes away while the alert is up (a quit closing a clean document
    // behind an edited one's question) must not take the alert, and the answer, with it.
    QPointer<QDialog> dialog = makeDialog(nullptr);
    dialog->setWindowModality(Qt::ApplicationModal);
    const int code = dialog->exec();
    // The QPointer is null if the dialog was destroyed during exec, and deleting null does
    // nothing.
    delete dialog.data();
    return code;
}

bool Alert::beginSheet(Window *window, std::function<void(int)> didEnd) const
{
    // A false answer means that didEnd will not be called from here; callers can then fall back to
    // runModal.
    if (!window || window->attachedSheet())
        return false;
    QDialog *dialog = makeDialog(window);
    return window->beginSheet(dialog, [dialog, didEnd = std::move(didEnd)](int code) {
        // Deferred, so that the dialog is not destroyed inside its own callback.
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
