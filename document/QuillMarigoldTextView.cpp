/*
 * Shows and edits an entry's rich text on top of QTextEdit, with links, pictures, spelling marks
 * and its own Tab rules. Programmatic changes raise the counter m_replacing, so that only other
 * edits reach didChangeText, which marks the owning document changed and arms the link refresh.
 * Recognized links stay outside the text: m_links holds the targets and m_linkCursors, at the same
 * indexes, their moving positions. They are drawn as extra selections for the visible part. Edits,
 * scrolling and resizing drop the cached link rectangles, which are rebuilt on demand.
 */
#include "document/QuillMarigoldTextView.h"

#include "document/TextViewAccessibility.h"

#include "base/Prefs.h"
#include "document/DateTimeText.h"
#include "document/EntryTextMimeData.h"
#include "document/SpellCheckHighlighter.h"
#include "document/SpellChecker.h"
#include "platform/text/RichText.h"
#include "platform/ui/DefaultApplication.h"
#include "platform/ui/Document.h"
#include "platform/ui/Resources.h"
#include "platform/ui/UserFont.h"
#include "platform/ui/Workspace.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <algorithm>

namespace
{

constexpr double kLinkRefreshDelay = 0.3;
// Pictures dropped from files larger than this are not taken into a note.
constexpr qint64 kLargestDroppedPicture = 64LL * 1024 * 1024;

bool settingOn(const oxel::SettingKey &key)
{
    return oxel::prefsGetBool(key);
}

oxel::String spellCheckingKey()
{
    return oxel::String(oxel::kContinuousSpellCheckingEnabledKey, oxel::kCFStringEncodingUTF8);
}

// The document a paste from HTML is read into: only pictures carried inside the HTML itself (data
// URLs) are loaded; nothing is fetched from the network or read from the disk.
class PastedHtmlDocument : public QTextDocument
{
  public:
    // The undecoded bytes of each loaded picture, by URL text. insertFromMimeData stores these, so
    // that a PNG or JPEG is not encoded a second time.
    QMap<QString, QByteArray> pictureBytes;

  protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (type != QTextDocument::ImageResource || name.scheme() != QLatin1String("data"))
            return {};
        const QByteArray encoded = name.toEncoded();
        const qsizetype comma = encoded.indexOf(',');
        if (comma < 0)
            return {};
        // The header starts after the five characters of "data:". In "data:image/png;base64,AAAA"
        // the comma is at 21, which gives the 16 characters "image/png;base64", and the payload
        // starts at 22.
        const QByteArray header = encoded.mid(5, comma - 5);
        if (!header.startsWith("image/"))
            return {};
        // Percent escapes are undone before Base64, because the URL form may have escaped
        // characters that belong to the Base64 text.
        const QByteArray payload = QByteArray::fromPercentEncoding(encoded.mid(comma + 1));
        const QByteArray bytes = header.endsWith(";base64") ? QByteArray::fromBase64(payload) : payload;
        QImage image;
        if (!image.loadFromData(bytes))
            return {};
        pictureBytes.insert(name.toString(), bytes);
        return image;
    }
};

// Picture bytes as a note keeps them: PNG and JPEG unchanged, anything else as PNG.
platform::text::FileWrapper pictureFile(const QByteArray &bytes, const QImage &image)
{
    platform::text::FileWrapper file;
    // Empty bytes match neither signature, so a caller that has only a decoded image passes {} and
    // gets a PNG made from it.
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        file.fileName = QStringLiteral("Pasted Graphic.png");
        file.contents = bytes;
    } else if (bytes.startsWith("\xff\xd8\xff")) {
        file.fileName = QStringLiteral("Pasted Graphic.jpg");
        file.contents = bytes;
    } else {
        file.fileName = QStringLiteral("Pasted Graphic.png");
        QBuffer buffer(&file.contents);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    return file;
}

// The characters of [start, end) that are attachments, with their formats.
std::vector<std::pair<int, QTextCharFormat>> objectCharacters(QTextDocument *document, int start, int end)
{
    std::vector<std::pair<int, QTextCharFormat>> found;
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString text = fragment.text();
            // Each character is tested by itself, since neighbouring attachments with equal
            // formats can share one fragment, as can characters outside the range. The reported
            // position counts from the start of the document.
            for (int i = 0; i < text.size(); ++i) {
                const int position = fragment.position() + i;
                if (position >= start && position < end && text[i] == QChar::ObjectReplacementCharacter)
                    found.emplace_back(position, fragment.charFormat());
            }
        }
    }
    return found;
}

// Pictures of attachments that came from another document point at that document's images: each
// gets its picture anew in this one, keeping its own formatting and stored size.
void reattachPictures(QTextDocument *document, int start, int end)
{
    const auto characters = objectCharacters(document, start, end);
    // Back to front, so that replacing one character cannot shift the positions still to be
    // visited.
    for (auto it = characters.rbegin(); it != characters.rend(); ++it) {
        const std::optional<platform::text::FileWrapper> file = platform::text::attachmentOf(it->second);
        if (!file)
            continue;
        // Copied from the collected format, because the character that carries it is removed
        // before the new one goes in.
        const QTextImageFormat old = it->second.toImageFormat();
        QTextCursor cursor(document);
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        platform::text::insertAttachment(cursor, *file, QSizeF(old.width(), old.height()));
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + 1, QTextCursor::KeepAnchor);
        const QTextImageFormat fresh = cursor.charFormat().toImageFormat();
        // The old format is kept except for the image name and the attachment key. These two come
        // from the fresh insertion and tie the character to the picture held by this document.
        QTextImageFormat kept = old;
        kept.setName(fresh.name());
        kept.setProperty(platform::text::AttachmentKeyProperty,
                         fresh.property(platform::text::AttachmentKeyProperty));
        cursor.setCharFormat(kept);
    }
}

