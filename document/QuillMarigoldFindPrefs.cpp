/*
 * Holds a single in-memory set of find settings, passing each new search text on to the find
 * buffer and reading that buffer at construction and on request.
 */
#include "document/QuillMarigoldFindPrefs.h"

#include "platform/ui/FindPasteboard.h"

QuillMarigoldFindPrefs &QuillMarigoldFindPrefs::sharedInstance()
{
    static QuillMarigoldFindPrefs prefs;
    return prefs;
}

QuillMarigoldFindPrefs::QuillMarigoldFindPrefs()
{
    loadSearchStringFromPasteboard();
}

void QuillMarigoldFindPrefs::setSearchString(const QString &string)
{
    m_searchString = string;
    platform::ui::setFindPasteboardString(m_searchString);
}

void QuillMarigoldFindPrefs::setReplaceString(const QString &string)
{
    m_replaceString = string;
}

void QuillMarigoldFindPrefs::loadSearchStringFromPasteboard()
{
    const QString text = platform::ui::findPasteboardString();
    if (!text.isEmpty())
        setSearchString(text);
}

// The temporary's constructor reads the find buffer again, so a text left there survives the
// reset.
void QuillMarigoldFindPrefs::resetForTesting()
{
    *this = QuillMarigoldFindPrefs();
}
