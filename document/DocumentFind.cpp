// The document's find and replace: the search over the stored texts of the visible entries in tree
// order, one entry's replacement of every match, and the seven menu commands around them. The
// texts searched come from the document's kept plain texts, so a search reads only notes that
// changed since the last one; Replace All goes through the rich-text layer for the entries that
// hold a match and for no other.
#include "document/DocumentFind.h"

#include "document/EntryTextCache.h"
#include "document/FindText.h"
#include "document/QuillMarigoldFindPrefs.h"
#include "document/QuillMarigoldFindWindow.h"
#include "document/QuillMarigoldTextView.h"
#include "platform/memory/Wipe.h"
#include "platform/text/RichText.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Resources.h"

#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

#include <optional>

using findtext::NotFound;
using findtext::Range;
using platform::ui::beep;
using platform::ui::localizedString;

namespace
{

// How many entries ahead a walk reads at once when their texts are not kept yet.
constexpr int kPrefetchBatch = 512;

quint32 forwardOptions(const QuillMarigoldFindPrefs &prefs)
{
    return findtext::Literal | (prefs.ignoreCase() ? findtext::CaseInsensitive : 0u);
}

bool isSearchedEntry(const Secret &secret)
{
    return !secret.isFolder() && secret.isVisible();
}

// The text of a selection as searches see it: paragraph ends as line feeds, as in the stored texts.
QString searchTextOf(const QTextCursor &cursor)
{
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

// The first match in text from range on (the last, backwards) that stands, whole words asked.
std::optional<Range> findInText(const QString &text, const QString &wanted, bool wholeWords, Range range,
                                quint32 options)
{
    while (true) {
        const std::optional<Range> match = findtext::search(text, wanted, range, options);
        if (!match || !wholeWords || findtext::isWholeWord(text, *match))
            return match;
        // Beyond the rejected match in the search's direction; forward this never starts again at
        // the text's beginning, even at its very end.
        if (options & findtext::Backwards)
            range = {range.location, match->location - range.location};
        else
            range = {match->end(), range.end() - match->end()};
    }
}

// The same in an entry's text: the kept text answers where it can, and where it tells only that a
// match may be there (case counted, whole words asked), the note's own text decides.
std::optional<Range> findInEntry(EntryTextCache &texts, const Secret &entry, const findtext::Needle &needle,
                                 bool wholeWords, Range range, quint32 options)
{
    std::optional<Range> match = texts.keptText(entry).search(needle, range, options);
    if (!match || (!wholeWords && texts.keptText(entry).answersExactly(options)))
        return match;
    QString plain = EntryTextCache::plainText(entry);
    match = findInText(plain, needle.text, wholeWords, range, options);
    platform::memory::wipe(plain);
    return match;
}

// The replacement's characters take the first replaced character's look; an attachment's character
// gives its look without the attachment.
QTextCharFormat formatForReplacement(const QTextDocument &document, int position)
{
    QTextCursor at(const_cast<QTextDocument *>(&document));
    at.setPosition(position + 1);
    QTextCharFormat format = at.charFormat();
    if (format.objectType() != QTextFormat::NoObject || format.isImageFormat()) {
        format.setObjectType(QTextFormat::NoObject);
        for (int property :
             {int(QTextFormat::ImageName), int(QTextFormat::ImageWidth), int(QTextFormat::ImageHeight),
              int(QTextFormat::ImageQuality), int(platform::text::AttachmentKeyProperty),
              int(platform::text::AttachmentFileProperty), int(platform::text::AttachmentFileNameProperty),
              int(platform::text::AttachmentWidthTwipsProperty),
              int(platform::text::AttachmentHeightTwipsProperty),
              int(platform::text::AttachmentIconProperty)})
            format.clearProperty(property);
    }
    return format;
}

} // namespace

DocumentFind::DocumentFind(Host &host) : m_host(host)
{
}

// --- the engines

bool DocumentFind::find(const QString &text, bool all, bool wholeWords, const Secret::Ptr &start,
                        quint64 position, quint32 options)
{
    // An empty text matches nothing anywhere: no note needs reading to know.
    if (text.isEmpty())
        return false;
    const bool backwards = options & findtext::Backwards;
    const auto step = [backwards](const Secret &secret) {
        return backwards ? secret.prevInTree() : secret.nextInTree();
    };
    const findtext::Needle &needle = needleFor(text);
    EntryTextCache &texts = m_host.entryTextCache();
    Secret::Ptr current = start;
    while (current) {
        if (isSearchedEntry(*current)) {
            // A fill under way makes the texts ahead on every core, in the walk's order from the
            // top: the walk that reaches one it has not made yet waits for it, not for the whole
            // fill, and reads no note twice.
            if (all && !texts.isKept(*current))
                texts.awaitKept(*current);
            if (all && !texts.isKept(*current)) {
                // The notes ahead are read together, on several cores, before the walk reaches them.
                std::vector<const Secret *> ahead;
                for (Secret::Ptr next = current; next && int(ahead.size()) < kPrefetchBatch;
                     next = step(*next))
                    if (isSearchedEntry(*next))
                        ahead.push_back(next.get());
                texts.prefetch(ahead);
            }
            const Range range = findtext::searchRange(texts.keptText(*current).size(), position, options);
            if (const std::optional<Range> match =
                    findInEntry(texts, *current, needle, wholeWords, range, options)) {
                m_host.selectSecret(current.get());
                // The outline shows the entry's text on selecting it; a row it could not select leaves
                // another entry's text in the view, which the match must not be marked in.
                if (QuillMarigoldTextView *shown = m_host.textView();
                    shown && m_host.lastSelectedSecret() == current) {
                    QuillMarigoldTextView &view = *shown;
                    const int end = std::max(0, view.document()->characterCount() - 1);
                    QTextCursor cursor = view.textCursor();
                    cursor.setPosition(int(std::min<qsizetype>(match->location, end)));
                    cursor.setPosition(int(std::min<qsizetype>(match->end(), end)), QTextCursor::KeepAnchor);
                    view.setTextCursor(cursor);
                    view.ensureCursorVisible();
                    view.viewport()->update();
                    view.setFocus(Qt::OtherFocusReason);
                }
                return true;
            }
        }
        if (!all)
            return false;
        current = step(*current);
        position = NotFound;
    }
    return false;
}

const findtext::Needle &DocumentFind::needleFor(const QString &text)
{
    if (!m_needle || m_needle->text != text)
        m_needle.emplace(text);
    return *m_needle;
}

bool DocumentFind::replaceAll(const QString &text, const QString &with, const Secret::Ptr &in,
                              bool wholeWords, SecretSelection range, quint32 options)
{
    if (!in || in->isFolder() || text.isEmpty() || in->RTFData().isEmpty())
        return false;
    options &= ~quint32(findtext::Backwards);
    const auto rangeIn = [&range](qsizetype length) {
        if (range.location == NotFound)
            return Range{0, length};
        const qsizetype location = qsizetype(std::min<quint64>(range.location, quint64(length)));
        return Range{location, qsizetype(std::min<quint64>(range.length, quint64(length - location)))};
    };
    // The kept text tells, without the rich-text layer, whether the note holds a match at all.
    {
        EntryTextCache &texts = m_host.entryTextCache();
        const Range within = rangeIn(texts.keptText(*in).size());
        if (!findInEntry(texts, *in, needleFor(text), wholeWords, within, options))
            return false;
    }

    // Every character inserted stands for one in the text, line ends included, so that the copy
    // searched below keeps the note's positions.
    QString inserted = with;
    inserted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    inserted.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    inserted.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));

    QTextDocument note;
    const bool read = in->isRTFD() ? platform::text::readRtfd(in->RTFData(), note)
                                   : platform::text::readRtf(in->RTFData(), note);
    if (!read)
        return false;
    // The searches go over a copy of the text that follows each replacement, so that every one
    // sees the text as the replacements before it left it.
    QString current = note.toRawText();
    current.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    Range searched = rangeIn(current.size());
    bool replaced = false;
    QTextCursor cursor(&note);
    cursor.beginEditBlock();
    while (true) {
        const std::optional<Range> match = findtext::search(current, text, searched, options);
        if (!match)
            break;
        if (wholeWords && !findtext::isWholeWord(current, *match)) {
            searched = {match->end(), searched.end() - match->end()};
            continue;
        }
        const QTextCharFormat format = formatForReplacement(note, int(match->location));
        cursor.setPosition(int(match->location));
        cursor.setPosition(int(match->end()), QTextCursor::KeepAnchor);
        cursor.insertText(inserted, format);
        current.replace(match->location, match->length, inserted);
        replaced = true;
        // Each search goes on behind the inserted text, to the range's end moved by the change in
        // length: a replacement that holds the text is never searched again.
        const qsizetype end = searched.end() + inserted.size() - match->length;
        const qsizetype from = match->location + inserted.size();
        searched = {from, end - from};
    }
    cursor.endEditBlock();
    if (!replaced)
        return false;
    if (in->isRTFD())
        in->setRTFDData(platform::text::writeRtfd(note));
    else
        in->setRTFData(platform::text::writeRtf(note));
    m_host.updateChangeCount(platform::ui::ChangeKind::Done);
    return true;
}

