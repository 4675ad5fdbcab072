/*
 * Announces user activity: sendEvent() asks postsUpdateAction() about each event's kind and, if it
 * counts, posts "UpdateAction" with this window as the sender.
 */
#include "document/QuillMarigoldWindow.h"

#include "platform/ui/NotificationCenter.h"

using platform::ui::EventKind;

bool QuillMarigoldWindow::postsUpdateAction(EventKind kind)
{
    switch (kind) {
    case EventKind::MouseMoved:
    case EventKind::MouseEntered:
    case EventKind::MouseExited:
    case EventKind::ModifiersChanged:
        return false;
    // A kind added to EventKind later counts as activity unless it is listed above.
    default:
        return true;
    }
}

void QuillMarigoldWindow::sendEvent(EventKind kind)
{
    if (postsUpdateAction(kind))
        platform::ui::NotificationCenter::defaultCenter().post(QStringLiteral("UpdateAction"), this);
}
