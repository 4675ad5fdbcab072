// A node of a document's tree of secrets: a folder when it has a children array (even an
// empty one), an entry otherwise. Folders own their children; `parent` is a back reference.
#pragma once

#include "platform/archive/Object.h"
#include "platform/archive/Unarchiver.h"
#include "platform/cf/Values.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QuillMarigoldUnarchiver;
class TreeImage;
struct TreeImageChildren;
struct TreeImageNode;

// The text selection inside an entry.
struct SecretSelection {
    quint64 location = 0;
    quint64 length = 0;
    bool operator==(const SecretSelection &) const = default;
};

// Nodes are always owned through std::shared_ptr (make them with std::make_shared): the tree
// hands out shared links to parents and roots.
class Secret : public platform::archive::Object, public std::enable_shared_from_this<Secret>
{
  public:
    using Ptr = std::shared_ptr<Secret>;

    // The deepest level at which a node can stand, the root's children being at level 1: as deep
    // as the document file's reader reads (the node and its children array are two objects a
    // level). Trees this deep are saved, read back and exchanged; a road that inserts nodes checks
    // hasRoomFor first, and a save refuses a tree that goes deeper.
    static constexpr int maxDepth = (platform::archive::kMaxObjectDepth - 2) / 2;

    Secret(bool isFolder, const QString &name);
    explicit Secret(bool isFolder);
    Secret();
    ~Secret() override;
    Secret(const Secret &) = delete;
    Secret &operator=(const Secret &) = delete;

    // Deep copy: always a plain Secret (the copy of a root is an ordinary folder), visible,
    // not just created, without parent or undo parent.
    Ptr copy() const;

    const platform::archive::ClassChain &classChain() const override;
    void encodeWithCoder(platform::archive::Archiver &coder) const override;
    // What encodeWithCoder writes, from the values of a node; children null for an entry.
    static void encodeFields(platform::archive::Archiver &coder, const QString &name, const QByteArray &data,
                             bool isRTFD, quint32 number, bool expanded,
                             std::optional<std::vector<platform::archive::ObjectPtr>> children);
    // Decodes by the coder's document version; null after failing the coder.
    static Ptr initWithCoder(QuillMarigoldUnarchiver &coder);

    const QString &name() const { return m_name; }
    // Stores the name, then resorts the parent's children (not recursively).
    void setName(const QString &name);
    bool isRTFD() const { return m_rtfdFlag; }
    const QByteArray &RTFData() const { return m_rtfData; }
    void setRTFData(const QByteArray &data);
    void setRTFDData(const QByteArray &data);
    // Changes whenever the note data is set; unique across all secrets of the process, so that a
    // cache keyed by it never mistakes one node's note for another's.
    quint64 dataRevision() const { return m_dataRevision; }
    bool wasJustCreated() const { return m_justCreatedFlag; }
    void setJustCreated(bool justCreated) { m_justCreatedFlag = justCreated; }
    bool getExpandedFlag() const { return m_expandedFlag; }
    void setExpandedFlag(bool expanded)
    {
        if (expanded != m_expandedFlag) {
            m_expandedFlag = expanded;
            imageChanged();
        }
    }
    bool isVisible() const { return m_visibleFlag; }
    void setVisible(bool visible)
    {
        if (visible != m_visibleFlag) {
            m_visibleFlag = visible;
            structureChanged();
        }
    }
    const Ptr &getUndoParent() const { return m_undoParent; }
    void setUndoParent(const Ptr &undoParent) { m_undoParent = undoParent; }
    SecretSelection getSelection() const { return m_selection; }
    void setSelection(SecretSelection selection) { m_selection = selection; }
    quint32 getNumber() const { return m_number; }
    Ptr parent() const;