// Gives the rectangle, in document coordinates, around the characters [start, end) of one block.
// It is empty when the block has no layout or the range meets none of its lines.
QRectF runRect(const QTextDocument *document, const QTextBlock &block, int start, int end)
{
    const QTextLayout *layout = block.layout();
    if (!layout)
        return {};
    const QPointF origin = document->documentLayout()->blockBoundingRect(block).topLeft();
    const int base = block.position();
    QRectF rect;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const int lineStart = base + line.textStart();
        const int lineEnd = lineStart + line.textLength();
        const int from = std::max(start, lineStart);
        const int to = std::min(end, lineEnd);
        if (from >= to)
            continue;
        const qreal x1 = line.cursorToX(from - base);
        const qreal x2 = line.cursorToX(to - base);
        // In right-to-left text the end lies left of the start, hence the minimum and the absolute
        // width.
        rect |= QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
    }
    return rect.translated(origin);
}

} // namespace

namespace
{

// Assistive technology's interface for a view is made on its first event and kept: the factory of
// the view's own interface must be there before the view sends any.
QWidget *withTextViewAccessibility(QWidget *parent)
{
    // Called while the argument for the base constructor is evaluated, which puts it before the
    // construction of QTextEdit.
    installTextViewAccessibility();
    return parent;
}

} // namespace

QuillMarigoldTextView::QuillMarigoldTextView(QWidget *parent) : QTextEdit(withTextViewAccessibility(parent))
{
    setAcceptRichText(true);
    setFont(platform::ui::userFont());
    document()->setDefaultFont(platform::ui::userFont());
    setAccessibleName(platform::ui::localizedString(QStringLiteral("EntryTextViewName")));
    viewport()->setMouseTracking(true);
    // insertNow reads the time through this function, so the source of "now" can be exchanged.
    m_clock = [] { return QDateTime::currentDateTime(); };
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int, int) {
        invalidateCursorRects();
        // The flag folds a burst of edits into one queued refresh: further changes that come
        // before it runs find the flag set and queue nothing.
        if (!m_linkCursors.empty() && !m_selectionsPending) {
            // Edits move links in and out of sight; the text is laid out anew only after this signal.
            m_selectionsPending = true;
            platform::ui::performOnMainQueue(this, [this] {
                m_selectionsPending = false;
                applyLinkSelections();
            });
        }
        // Counts as an edit only outside a replacement; loading another entry must not mark the
        // document changed.
        if (m_replacing == 0)
            didChangeText();
    });
    // The link rectangles depend on the layout, which can change size without an edit, for
    // instance when lines wrap anew.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { invalidateCursorRects(); });
}

QuillMarigoldTextView::~QuillMarigoldTextView()
{
    platform::ui::cancelDelayedCall(m_resetURLsTimer);
    // The editor takes the text apart after this class's members are gone.
    disconnect(document(), nullptr, this, nullptr);
    disconnect(document()->documentLayout(), nullptr, this, nullptr);
}

void QuillMarigoldTextView::setDocument(platform::ui::Document *owner)
{
    m_document = owner;
    // The owner can be exchanged at any time, but the cursor and the spelling preference are set
    // up on the first call only.
    if (m_linkCursorMade)
        return;
    m_linkCursorMade = true;
    const QString path =
        platform::ui::Resources::pathFor(QStringLiteral("LinkCursor"), {QStringLiteral("png")});
    const QPixmap picture(path);
    // The hot spot is the pixel (7, 1) of the picture. If the picture cannot be loaded, the
    // system's pointing hand stands in.
    m_linkCursor = picture.isNull() ? QCursor(Qt::PointingHandCursor) : QCursor(picture, 7, 1);
    setContinuousSpellCheckingEnabled(oxel::prefsGetBool(spellCheckingKey(), false));
}

// --- showing an entry

void QuillMarigoldTextView::startReplacement()
{
    // A counter rather than a flag, so that nested programmatic changes do not end the protection
    // early. Each increment needs its matching decrement, or later edits would go unreported.
    ++m_replacing;
    // The old links are dropped before the text changes, as their cursors refer to the text that
    // is about to go.
    removeURLs();
}

void QuillMarigoldTextView::endReplacement()
{
    // Without this, Undo could bring the previous entry's text into this one. Both resets happen
    // while m_replacing is still raised, so any change signal they cause is not taken for an edit.
    document()->clearUndoRedoStacks();
    document()->setModified(false);
    --m_replacing;
    invalidateCursorRects();
}

bool QuillMarigoldTextView::replaceTextWithRTFD(const QByteArray &serializedRtfd)
{
    startReplacement();
    const bool ok = platform::text::readRtfd(serializedRtfd, *document());
    // Runs also when reading failed, to keep the counter balanced; the caller learns of the
    // failure from the result.
    endReplacement();
    return ok;
}

bool QuillMarigoldTextView::replaceTextWithRTF(const QByteArray &rtf)
{
    startReplacement();
    const bool ok = platform::text::readRtf(rtf, *document());
    endReplacement();
    return ok;
}

void QuillMarigoldTextView::replaceTextWithEmptyText()
{
    startReplacement();
    document()->clear();
    // An empty document has no characters to take a look from, so the format for the first typed
    // text is set explicitly, still inside the replacement.
    QTextCharFormat format;
    format.setFont(oxel::defaultTextFont());
    format.setForeground(Qt::black);
    setCurrentCharFormat(format);
    endReplacement();
}

qsizetype QuillMarigoldTextView::richTextSizeOf(const QByteArray &data, bool isRTFD)
{
    // Plain RTF is measured whole. For a package only its TXT.rtf member counts, so pictures add
    // nothing; an unreadable package or one without that member gives 0.
    if (!isRTFD)
        return data.size();
    const std::optional<platform::text::FileWrapper> package =
        platform::text::readSerializedFileWrapper(data);
    const platform::text::FileWrapper *text = package ? package->child(QStringLiteral("TXT.rtf")) : nullptr;
    return text ? text->contents.size() : 0;
}

bool QuillMarigoldTextView::replaceTextWithPreview(const QByteArray &data, bool isRTFD)
{
    // The reader takes a cut-off text up to where it stops, closing what is open.
    startReplacement();
    bool ok = false;
    if (!isRTFD) {
        ok = platform::text::readRtf(data.left(previewBytes), *document());
    } else if (std::optional<platform::text::FileWrapper> package =
                   platform::text::readSerializedFileWrapper(data)) {
        // Only the text member is shortened. The package's other members stay whole, so the
        // pictures that the kept text refers to can still be shown.
        for (platform::text::FileWrapper &member : package->children)
            if (member.fileName == QLatin1String("TXT.rtf") && !member.isDirectory)
                member.contents.truncate(previewBytes);
        ok = platform::text::readRtfdWrapper(*package, *document());
    }
    if (!ok)
        document()->clear();
    endReplacement();
    // Set on failure too: the view then holds an empty text or a part of one, which must not be
    // edited as if it were the entry.
    setReadOnly(true);
    return ok;
}