// --- the commands

void DocumentFind::findAction(QObject *)
{
    if (QuillMarigoldFindWindow *panel = QuillMarigoldFindWindow::sharedInstance())
        panel->showWindow();
}

void DocumentFind::findNextAction(QObject *)
{
    findFromSelection(false);
}

void DocumentFind::findPreviousAction(QObject *)
{
    findFromSelection(true);
}

void DocumentFind::findFromSelection(bool backwards)
{
    if (m_host.isLocked()) {
        beep();
        return;
    }
    const QuillMarigoldFindPrefs &prefs = QuillMarigoldFindPrefs::sharedInstance();
    const Secret::Ptr selected = m_host.selectedSecret();
    const RootSecret::Ptr &root = m_host.rootSecret();
    Secret::Ptr start = selected;
    // With nothing selected the search starts at the first visible top-level secret, backwards at
    // the last one.
    if (!start && prefs.allEntries() && root) {
        const qint32 visible = root->childCount(true);
        if (visible > 0)
            start = root->childAtIndex(backwards ? visible - 1 : 0, true);
    }
    m_host.storeTextView();
    if (!start)
        return;
    quint64 position = NotFound;
    if (start == selected && !start->isFolder() && m_host.textView()) {
        const QTextCursor cursor = m_host.textView()->textCursor();
        position = quint64(backwards ? cursor.selectionStart() : cursor.selectionEnd());
    }
    const quint32 options = forwardOptions(prefs) | (backwards ? quint32(findtext::Backwards) : 0u);
    if (!find(prefs.getSearchString(), prefs.allEntries(), prefs.wholeWords(), start, position, options))
        beep();
}

