// The outline's data source and delegate: the rows it shows, renaming in place, the entry text
// that follows the selection, stored expansion, the sort cycle of the header, the type-ahead
// search, and dragging secrets out of and dropping secrets and files onto the outline.
#pragma once

#include "document/OutlineViewDelegate.h"
#include "platform/ui/Document.h"
#include "store/RootSecret.h"

#include <QStringList>

#include <optional>
#include <vector>

class QuillMarigoldOutlineView;
class QuillMarigoldTextView;

class OutlineDataSource : public OutlineViewDelegate
{
    Q_OBJECT
  public:
    // What the data source needs of its document.
    class Host
    {
      public:
        virtual const RootSecret::Ptr &rootSecret() const = 0;
        virtual bool isLocked() const = 0;
        virtual QuillMarigoldOutlineView *outlineView() const = 0;
        virtual QuillMarigoldTextView *textView() const = 0;
        // The secret whose text the text view shows; null when none.
        virtual const Secret::Ptr &lastSelectedSecret() const = 0;
        virtual void setLastSelectedSecret(const Secret::Ptr &secret) = 0;
        virtual Secret::Ptr selectedSecret() const = 0;
        virtual std::vector<Secret::Ptr> selectedSecrets() const = 0;
        virtual void selectSecret(const Secret *secret) = 0;
        virtual void selectSecrets(const std::vector<Secret::Ptr> &secrets) = 0;
        virtual void storeTextView() = 0;
        virtual void updateTextView() = 0;
        virtual void updateSecret(Secret *secret, bool updateChildren) = 0;
        virtual void initExpansions(Secret *secret) = 0;
        virtual void updateSortModeDisplay() = 0;
        virtual void updateChangeCount(platform::ui::ChangeKind kind) = 0;
        virtual void setMetaInformationChanged(bool changed) = 0;
        virtual bool insertEntry(const Secret::Ptr &entry, const Secret::Ptr &asChildOf, bool editMode,
                                 qint32 withNumber) = 0;
        virtual Secret::Ptr importFromFilenameEnumerator(const QStringList &items,
                                                         const Secret::Ptr &intoParent,
                                                         const QString &withBasePath) = 0;

      protected:
        ~Host() = default;
    };

    explicit OutlineDataSource(Host &host, QObject *parent = nullptr);
    ~OutlineDataSource() override;

    // The rows: none while locked, else the item's visible children (null item: the root).
    qint32 outlineViewNumberOfChildrenOfItem(const Secret *item) const;
    Secret::Ptr outlineViewChildOfItem(qint32 index, const Secret *item) const;
    // A new name typed into the outline: renamed and re-sorted, counted as a change unless it is
    // the name the secret had; the focus goes to the text of an entry named right after creation.
    void outlineViewSetObjectValueForTableColumnByItem(const QString &value, Secret *item) override;
    // A drag of the items starts: the private marker and the names as plain text; the items are
    // remembered until the drag ends.
    bool outlineViewWriteItemsToPasteboard(const std::vector<Secret::Ptr> &items,
                                           QMimeData *pasteboard) override;
    // The operation a drop would get (none to refuse); the target may change (a sorted folder
    // takes drops onto itself, child index -1). The modifiers are the drop's: Ctrl held copies.
    Qt::DropAction outlineViewValidateDrop(const QMimeData *info, Secret::Ptr &item, qint32 &childIndex,
                                           Qt::KeyboardModifiers modifiers) override;
    // Performs a drop that validation let through; false when nothing was inserted (no change).
    bool outlineViewAcceptDrop(const QMimeData *info, const Secret::Ptr &item, qint32 childIndex,
                               Qt::KeyboardModifiers modifiers) override;
    void outlineViewDraggingSessionEnded() override;
    // The secrets of the drag under way in this program, from the outline where it started;
    // empty when the data carries no private marker or no outline of ours started a drag.
    static std::vector<Secret::Ptr> draggedSecrets(const QMimeData *info);
    // The outline's selection changed: the entry text follows it, the meta information changed.
    void outlineViewSelectionDidChange();
    // A folder was expanded or is collapsing in the outline: its stored flag follows (a collapse
    // inside a folder stored collapsed keeps the flag).
    void outlineViewItemDidExpand(Secret *secret);
    void outlineViewItemWillCollapse(Secret *secret);
    // A click on the name column's header: the next sort mode, the selection kept. Never selects.
    bool outlineViewShouldSelectTableColumn(int column);
    // The type-ahead's letters: selects the first visible secret whose name begins with them (any
    // case, depth first, collapsed folders too), or beeps.
    void autoLocator(const QString &typed) override;
    static Secret::Ptr findSecretWithPrefix(const Secret *folder, const QString &text);

  private:
    Host &m_host;
    std::optional<std::vector<Secret::Ptr>> m_locallyDraggedSecrets; // a drag from this outline
};
