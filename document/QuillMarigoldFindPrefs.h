// The find settings of the whole program: the search and replacement texts and four switches,
// shared by the find panel and every document, kept for the run only. The search text follows the
// find buffer both ways.
#pragma once

#include <QString>

class QuillMarigoldFindPrefs
{
  public:
    static QuillMarigoldFindPrefs &sharedInstance();

    const QString &getSearchString() const { return m_searchString; }
    const QString &getReplaceString() const { return m_replaceString; }
    bool allEntries() const { return m_allEntriesFlag; }
    bool replaceAllOnSelection() const { return m_replaceAllOnSelectionFlag; }
    bool ignoreCase() const { return m_ignoreCaseFlag; }
    bool wholeWords() const { return m_wholeWordsFlag; }

    // Also puts the text into the find buffer.
    void setSearchString(const QString &string);
    void setReplaceString(const QString &string);
    void setAllEntries(bool flag) { m_allEntriesFlag = flag; }
    void setReplaceAllOnSelection(bool flag) { m_replaceAllOnSelectionFlag = flag; }
    void setIgnoreCase(bool flag) { m_ignoreCaseFlag = flag; }
    void setWholeWords(bool flag) { m_wholeWordsFlag = flag; }

    // Takes the find buffer's text as the search text when there is a non-empty one.
    void loadSearchStringFromPasteboard();

    // Test seam: the settings as a new program run starts with them.
    void resetForTesting();

  private:
    QuillMarigoldFindPrefs();

    QString m_searchString;
    QString m_replaceString;
    bool m_allEntriesFlag = true;
    bool m_replaceAllOnSelectionFlag = false;
    bool m_ignoreCaseFlag = true;
    bool m_wholeWordsFlag = false;
};