void QuillMarigoldTextView::showNotice(const QString &message, const QString &buttonTitle,
                                       std::function<void()> pressed)
{
    // The widgets are built on the first notice and reused by later ones, so the connections below
    // are made once.
    if (!m_notice) {
        m_notice = new QWidget(this);
        m_notice->setObjectName(QStringLiteral("notice"));
        m_notice->setAutoFillBackground(true);
        m_notice->setBackgroundRole(QPalette::ToolTipBase);
        auto *layout = new QHBoxLayout(m_notice);
        layout->setContentsMargins(8, 4, 8, 4);
        m_noticeLabel = new QLabel(m_notice);
        m_noticeLabel->setWordWrap(true);
        m_noticeLabel->setForegroundRole(QPalette::ToolTipText);
        m_noticeLabel->setTextFormat(Qt::PlainText);
        m_noticeButton = new QPushButton(m_notice);
        layout->addWidget(m_noticeLabel, 1);
        layout->addWidget(m_noticeButton);
        // The scroll bar comes and goes with the text's length, once the text is laid out.
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, m_notice, [this] {
            if (m_notice->isVisible())
                placeNotice();
        });
        // Runs a copy of the function, because the action may call showNotice again and so
        // overwrite m_noticePressed while it is running.
        connect(m_noticeButton, &QPushButton::clicked, this, [this] {
            // The action replaces the text, and with it this notice.
            if (const std::function<void()> action = m_noticePressed)
                action();
        });
    }
    m_noticePressed = std::move(pressed);
    m_noticeLabel->setText(message);
    m_notice->setAccessibleName(message);
    m_noticeButton->setText(buttonTitle);
    // A button needs both a title and an action. An empty message hides the whole notice, and
    // placeNotice then gives its space back to the text.
    m_noticeButton->setVisible(!buttonTitle.isEmpty() && m_noticePressed);
    m_notice->setVisible(!message.isEmpty());
    placeNotice();
}

QString QuillMarigoldTextView::noticeMessage() const
{
    // isHidden asks about the notice itself. isVisible would also be false while the window around
    // it is not shown, and the message would seem to be gone.
    return m_notice && !m_notice->isHidden() ? m_noticeLabel->text() : QString();
}

QPushButton *QuillMarigoldTextView::noticeButton() const
{
    return m_notice && !m_notice->isHidden() && !m_noticeButton->isHidden() ? m_noticeButton : nullptr;
}

void QuillMarigoldTextView::placeNotice()
{
    if (!m_notice)
        return;
    if (m_notice->isHidden()) {
        // Takes back the margin that an earlier notice had reserved at the top.
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    // Above the text, beside the scroll bar rather than under it.
    const QRect inside = contentsRect();
    // With 300 pixels inside the frame and a visible scroll bar of 15, the notice gets 285.
    const int width = inside.width() - (verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0);
    // The height follows from the width, since the label wraps. A layout that has no such relation
    // answers with a value that is not positive, and the size hint is used.
    const int forWidth = m_notice->layout()->heightForWidth(width);
    const int height = forWidth > 0 ? forWidth : m_notice->sizeHint().height();
    m_notice->setGeometry(inside.left(), inside.top(), width, height);
    // Moves the text area down by the height of the notice, so that the notice covers no line.
    setViewportMargins(0, height, 0, 0);
}

QByteArray QuillMarigoldTextView::RTFDFromText() const
{
    return platform::text::writeRtfd(*document());
}

void QuillMarigoldTextView::didChangeText()
{
    // The links are refreshed after a pause, but the document's change count is raised at once for
    // each reported edit.
    setupTimer();
    if (m_document)
        m_document->updateChangeCount(platform::ui::ChangeKind::Done);
}

// --- links

void QuillMarigoldTextView::setupTimer()
{
    if (!settingOn(oxel::keys::ClickableURLs))
        return;
    // Each edit starts the delay again, so a steady typist causes no walk over the whole text
    // until typing pauses.
    platform::ui::cancelDelayedCall(m_resetURLsTimer);
    m_resetURLsTimer = platform::ui::performAfterDelay(this, kLinkRefreshDelay, [this] { updateURLs(); });
}

void QuillMarigoldTextView::updateURLs()
{
    removeURLs();
    addURLs();
}

void QuillMarigoldTextView::removeURLs()
{
    if (!m_links.empty()) {
        m_links.clear();
        m_linkCursors.clear();
        // With the cursors gone, this hands the editor an empty list and so takes the blue
        // underlined look off the text.
        applyLinkSelections();
    }
    // Needed even when no link was recognized: links stored with the text have rectangles in the
    // cache too.
    invalidateCursorRects();
}

void QuillMarigoldTextView::addURLs()
{
    if (!settingOn(oxel::keys::ClickableURLs))
        return;
    // The desktop is asked once per scheme and walk: a handler installed meanwhile counts next time.
    QMap<QString, bool> answers;
    // Schemes that cannot be opened are refused before the desktop is asked. For the others the
    // answer is kept in answers, so ten https links cost one query. If m_acceptor is set, it
    // decides in place of the desktop.
    const linkrecognition::URLAcceptor accept = [this, &answers](const QUrl &url) {
        const QString scheme = url.scheme().toLower();
        if (!linkrecognition::isOpenableScheme(scheme))
            return false;
        auto found = answers.find(scheme);
        if (found == answers.end())
            found = answers.insert(scheme, m_acceptor ? m_acceptor(url)
                                                      : platform::ui::hasDefaultApplicationForURL(url));
        return *found;
    };
    m_links.clear();
    m_linkCursors.clear();
    // Blocks are visited in document order, so positions rise from one paragraph to the next. The
    // binary searches in applyLinkSelections and linksBetween need that order.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        linkrecognition::recognizeLinks(block.text(), block.position(), accept, m_links);
    m_linkCursors.reserve(m_links.size());
    // A cursor placed outside an edit batch works out its line position, which lays out its whole
    // paragraph; inside one it does not, and nothing is edited here.
    QTextCursor batch(document());
    batch.beginEditBlock();
    // A cursor moves along with edits: for a link at 10 of length 5, three characters typed before
    // it make the cursor span 13 to 18, while m_links still says 10. For that reason current
    // positions are read from the cursors.
    for (const linkrecognition::Link &link : m_links) {
        QTextCursor cursor(document());
        cursor.setPosition(link.position);
        cursor.setPosition(link.position + link.length, QTextCursor::KeepAnchor);
        m_linkCursors.push_back(cursor);
    }
    batch.endEditBlock();
    applyLinkSelections();
    invalidateCursorRects();
}

std::pair<int, int> QuillMarigoldTextView::visibleCharacterRange() const
{
    // The layout works in document coordinates, so the scroll offset turns the viewport's corners
    // into points that can be hit-tested.
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRect visible(scroll, viewport()->size());
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    return {layout->hitTest(visible.topLeft(), Qt::FuzzyHit),
            layout->hitTest(visible.bottomRight(), Qt::FuzzyHit)};
}

void QuillMarigoldTextView::applyLinkSelections()
{
    // Only the links in sight are handed to the editor: it lays out the text under every selection
    // it is given, and the rest of a long note need not be laid out for a look nobody sees.
    QList<ExtraSelection> selections;
    if (!m_linkCursors.empty()) {
        QTextCharFormat look;
        look.setForeground(QColor(0, 0, 255));
        look.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        const auto [first, last] = visibleCharacterRange();
        // Skips the links that end before the first visible character. With links at 1 to 5, 35 to
        // 40 and 85 to 90 and characters 30 to 80 in sight, the walk starts at the second and
        // stops at the third.
        auto it = std::partition_point(
            m_linkCursors.begin(), m_linkCursors.end(),
            [first = first](const QTextCursor &cursor) { return cursor.selectionEnd() < first; });
        for (; it != m_linkCursors.end() && it->selectionStart() <= last; ++it) {
            // A cursor without a selection belongs to a link whose text was deleted; it stays in
            // the list until the next refresh.
            if (it->hasSelection())
                selections.append(ExtraSelection{*it, look});
        }
    }
    // The call is left out when the old list and the new one are both empty. An empty list must
    // still be handed over when the old one was not, or the former underlines would remain.
    if (!selections.isEmpty() || !extraSelections().isEmpty())
        setExtraSelections(selections);
}

// Combines each cursor's present position with the target found at recognition. Links whose text
// was deleted are left out, so an index in the result need not match one in m_links.
std::vector<linkrecognition::Link> QuillMarigoldTextView::displayLinks() const
{
    std::vector<linkrecognition::Link> links;
    links.reserve(m_links.size());
    for (std::size_t i = 0; i < m_links.size(); ++i) {
        const QTextCursor &cursor = m_linkCursors[i];
        if (cursor.hasSelection())
            links.push_back(
                {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), m_links[i].url});
    }
    return links;
}

