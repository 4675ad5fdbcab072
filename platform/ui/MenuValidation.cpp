/*
 * Hooks menus so that their commands are validated on opening, and turns a triggered action into
 * performed() or a beep. Installation walks down the sub-menus at once and again at each opening,
 * which also reaches sub-menus added in the meantime.
 */
#include "platform/ui/MenuValidation.h"

#include "platform/ui/Resources.h"

#include <QMenu>
#include <QMenuBar>

namespace platform::ui
{

ValidatedAction::ValidatedAction(const QString &text, QObject *parent) : QAction(text, parent)
{
    connect(this, &QAction::triggered, this, &ValidatedAction::onTriggered);
}

bool ValidatedAction::validate()
{
    return !m_validator || m_validator(this);
}

void ValidatedAction::onTriggered()
{
    // The state may have changed since the menu was last shown: ask again.
    if (validate())
        Q_EMIT performed();
    else
        beep();
}

QKeySequence CommandKey::sequence() const
{
    // A standard key wins over a fixed combination; with neither, the sequence is empty.
    if (standard != QKeySequence::UnknownKey)
        return QKeySequence(standard);
    return combined ? QKeySequence(combined) : QKeySequence();
}

void installMenuValidation(QMenu *menu)
{
    // The property marks a menu as hooked. Without it, each opening of the parent would connect
    // the handlers of its sub-menus once more.
    if (!menu || menu->property("qmValidationInstalled").toBool())
        return;
    menu->setProperty("qmValidationInstalled", true);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        for (QAction *action : menu->actions()) {
            if (auto *validated = qobject_cast<ValidatedAction *>(action))
                validated->setEnabled(validated->validate());
            if (QMenu *sub = action->menu())
                installMenuValidation(sub);
        }
    });
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
        for (QAction *action : menu->actions())
            if (auto *validated = qobject_cast<ValidatedAction *>(action))
                validated->setEnabled(true);
    });
    for (QAction *action : menu->actions())
        if (QMenu *sub = action->menu())
            installMenuValidation(sub);
}

void installMenuValidation(QMenuBar *menuBar)
{
    if (!menuBar)
        return;
    // An entry without a menu gives null, which the overload for menus ignores.
    for (QAction *action : menuBar->actions())
        installMenuValidation(action->menu());
}

} // namespace platform::ui
