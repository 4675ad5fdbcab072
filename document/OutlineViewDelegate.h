// What the outline view and its model ask of whoever owns the rows: renaming, the type-ahead and
// drags and drops. The view proposes, the delegate decides; the view never changes the tree.
// Keys that leave the outline's own work (Delete, Tab) are signals of the view instead.
#pragma once

#include "store/Secret.h"

#include <QObject>
#include <QString>

#include <vector>

class QMimeData;

class OutlineViewDelegate : public QObject
{
    Q_OBJECT
  public:
    using QObject::QObject;

    // A new name typed into the outline for item.
    virtual void outlineViewSetObjectValueForTableColumnByItem(const QString &value, Secret *item) = 0;
    // The type-ahead's letters, once the typing paused.
    virtual void autoLocator(const QString &typed) = 0;
    // A drag of the items starts; false refuses it.
    virtual bool outlineViewWriteItemsToPasteboard(const std::vector<Secret::Ptr> &items,
                                                   QMimeData *pasteboard) = 0;
    virtual void outlineViewDraggingSessionEnded() = 0;
    // The operation a drop would get (none to refuse); the target may change.
    virtual Qt::DropAction outlineViewValidateDrop(const QMimeData *info, Secret::Ptr &item,
                                                   qint32 &childIndex, Qt::KeyboardModifiers modifiers) = 0;
    // Performs a drop that validation let through; false when nothing was inserted.
    virtual bool outlineViewAcceptDrop(const QMimeData *info, const Secret::Ptr &item, qint32 childIndex,
                                       Qt::KeyboardModifiers modifiers) = 0;
};