std::vector<linkrecognition::Link> QuillMarigoldTextView::linksBetween(int from, int to) const
{
    std::vector<linkrecognition::Link> links;
    // Callers may pass bounds outside the text; a range that is empty after clamping gives no
    // links.
    from = std::max(from, 0);
    to = std::min(to, document()->characterCount());
    if (from >= to)
        return links;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = fragment.position();
            const int end = start + fragment.length();
            const QTextCharFormat format = fragment.charFormat();
            // Half-open overlap test: a fragment from 5 to 10 does not belong to a range that
            // starts at 10. A fragment that overlaps in part is reported whole, not cut to the
            // range.
            if (end <= from || start >= to || !format.isAnchor() || format.anchorHref().isEmpty())
                continue;
            const QUrl url(format.anchorHref());
            if (!url.isValid())
                continue;
            // Fragments of one target next to each other are one link.
            if (!links.empty() && links.back().position + links.back().length == start &&
                links.back().url == url)
                links.back().length += fragment.length();
            else
                links.push_back({start, fragment.length(), url});
        }
    }
    // Ends rise with the starts, so the first recognized link that reaches past from can be found
    // by binary search.
    auto shown =
        std::partition_point(m_linkCursors.begin(), m_linkCursors.end(),
                             [from](const QTextCursor &cursor) { return cursor.selectionEnd() <= from; });
    for (; shown != m_linkCursors.end() && shown->selectionStart() < to; ++shown)
        if (shown->hasSelection())
            links.push_back({shown->selectionStart(), shown->selectionEnd() - shown->selectionStart(),
                             m_links[std::size_t(shown - m_linkCursors.begin())].url});
    // The stored links were added first and the recognized ones second. The stable sort merges
    // them by position and keeps the stored one in front where both start at the same place.
    std::stable_sort(links.begin(), links.end(),
                     [](const linkrecognition::Link &a, const linkrecognition::Link &b) {
                         return a.position < b.position;
                     });
    return links;
}

// Finds the target under one character. A link stored with the text comes first; a recognized one
// is looked up only when the character has no valid stored target.
std::optional<QUrl> QuillMarigoldTextView::linkAtCharacter(int position) const
{
    if (position < 0 || position >= document()->characterCount())
        return std::nullopt;
    const QTextBlock block = document()->findBlock(position);
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.contains(position))
            continue;
        const QTextCharFormat format = fragment.charFormat();
        if (format.isAnchor() && !format.anchorHref().isEmpty()) {
            const QUrl url(format.anchorHref());
            if (url.isValid())
                return url;
        }
        // A position lies in one fragment, so the remaining fragments need no look.
        break;
    }
    for (std::size_t i = 0; i < m_linkCursors.size(); ++i) {
        const QTextCursor &cursor = m_linkCursors[i];
        // The end is exclusive, so the character right after a link does not belong to it. A
        // cursor whose text is gone has equal bounds and matches nothing.
        if (position >= cursor.selectionStart() && position < cursor.selectionEnd())
            return m_links[i].url;
    }
    return std::nullopt;
}

void QuillMarigoldTextView::clickedOnLink(const QUrl &link)
{
    platform::ui::Workspace::shared().openURL(link);
}

