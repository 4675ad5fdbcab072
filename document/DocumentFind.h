// Find and replace in one document: the search over the stored texts of the visible entries in
// tree order, one entry's replacement of every match, and the seven menu commands around them.
// The search and replacement texts and the switches are the program's find settings
// (QuillMarigoldFindPrefs), which the find panel shares.
#pragma once

#include "document/FindText.h"
#include "platform/ui/Document.h"
#include "store/RootSecret.h"
#include "store/Secret.h"

#include <QObject>
#include <QString>

#include <optional>

class EntryTextCache;
class QuillMarigoldTextView;

class DocumentFind : public QObject
{
    Q_OBJECT
  public:
    // What find and replace read and change of the document it works in.
    class Host
    {
      public:
        virtual const RootSecret::Ptr &rootSecret() const = 0;
        virtual bool isLocked() const = 0;
        virtual QuillMarigoldTextView *textView() const = 0;
        // The entry whose text the text view shows.
        virtual const Secret::Ptr &lastSelectedSecret() const = 0;
        virtual Secret::Ptr selectedSecret() const = 0;
        virtual void selectSecret(const Secret *secret) = 0;
        virtual void scrollToSecret(const Secret *secret) = 0;
        virtual void storeTextView() = 0;
        virtual void updateTextView() = 0;
        virtual void updateChangeCount(platform::ui::ChangeKind kind) = 0;
        // The plain texts of the entries, shared with the quick filter.
        virtual EntryTextCache &entryTextCache() = 0;

      protected:
        ~Host() = default;
    };

    explicit DocumentFind(Host &host);

    // The menu's Find commands.
    void findAction(QObject *sender);
    void findNextAction(QObject *sender);
    void findPreviousAction(QObject *sender);
    void findSelectionAction(QObject *sender);
    void jumpToSelectionAction(QObject *sender);
    void replaceAction(QObject *sender);
    void replaceAllAction(QObject *sender);
    // Searches the stored text of start from position (findtext::NotFound: the whole text) and, with
    // all, the visible entries after it (before it, with findtext::Backwards) in tree order, up to
    // the tree's end. The match found is selected in the outline and in the text view; false when
    // there is none. Folders and hidden entries are passed over.
    bool find(const QString &text, bool all, bool wholeWords, const Secret::Ptr &start, quint64 position,
              quint32 options);
    // Replaces the matches of text in the stored note of in within range (location
    // findtext::NotFound: the whole text), each search going on behind the inserted text, and stores
    // the note in its own format (RTFD or RTF), counting a change that cannot be undone. False, with
    // nothing stored, when nothing was replaced.
    bool replaceAll(const QString &text, const QString &with, const Secret::Ptr &in, bool wholeWords,
                    SecretSelection range, quint32 options);

  private:
    // Find Next or Previous from the selection.
    void findFromSelection(bool backwards);
    // The text prepared for searching kept texts; made again only when the text changes (Replace
    // All asks once an entry).
    const findtext::Needle &needleFor(const QString &text);

    Host &m_host;
    std::optional<findtext::Needle> m_needle;
};