void DocumentFind::findSelectionAction(QObject *)
{
    const Secret::Ptr selected = m_host.selectedSecret();
    if (!selected || selected->isFolder() || !m_host.textView()) {
        beep();
        return;
    }
    QuillMarigoldFindPrefs::sharedInstance().setSearchString(searchTextOf(m_host.textView()->textCursor()));
    if (QuillMarigoldFindWindow::isVisible())
        QuillMarigoldFindWindow::sharedInstance()->setUI();
}

void DocumentFind::jumpToSelectionAction(QObject *)
{
    const Secret::Ptr selected = m_host.selectedSecret();
    if (!selected)
        return;
    m_host.scrollToSecret(selected.get());
    if (!selected->isFolder() && m_host.textView())
        m_host.textView()->ensureCursorVisible();
}

void DocumentFind::replaceAction(QObject *)
{
    const Secret::Ptr selected = m_host.selectedSecret();
    // A view that shows no text it can keep (an unreadable note) takes no typing either.
    if (!selected || selected->isFolder() || !m_host.textView() || m_host.textView()->isReadOnly()) {
        beep();
        return;
    }
    m_host.textView()->insertPlainText(QuillMarigoldFindPrefs::sharedInstance().getReplaceString());
}

void DocumentFind::replaceAllAction(QObject *)
{
    if (m_host.isLocked()) {
        beep();
        return;
    }
    platform::ui::Alert alert;
    alert.style = platform::ui::Alert::Style::Critical;
    alert.messageText = localizedString(QStringLiteral("NoUndoTitle"));
    alert.informativeText = localizedString(QStringLiteral("NoUndoMessage"));
    alert.addButton(localizedString(QStringLiteral("OK")));
    alert.setEscapeButton(alert.addButton(localizedString(QStringLiteral("Abort"))));
    QPointer<DocumentFind> self = this;
    const int answer = alert.runModal();
    if (!self || answer != platform::ui::Alert::FirstButtonReturn)
        return;
    // The alert's loop may have let the document lock meanwhile: a locked tree is never changed.
    if (m_host.isLocked()) {
        beep();
        return;
    }
    m_host.storeTextView();
    const QuillMarigoldFindPrefs &prefs = QuillMarigoldFindPrefs::sharedInstance();
    const quint32 options = forwardOptions(prefs);
    const QString &text = prefs.getSearchString();
    const QString &with = prefs.getReplaceString();
    if (prefs.replaceAllOnSelection()) {
        const Secret::Ptr selected = m_host.selectedSecret();
        if (selected && !selected->isFolder() && m_host.textView()) {
            const QTextCursor cursor = m_host.textView()->textCursor();
            const SecretSelection range{quint64(cursor.selectionStart()),
                                        quint64(cursor.selectionEnd() - cursor.selectionStart())};
            if (!replaceAll(text, with, selected, prefs.wholeWords(), range, options))
                beep();
        }
    } else {
        Secret::Ptr first;
        const RootSecret::Ptr &root = m_host.rootSecret();
        if (prefs.allEntries())
            first = root && root->childCount(true) > 0 ? root->childAtIndex(0, true) : nullptr;
        else
            first = m_host.selectedSecret();
        if (!first) {
            beep();
        } else {
            bool changed = false;
            const SecretSelection whole{NotFound, 0};
            for (Secret::Ptr secret = first; secret;
                 secret = prefs.allEntries() ? secret->nextInTree() : nullptr)
                if (isSearchedEntry(*secret))
                    changed = replaceAll(text, with, secret, prefs.wholeWords(), whole, options) || changed;
            if (!changed)
                beep();
        }
    }
    // The view shows the stored texts again, with an undo history that cannot bring back what was
    // replaced.
    m_host.updateTextView();
}