void QuillMarigoldTextView::invalidateCursorRects()
{
    // The cache is dropped at once, but the pointer's shape is worked out later and at most once
    // per round. If the pointer is elsewhere, nothing is queued: the next mouse move asks for the
    // rectangles anyway.
    m_cursorRects.reset();
    if (m_cursorUpdatePending || !viewport()->underMouse())
        return;
    // Rebuilt once the text is laid out again, for a pointer that rests over the text.
    m_cursorUpdatePending = true;
    platform::ui::performOnMainQueue(this, [this] {
        m_cursorUpdatePending = false;
        if (viewport()->underMouse())
            updateCursorAt(viewport()->mapFromGlobal(QCursor::pos()));
    });
}

std::vector<QRect> QuillMarigoldTextView::linkCursorRects() const
{
    // The cached list is in viewport coordinates and therefore holds for one scroll position;
    // scrollContentsBy and resizeEvent invalidate it.
    if (m_cursorRects)
        return *m_cursorRects;
    std::vector<QRect> rects;
    // With the preference off, links stored with the text get no rectangle either. This early
    // answer is not cached, so switching the preference on takes effect at the next call.
    if (!settingOn(oxel::keys::ClickableURLs))
        return rects;
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRect visible(scroll, viewport()->size());
    const auto [first, last] = visibleCharacterRange();
    if (first < 0 || last < 0)
        return rects;
    const auto add = [&](const QTextBlock &block, int start, int end) {
        // Cut to the visible part in document coordinates, then moved into the viewport's: a
        // rectangle at height 500 with the view scrolled by 480 ends up at 20.
        const QRect rect = runRect(document(), block, start, end).toAlignedRect().intersected(visible);
        if (!rect.isEmpty())
            rects.push_back(rect.translated(-scroll));
    };
    const std::vector<linkrecognition::Link> shown = displayLinks();
    auto next = shown.begin();
    const QTextBlock lastBlock = document()->findBlock(last);
    for (QTextBlock block = document()->findBlock(first); block.isValid(); block = block.next()) {
        const int blockEnd = block.position() + block.length();
        // Links stored with the text: runs of one target.
        int runStart = -1;
        QString runHref;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString href = format.isAnchor() ? format.anchorHref() : QString();
            // A run ends where the target changes or the anchor stops. The same fragment may open
            // the next run right below, so links that touch are kept apart by target.
            if (runStart >= 0 && href != runHref) {
                add(block, runStart, fragment.position());
                runStart = -1;
            }
            if (runStart < 0 && !href.isEmpty()) {
                runStart = fragment.position();
                runHref = href;
            }
        }
        // Closes a run that reaches the end of the paragraph; blockEnd - 1 leaves out the
        // paragraph separator.
        if (runStart >= 0)
            add(block, runStart, blockEnd - 1);
        // Links and blocks are both in document order, so next moves forward only and each link is
        // looked at once over the whole walk.
        while (next != shown.end() && next->position < block.position())
            ++next;
        for (; next != shown.end() && next->position < blockEnd; ++next)
            add(block, next->position, next->position + next->length);
        // Stops after the last visible paragraph, so the invisible rest of a long note is not laid
        // out for this.
        if (block == lastBlock)
            break;
    }
    m_cursorRects = rects;
    return rects;
}

void QuillMarigoldTextView::updateCursorAt(const QPoint &viewportPosition)
{
    const std::vector<QRect> rects = linkCursorRects();
    const bool overLink = std::any_of(rects.begin(), rects.end(),
                                      [&](const QRect &rect) { return rect.contains(viewportPosition); });
    // Outside links the shape also tells whether the text can be edited: an arrow when it is
    // read-only, a text beam otherwise.
    if (overLink)
        viewport()->setCursor(m_linkCursor);
    else
        viewport()->setCursor(isReadOnly() ? Qt::ArrowCursor : Qt::IBeamCursor);
}

// Gives the character directly under a viewport point, or -1 beside the text. Clicks on links
// depend on this exactness.
int QuillMarigoldTextView::characterIndexAt(const QPoint &viewportPosition) const
{
    const QPointF point =
        QPointF(viewportPosition) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // The fuzzy test answers with the nearest position even for a point in empty space, so it
    // serves only to find the paragraph; the lines are checked below.
    const int hit = document()->documentLayout()->hitTest(point, Qt::FuzzyHit);
    if (hit < 0)
        return -1;
    const QTextBlock block = document()->findBlock(hit);
    const QTextLayout *layout = block.layout();
    if (!layout)
        return -1;
    const QPointF local = point - document()->documentLayout()->blockBoundingRect(block).topLeft();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        // The natural rectangle covers the text itself and not the full width of the line, so a
        // click to the right of a short line hits no character.
        if (!line.naturalTextRect().contains(local))
            continue;
        const int index = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
        if (index < line.textStart() || index >= line.textStart() + line.textLength())
            return -1;
        return block.position() + index;
    }
    return -1;
}

void QuillMarigoldTextView::scrollContentsBy(int dx, int dy)
{
    // The base class goes first: the selections and rectangles are computed from the new scroll
    // position.
    QTextEdit::scrollContentsBy(dx, dy);
    applyLinkSelections();
    invalidateCursorRects();
}

void QuillMarigoldTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // Comes before the link selections, because the notice sets the viewport's margin and with it
    // what is in sight.
    placeNotice();
    applyLinkSelections();
    invalidateCursorRects();
}

void QuillMarigoldTextView::mousePressEvent(QMouseEvent *event)
{
    m_pressedLink.reset();
    if (event->button() == Qt::LeftButton) {
        m_pressPosition = event->position().toPoint();
        // The link is noted at the press, before the base class handles the event. Nothing opens
        // until the release.
        m_pressedLink = linkAtCharacter(characterIndexAt(m_pressPosition));
    }
    QTextEdit::mousePressEvent(event);
}

void QuillMarigoldTextView::mouseMoveEvent(QMouseEvent *event)
{
    QTextEdit::mouseMoveEvent(event);
    updateCursorAt(event->position().toPoint());
}

