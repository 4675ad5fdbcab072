// The document's tree editing: new entries and folders, duplicates, deletion with the tree's undo,
// the one road by which secrets enter the tree, the date and time entries and the look-up by name.
#pragma once

#include "platform/ui/Document.h"
#include "store/RootSecret.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QuillMarigoldOutlineView;
class QuillMarigoldTextView;

class DocumentEditing : public QObject
{
  public:
    // What editing needs of its document: the tree, the views, the selection and the change count.
    class Host
    {
      public:
        virtual const RootSecret::Ptr &rootSecret() const = 0;
        virtual bool isLocked() const = 0;
        virtual QuillMarigoldOutlineView *outlineView() const = 0;
        virtual QuillMarigoldTextView *textView() const = 0;
        virtual bool textViewHasFocus() const = 0;
        // The secret whose text the text view shows; null when none.
        virtual const Secret::Ptr &lastSelectedSecret() const = 0;
        virtual Secret::Ptr selectedSecret() const = 0;
        virtual std::vector<Secret::Ptr> selectedSecrets() const = 0;
        virtual qint32 numberOfSelectedSecrets() const = 0;
        virtual Secret::Ptr commonAncestorOfSelectedSecrets() const = 0;
        virtual void selectSecret(const Secret *secret) = 0;
        virtual void selectSecrets(const std::vector<Secret::Ptr> &secrets) = 0;
        // Ends a rename and stores the shown text, then selects nothing.
        virtual void endEditAndDeselect() = 0;
        virtual void storeTextView() = 0;
        virtual void updateSecret(Secret *secret, bool updateChildren) = 0;
        virtual void initExpansions(Secret *secret) = 0;
        virtual void updateChangeCount(platform::ui::ChangeKind kind) = 0;

      protected:
        ~Host() = default;
    };

    // The tree's undo is the platform document's.
    DocumentEditing(Host &host, platform::ui::Document &document);
    ~DocumentEditing() override;

    void newEntry(QObject *sender);
    void newFolder(QObject *sender);
    void duplicate(QObject *sender);
    // The menu's Delete: the selected secrets, after asking under "AskBeforeDeleting".
    void delete_(QObject *sender);
    // Removes the secrets and registers the undo that puts them back.
    void doDelete(const std::vector<Secret::Ptr> &secrets);
    // Puts deleted secrets back at the end of their former folders and selects them.
    void undoDelete(const std::vector<Secret::Ptr> &secrets);
    // The tree's half of a delete, which the redo of a delete runs again.
    void removeSecrets(const std::vector<Secret::Ptr> &secrets);
    // The menu's Undo and Redo: the text's own while the text view has the focus, else the tree's.
    void undo(QObject *sender);
    void redo(QObject *sender);
    // The text view has the focus and shows an entry: Undo and Redo are the text's.
    bool textUndoApplies() const;
    // Adds entry (which lies in no tree) to the folder (null: the root) at ordinal withNumber (-1
    // appends), reloads, selects it and counts a change; with editMode its name opens for editing.
    bool insertEntry(const Secret::Ptr &entry, const Secret::Ptr &asChildOf, bool editMode,
                     qint32 withNumber);
    // insertEntry without the reload and selection, for callers that insert many secrets at once.
    bool addSecret(const Secret::Ptr &entry, const Secret::Ptr &asChildOf, qint32 withNumber);
    // A new entry named after the current date, time, or both; while the text view has the focus,
    // the date or time goes into the text instead.
    void pasteCurrentDate(QObject *sender);
    void pasteCurrentTime(QObject *sender);
    void pasteCurrentDateAndTime(QObject *sender);
    // The first secret in tree order (entries only, unless folder) whose name holds name, ignoring case.
    Secret::Ptr findSecretByName(const QString &name, bool folder);
    // The clock of the date and time entries (the system's by default).
    void setClock(std::function<QDateTime()> clock);

  private:
    void newSecret(bool isFolder);
    void pasteCurrent(int kind);

    Host &m_host;
    platform::ui::Document &m_document;
    std::function<QDateTime()> m_clock;
};
