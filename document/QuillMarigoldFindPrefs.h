// The find settings of the whole program: the search and replacement texts and four switches,
// shared by the find panel and every document, kept for the run only. The search text follows the
// find buffer both ways.
#pragma once

#include <QString>

class QuillMarigoldFindPrefs
{
  public:
    static QuillMarigoldFindPrefs &sharedInstance();

    const QString &getSearchString() const { return searchString; }
    const QString &getReplaceString() const { return replaceString; }
    bool allEntries() const { return allEntriesFlag; }
    bool replaceAllOnSelection() const { return replaceAllOnSelectionFlag; }
    bool ignoreCase() const { return ignoreCaseFlag; }
    bool wholeWords() const { return wholeWordsFlag; }

    // Also puts the text into the find buffer.
    void setSearchString(const QString &string);
    void setReplaceString(const QString &string);
    void setAllEntries(bool flag) { allEntriesFlag = flag; }
    void setReplaceAllOnSelection(bool flag) { replaceAllOnSelectionFlag = flag; }
    void setIgnoreCase(bool flag) { ignoreCaseFlag = flag; }
    void setWholeWords(bool flag) { wholeWordsFlag = flag; }

    // Takes the find buffer's text as the search text when there is a non-empty one.
    void loadSearchStringFromPasteboard();

    // Test seam: the settings as a new program run starts with them.
    void resetForTesting();

  private:
    QuillMarigoldFindPrefs();

    QString searchString;
    QString replaceString;
    bool allEntriesFlag = true;
    bool replaceAllOnSelectionFlag = false;
    bool ignoreCaseFlag = true;
    bool wholeWordsFlag = false;
};