void QuillMarigoldTextView::mouseReleaseEvent(QMouseEvent *event)
{
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !m_pressedLink)
        return;
    // Taken out of the member at once, so that one press can open a link only once.
    const std::optional<QUrl> pressed = std::exchange(m_pressedLink, std::nullopt);
    const QPoint position = event->position().toPoint();
    // A longer way counts as selecting text and not as a click. With a threshold of 10, a press at
    // (100, 50) and a release at (104, 53) have distance 7 and still click.
    if ((position - m_pressPosition).manhattanLength() >= QApplication::startDragDistance())
        return;
    // The release must be over the same target as the press. Beside the text there is no link,
    // which is unequal to the pressed one.
    if (linkAtCharacter(characterIndexAt(position)) == pressed)
        clickedOnLink(*pressed);
}

// Leaving the view refreshes the links at once, without waiting for the typing delay.
void QuillMarigoldTextView::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    // The view gives the focus away; another window or a popup menu coming up does not take it.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        updateURLs();
}

// --- Tab

bool QuillMarigoldTextView::event(QEvent *event)
{
    // Tab is this view's own, also where the widget would move the focus by itself (read-only).
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        // Alt and Ctrl are let through, as keyPressEvent gives them a meaning. Shift+Tab does not
        // match and is left to the widget.
        if (key->key() == Qt::Key_Tab && (modifiers & ~(Qt::AltModifier | Qt::ControlModifier)) == 0) {
            if (event->type() == QEvent::ShortcutOverride) {
                // Claims the key ahead of any shortcut; it then comes back as a key press and is
                // handled below.
                event->accept();
                return true;
            }
            keyPressEvent(key);
            return true;
        }
    }
    return QTextEdit::event(event);
}

void QuillMarigoldTextView::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() != Qt::Key_Tab || (modifiers & ~(Qt::AltModifier | Qt::ControlModifier)) != 0) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    // Alt stands for the Option key; Ctrl as well, for desktops whose window manager takes Alt-Tab.
    const bool option = modifiers != Qt::NoModifier;
    const bool cycles = settingOn(oxel::keys::OptionTabCyclesFocus);
    // With the preference on, Alt+Tab moves the focus and Tab types a tab; with it off, the two
    // are swapped. In a read-only text both move the focus, since nothing can be typed.
    if (isReadOnly() || option == cycles)
        moveFocusOn();
    else
        insertPlainText(QStringLiteral("\t"));
}

void QuillMarigoldTextView::moveFocusOn()
{
    // A listener decides where the focus goes. Without one, the usual focus chain applies, so that
    // the key does not end in nothing.
    if (isSignalConnected(QMetaMethod::fromSignal(&QuillMarigoldTextView::tabInTextViewPressed)))
        Q_EMIT tabInTextViewPressed();
    else
        focusNextChild();
}

// --- traits

bool QuillMarigoldTextView::hasTrait(Trait trait) const
{
    // The format's font includes the document's default font (a bold default counts as bold).
    const QFont font = currentCharFormat().font().resolve(document()->defaultFont());
    switch (trait) {
    case Trait::Bold:
        // Demi-bold and heavier weights count as bold, so toggling them switches to the normal
        // weight.
        return font.weight() >= QFont::DemiBold;
    case Trait::Italic:
        return font.italic();
    case Trait::Underline:
        return font.underline();
    }
    return false;
}

void QuillMarigoldTextView::toggleTrait(Trait trait)
{
    if (isReadOnly())
        return;
    // The new state is the opposite of the current format's, so a selection with mixed formatting
    // ends up uniform.
    const bool on = !hasTrait(trait);
    QTextCharFormat change;
    switch (trait) {
    case Trait::Bold:
        change.setFontWeight(on ? QFont::Bold : QFont::Normal);
        break;
    case Trait::Italic:
        change.setFontItalic(on);
        break;
    case Trait::Underline:
        change.setFontUnderline(on);
        break;
    }
    // Merging touches just the one property set above; font family, size and colour stay as they
    // are.
    mergeCurrentCharFormat(change);
}

// --- paste as plain text, date and time

void QuillMarigoldTextView::pasteAsPlainText()
{
    if (isReadOnly())
        return;
    // Every part of the look is set explicitly, so that the pasted text inherits nothing from the
    // text around it.
    QTextCharFormat typing;
    typing.setFont(oxel::defaultTextFont());
    typing.setForeground(Qt::black);
    typing.setUnderlineStyle(QTextCharFormat::NoUnderline);
    typing.setVerticalAlignment(QTextCharFormat::AlignNormal);
    const QString text = QGuiApplication::clipboard()->text();
    QTextCursor cursor = textCursor();
    // Groups removal and insertion into one undo step. With no text on the clipboard, the selected
    // text is still removed.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.setCharFormat(typing);
    if (!text.isEmpty())
        cursor.insertText(text, typing);
    cursor.endEditBlock();
    // textCursor() gave a copy, so the moved cursor has to be set back. The format after it makes
    // typing go on in the plain look.
    setTextCursor(cursor);
    setCurrentCharFormat(typing);
    ensureCursorVisible();
}

void QuillMarigoldTextView::insertNow(int kind)
{
    if (isReadOnly())
        return;
    // The view's locale shapes the text, and a selection is replaced as it is with typing.
    insertPlainText(formattedDateTime(DateTimeKind(kind), m_clock(), locale()));
}

void QuillMarigoldTextView::pasteCurrentDate()
{
    insertNow(int(DateTimeKind::Date));
}

void QuillMarigoldTextView::pasteCurrentTime()
{
    insertNow(int(DateTimeKind::Time));
}

void QuillMarigoldTextView::pasteCurrentDateAndTime()
{
    insertNow(int(DateTimeKind::DateAndTime));
}

// --- attachments, copy and paste

std::optional<platform::text::FileWrapper> QuillMarigoldTextView::selectedAttachment() const
{
    const QTextCursor cursor = textCursor();
    // An attachment takes up exactly one character, so a longer or an empty selection cannot be a
    // single attachment.
    if (cursor.selectionEnd() - cursor.selectionStart() != 1)
        return std::nullopt;
    return platform::text::attachmentAt(*document(), cursor.selectionStart());
}

QString QuillMarigoldTextView::rtfdMimeType()
{
    return EntryTextMimeData::rtfdMimeType();
}