    bool isFolder() const { return m_children.has_value(); }
    // A folder that carries a note of its own: its data (RTFD when flagged, else RTF) decodes to
    // at least one character.
    bool isFolderEntry() const;
    // The topmost ancestor, or this node when it has none.
    Ptr root();
    // Position in the parent's children; -1 without a parent.
    qint32 index() const;
    qint32 childCount(bool visibleOnly) const;
    qint32 recursiveCount(bool withFolders, bool visibleOnly) const;
    // The entries below this node, all of them and those shown (every folder on the way visible),
    // in one walk.
    struct EntryCounts {
        qint32 total = 0;
        qint32 visible = 0;
        bool operator==(const EntryCounts &) const = default;
    };
    EntryCounts entryCounts() const;
    // Rises whenever a node joins or leaves a folder or its visible flag changes, in any tree: what
    // is counted over a tree holds until it rises.
    static quint64 structureRevision();
    // The child at `index` (among the visible ones when `visibleOnly`); null when out of range.
    Ptr childAtIndex(qint32 index, bool visibleOnly) const;
    // The children in order, as a snapshot (empty for an entry).
    std::vector<Ptr> childrenEnumerator() const;
    // The same without the copy, valid until the children change (empty for an entry).
    const std::vector<Ptr> &children() const;
    Ptr next() const;
    Ptr prev() const;
    Ptr firstInTree();
    Ptr nextInTree() const;
    Ptr prevInTree() const;
    // Levels between this node and its topmost ancestor (0 for a root or a detached node).
    int depth() const;
    // Levels below this node: 0 for an entry or an empty folder, 1 for a folder of entries, ...
    int height() const;
    // Whether `child` with its subtree would stand within maxDepth as a child of this folder.
    bool hasRoomFor(const Secret &child) const;
    // True when `ancestor` is a proper ancestor of this node.
    bool isDescendantOf(const Secret *ancestor) const;
    bool isSelfOrDescendantOf(const Secret *ancestor) const;
    // The document-wide sort mode in force here: -1 ascending, 1 descending, else by number.
    virtual qint32 getSortMode() const;

    bool addChild(const Ptr &child);
    // Adds `child` at ordinal `number` (-1, or any number at or above the counter, appends).
    // Refuses an entry, a child that is still in a folder, and this node or an ancestor of it.
    bool addChild(const Ptr &child, qint32 number);
    bool removeChild(const Ptr &child);
    void resort(bool recursive);

    // Exchange property list. A filter (null for none) limits the export to its secrets, by
    // identity, and the folders on the paths to them.
    // Appends this node's dictionary to `array` when the node is exported; answers the number of
    // nodes exported.
    qint64 exportToArray(platform::cf::MutableArrayRef array,
                         const std::vector<Ptr> *onlySecretsOfArray) const;
    // The two-key top dictionary, or null when nothing is exported.
    platform::cf::Owned<platform::cf::DictionaryRef>
    exportWithSecretsOfArray(const std::vector<Ptr> *onlySecretsOfArray) const;
    // A new detached node with its subtree; null when the node is dropped. Takes any value, so
    // that a list of the wrong shape is answered with null rather than trusted.
    static Ptr initWithImportSecretDictionary(platform::cf::TypeRef dictionary);
    // The same for a whole exported list; null without both of its keys.
    static Ptr initWithImporting(platform::cf::TypeRef topDictionary);

    qint64 compareUnsortedWith(const Secret &other) const;
    // A missing name sorts as the empty name, so that the order is the same from both sides.
    qint64 compareAscendingWith(const Secret &other) const;
    qint64 compareDescendingWith(const Secret &other) const;
    // The code unit that a sort by name compares in place of `unit` (outside the surrogates).
    static char16_t foldedForSort(char16_t unit);

  protected:
    // Only the decoders make a node with nothing set, through make_shared.
    struct Blank {
        explicit Blank() = default;
    };

  public:
    explicit Secret(Blank);

  protected:
    // Reads this node's fields from the coder, as version `docVersion` wrote them.
    bool decodeFields(QuillMarigoldUnarchiver &coder);
    Secret *topmost();

  private:
    Secret *m_parent = nullptr;
    std::optional<std::vector<Ptr>> m_children;
    QString m_name;
    QByteArray m_rtfData;
    bool m_rtfdFlag = false;
    quint64 m_dataRevision = nextDataRevision();
    bool m_justCreatedFlag = false;
    bool m_expandedFlag = false;
    bool m_visibleFlag = false;
    quint32 m_number = 0;
    quint32 m_counter = 0;
    // The children stand in the order of this sort mode (set by a resort, kept by inserts in place
    // and removals); a node whose order is not known has none.
    std::optional<qint32> m_sortedFor;
    Ptr m_undoParent;
    SecretSelection m_selection;
    // The node's image for a save and, for a folder, its children's (see TreeImage): kept until
    // what they show changes, remade by the next snapshot. A node without its image never stands
    // in a folder whose children's images are kept.
    mutable std::shared_ptr<TreeImageNode> m_image;
    mutable std::shared_ptr<const TreeImageChildren> m_childImages;
    friend class TreeImage;
    // This node's archived fields changed.
    void imageChanged();
    // The children of this folder changed, or their order.
    void childImagesChanged();

    struct ExportFilter;
    qint64 exportFilteredToArray(platform::cf::MutableArrayRef array, const ExportFilter *filter) const;
    static Ptr importNode(platform::cf::TypeRef dictionary, int depth);
    static quint64 nextDataRevision();
    static void structureChanged();
    // Where `child` belongs among the children in the order of `mode`.
    std::vector<Ptr>::iterator sortedPlaceOf(const Secret &child, qint32 mode);
};