QMimeData *QuillMarigoldTextView::createMimeDataFromSelection() const
{
    auto *data =
        new EntryTextMimeData(QTextEdit::createMimeDataFromSelection(), QTextDocumentFragment(textCursor()),
                              selectedAttachment(), m_temporaryFiles.data(), m_attachmentLifetime);
    // The handler holds the shared list itself and not this view, so it can still record a file
    // after the view is gone.
    data->setWrittenHandler([files = m_handedOutFiles](const QString &path) { files->append(path); });
    // Entries whose data object was destroyed meanwhile are removed here, which keeps the list
    // from growing with every copy.
    std::erase_if(m_handedOut, [](const QPointer<EntryTextMimeData> &handed) { return handed.isNull(); });
    m_handedOut.emplace_back(data);
    return data;
}

// Withdraws what copying and dragging handed out: clipboard contents that are still the view's
// own, files promised for attachments and files already written.
void QuillMarigoldTextView::takeBackHandedOutData()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        if (mode == QClipboard::Selection && !clipboard->supportsSelection())
            continue;
        // While the program owns a clipboard it answers with the object it was given; once another
        // program took it, the data is that program's and stays.
        const QMimeData *current = clipboard->mimeData(mode);
        // Compares addresses: another program's data is a different object and is left on the
        // clipboard.
        const bool ours = current && std::any_of(m_handedOut.cbegin(), m_handedOut.cend(),
                                                 [current](const QPointer<EntryTextMimeData> &handed) {
                                                     return handed.data() == current;
                                                 });
        if (ours)
            clipboard->clear(mode);
    }
    // A drag still under way keeps its data, but no longer its file.
    for (const QPointer<EntryTextMimeData> &handed : m_handedOut)
        if (handed)
            handed->discardFile();
    // Empties the shared list in place. Handlers that are still alive point to the same list, so
    // files they write later are recorded for the next call.
    const QStringList files = std::exchange(*m_handedOutFiles, QStringList());
    TemporaryFile *temporary = m_temporaryFiles ? m_temporaryFiles.data() : TemporaryFile::sharedInstance();
    for (const QString &path : files)
        temporary->removeNow(path);
}

namespace
{

std::vector<platform::text::FileWrapper> picturesOf(const QMimeData *source)
{
    std::vector<platform::text::FileWrapper> pictures;
    if (source->hasImage()) {
        // The encoded bytes are preferred to the decoded image, since pictureFile can then store
        // them unchanged. They must decode first; otherwise the next type is tried and finally the
        // image itself.
        for (const char *type : {"image/png", "image/jpeg"}) {
            const QByteArray bytes = source->data(QLatin1String(type));
            QImage image;
            if (!bytes.isEmpty() && image.loadFromData(bytes)) {
                pictures.push_back(pictureFile(bytes, image));
                return pictures;
            }
        }
        const QImage image = qvariant_cast<QImage>(source->imageData());
        if (!image.isNull())
            pictures.push_back(pictureFile({}, image));
        return pictures;
    }
    if (!source->hasUrls())
        return pictures;
    for (const QUrl &url : source->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        // Size and type are checked before the file is read, so a large or unsuitable file is not
        // loaded into memory. Files that fail a check are skipped and the others are still taken.
        if (!info.isFile() || info.size() > kLargestDroppedPicture ||
            QImageReader(info.filePath()).format().isEmpty())
            continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        platform::text::FileWrapper picture;
        picture.fileName = info.fileName();
        picture.contents = file.readAll();
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

} // namespace

bool QuillMarigoldTextView::canInsertFromMimeData(const QMimeData *source) const
{
    // Has to cover the forms that insertFromMimeData handles itself; for a form refused here, the
    // editor would not offer the paste or the drop.
    if (source->hasFormat(rtfdMimeType()) || source->hasImage())
        return true;
    if (source->hasUrls()) {
        const QList<QUrl> urls = source->urls();
        if (std::any_of(urls.begin(), urls.end(), [](const QUrl &url) {
                return url.isLocalFile() && !QImageReader(url.toLocalFile()).format().isEmpty();
            }))
            return true;
    }
    return QTextEdit::canInsertFromMimeData(source);
}

bool QuillMarigoldTextView::insertRichText(const QByteArray &serializedRtfd, QTextCursor &cursor)
{
    QTextDocument pasted;
    // Read into a separate document first: if that fails, neither the selection nor the text has
    // been touched and the caller can try another form.
    if (!platform::text::readRtfd(serializedRtfd, pasted))
        return false;
    cursor.removeSelectedText();
    // Taken after the selection is removed. Inserting leaves the cursor behind the new text, so
    // start and the cursor's position bound exactly what was pasted.
    const int start = cursor.position();
    cursor.insertFragment(QTextDocumentFragment(&pasted));
    reattachPictures(document(), start, cursor.position());
    return true;
}

bool QuillMarigoldTextView::insertPictures(const QMimeData *source, QTextCursor &cursor)
{
    const std::vector<platform::text::FileWrapper> pictures = picturesOf(source);
    // Answers before the selection is removed, so that data without pictures costs the user no
    // text.
    if (pictures.empty())
        return false;
    cursor.removeSelectedText();
    for (const platform::text::FileWrapper &picture : pictures)
        platform::text::insertAttachment(cursor, picture);
    return true;
}

void QuillMarigoldTextView::insertFromMimeData(const QMimeData *source)
{
    if (!source || isReadOnly())
        return;
    QTextCursor cursor = textCursor();
    // One undo step covers the whole paste, including the pictures that are attached anew.
    cursor.beginEditBlock();
    bool done = false;
    // The forms are tried from the richest down: the note's own format, pictures, HTML, and last
    // the editor's standard handling. Each later one runs only if those before it inserted
    // nothing.
    if (acceptRichText() && source->hasFormat(rtfdMimeType()))
        done = insertRichText(source->data(rtfdMimeType()), cursor);
    if (!done && acceptRichText())
        done = insertPictures(source, cursor);
    if (!done && acceptRichText() && source->hasHtml()) {
        // Read with the editor's HTML reader, then passed through the note's own form, so that the
        // text holds only what an entry can store: pictures become attachments, the rest is dropped.
        PastedHtmlDocument html;
        html.setHtml(source->html());
        const auto objects = objectCharacters(&html, 0, html.characterCount());
        // From the end to the start, because a removed object that is not replaced would shift the
        // positions behind it.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
            const QTextImageFormat image = it->second.toImageFormat();
            QTextCursor object(&html);
            object.setPosition(it->first);
            object.setPosition(it->first + 1, QTextCursor::KeepAnchor);
            object.removeSelectedText();
            // Objects that are not images have been removed above and get no replacement.
            if (!it->second.isImageFormat())
                continue;
            const QImage picture =
                qvariant_cast<QImage>(html.resource(QTextDocument::ImageResource, QUrl(image.name())));
            if (picture.isNull())
                continue;
            // Stays invalid unless the HTML gives both a width and a height, so no size is forced
            // on the picture.
            QSizeF size;
            if (image.width() > 0 && image.height() > 0)
                size = QSizeF(image.width(), image.height());
            // If the original bytes are not on record under this name, the lookup gives empty
            // bytes and the decoded picture is stored as PNG.
            platform::text::insertAttachment(
                object, pictureFile(html.pictureBytes.value(image.name()), picture), size);
        }
        done = insertRichText(platform::text::writeRtfd(html), cursor);
    }
    cursor.endEditBlock();
    if (done) {
        setTextCursor(cursor);
        ensureCursorVisible();
        return;
    }
    QTextEdit::insertFromMimeData(source);
}

// --- spelling

void QuillMarigoldTextView::setContinuousSpellCheckingEnabled(bool enabled)
{
    m_spellChecking = enabled;
    if (!enabled) {
        // Deleting the highlighter also takes its marks off the text.
        delete m_highlighter;
        m_highlighter = nullptr;
        return;
    }
    if (!m_highlighter) {
        m_highlighter = new SpellCheckHighlighter(this);
        // Highlighting can make the document report changes. The raised counter keeps
        // didChangeText from treating them as edits.
        ++m_replacing;
        m_highlighter->setChecker(spellChecker());
        m_highlighter->setDocument(document());
        // Underline now, not on a later pass: what the highlighter marks is no edit of the text, and
        // the pass it would schedule otherwise would come when nothing tells it from one.
        QMetaObject::invokeMethod(m_highlighter, "_q_delayedRehighlight", Qt::DirectConnection);
        --m_replacing;
    }
}

void QuillMarigoldTextView::setSpellChecker(std::shared_ptr<SpellChecker> checker)
{
    m_spellChecker = std::move(checker);
    if (m_highlighter) {
        // A new checker may mark other words; as above, this must not count as an edit.
        ++m_replacing;
        m_highlighter->setChecker(spellChecker());
        --m_replacing;
    }
}

std::shared_ptr<SpellChecker> QuillMarigoldTextView::spellChecker() const
{
    // Without a checker of its own, the view uses the one for its locale, so passing null to
    // setSpellChecker returns to that default.
    return m_spellChecker ? m_spellChecker : SpellChecker::forLocale(locale());
}

void QuillMarigoldTextView::toggleContinuousSpellChecking()
{
    setContinuousSpellCheckingEnabled(!m_spellChecking);
    // The new state is also written to the preference that setDocument reads, so views set up
    // later start with it.
    oxel::prefsSetBool(m_spellChecking, spellCheckingKey(), true);
}

void QuillMarigoldTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu(event->pos());
    // The menu is shown with popup() and outlives this method, so it has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The suggestions go in front of this first standard entry. For an empty menu it is null, and
    // inserting before null appends.
    QAction *top = menu->actions().value(0);

    if (m_highlighter && m_highlighter->checker() && m_highlighter->checker()->isAvailable()) {
        const QTextCursor at = cursorForPosition(event->pos());
        const QTextBlock block = at.block();
        const int offset = at.position() - block.position();
        for (const SpellCheckHighlighter::Word &word : SpellCheckHighlighter::wordsOf(block.text())) {
            // Both ends count as inside: for a word at 4 of length 5, the offsets 4 to 9 match, so
            // a click just behind the last letter still finds it.
            if (offset < word.start || offset > word.start + word.length)
                continue;
            const QString text = block.text().mid(word.start, word.length);
            if (m_highlighter->checker()->isCorrect(text))
                break;
            // At most eight suggestions are shown, to keep the standard entries within reach.
            const QStringList guesses = m_highlighter->checker()->suggestions(text).mid(0, 8);
            // Turned from an offset in the paragraph into a document position, which the action's
            // cursor needs.
            const int start = block.position() + word.start;
            const int length = word.length;
            for (const QString &guess : guesses) {
                QAction *action = new QAction(guess, menu);
                connect(action, &QAction::triggered, this, [this, start, length, guess] {
                    QTextCursor replace(document());
                    replace.setPosition(start);
                    replace.setPosition(start + length, QTextCursor::KeepAnchor);
                    replace.insertText(guess);
                });
                action->setEnabled(!isReadOnly());
                menu->insertAction(top, action);
            }
            if (guesses.isEmpty()) {
                QAction *none =
                    new QAction(platform::ui::localizedString(QStringLiteral("NoSpellingGuesses")), menu);
                none->setEnabled(false);
                menu->insertAction(top, none);
            }
            menu->insertSeparator(top);
            break;
        }
    }

    QAction *plain = new QAction(platform::ui::localizedString(QStringLiteral("PasteAsPlainText")), menu);
    plain->setObjectName(QStringLiteral("edit-paste-plain"));
    plain->setEnabled(!isReadOnly() && !QGuiApplication::clipboard()->text().isEmpty());
    connect(plain, &QAction::triggered, this, &QuillMarigoldTextView::pasteAsPlainText);
    // insertAction places an action before another one, so the entry after Paste is looked for. If
    // Paste is last or absent, this stays null and the new entry is appended.
    QAction *after = nullptr;
    const QList<QAction *> actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i) {
        if (actions[i]->objectName() == QLatin1String("edit-paste"))
            after = actions.value(i + 1);
    }
    menu->insertAction(after, plain);

    menu->addSeparator();
    QAction *spelling =
        menu->addAction(platform::ui::localizedString(QStringLiteral("CheckSpellingWhileTyping")));
    spelling->setObjectName(QStringLiteral("toggle-spell-checking"));
    spelling->setCheckable(true);
    spelling->setChecked(m_spellChecking);
    // Listens to triggered, which setChecked does not emit, so preparing the check mark above does
    // not toggle the setting.
    connect(spelling, &QAction::triggered, this, &QuillMarigoldTextView::toggleContinuousSpellChecking);

    menu->popup(event->globalPos());
}
