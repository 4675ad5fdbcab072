// The entry text view: the rich text of the selected entry, shown and edited beside the outline.
// On top of the text editor it recognises web and mail addresses and shows them as links (only in
// the view: the text's own formatting, and so the stored note, never carries them), moves the
// focus or inserts a tab on Tab by a setting, pastes plain text in the default font, inserts the
// date and time, hands a single selected attachment out as a file, keeps pasted and dropped
// pictures as attachments, and checks spelling as the user types when asked to.
#pragma once

#include "base/TemporaryFile.h"
#include "document/LinkRecognition.h"
#include "platform/text/FileWrapper.h"
#include "platform/ui/Document.h"
#include "platform/ui/RunLoop.h"

#include <QCursor>
#include <QDateTime>
#include <QPointer>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EntryTextMimeData;
class QLabel;
class QPushButton;
class SpellCheckHighlighter;
class SpellChecker;

class QuillMarigoldTextView : public QTextEdit
{
    Q_OBJECT
  public:
    explicit QuillMarigoldTextView(QWidget *parent = nullptr);
    ~QuillMarigoldTextView() override;

    // The document whose entries the view shows (QTextEdit's own text document keeps its name).
    // The first call also sets continuous spell checking from the remembered state.
    using QTextEdit::setDocument;
    void setDocument(platform::ui::Document *document);
    platform::ui::Document *quillDocument() const { return m_document; }

    // --- showing an entry: the whole text is replaced without counting an edit, and the text's
    // undo history starts afresh (an undo must never bring back another entry's text).
    bool replaceTextWithRTFD(const QByteArray &serializedRtfd);
    bool replaceTextWithRTF(const QByteArray &rtf);
    // Empty text in which typing starts in the default font, black.
    void replaceTextWithEmptyText();
    // A note whose rich text (its RTF; for RTFD the RTF member) is larger than this is shown as a
    // read-only preview of its beginning: laying out a larger text holds the window for seconds, and
    // for minutes once the text is taller than the layout can measure.
    static constexpr qsizetype largestShownNoteBytes = 512 * 1024;
    // Up to this size the whole of a larger note is shown when the user asks for it.
    static constexpr qsizetype largestNoteShownOnRequestBytes = 8 * 1024 * 1024;
    // How much of a large note's rich text its preview shows.
    static constexpr qsizetype previewBytes = 128 * 1024;
    // The size of a stored note's rich text; 0 for data that is no note.
    static qsizetype richTextSizeOf(const QByteArray &data, bool isRTFD);
    // Shows the beginning of a note, read only (whoever stores the text must not take it back).
    bool replaceTextWithPreview(const QByteArray &data, bool isRTFD);
    // A bar above the text with a message and at most one button; an empty message hides it.
    void showNotice(const QString &message, const QString &buttonTitle = {},
                    std::function<void()> pressed = {});
    QString noticeMessage() const;
    QPushButton *noticeButton() const;
    // The whole text as RTFD, as an entry stores it (display links are never part of it).
    QByteArray RTFDFromText() const;

    // --- links shown over recognised addresses
    void setupTimer();
    void updateURLs();
    void removeURLs();
    void addURLs();
    // The links shown, in text order, where they stand now (they follow edits until the next refresh).
    std::vector<linkrecognition::Link> displayLinks() const;
    // The link under a character: a link stored with the text first, else a shown one.
    std::optional<QUrl> linkAtCharacter(int position) const;
    // The links stored with the text and the shown ones that overlap the characters [from, to), in
    // text order (a stored link and a shown one over the same characters both appear).
    std::vector<linkrecognition::Link> linksBetween(int from, int to) const;
    // Areas of the viewport (its coordinates) over which the link cursor shows: one box per link
    // run, around all its line pieces, clipped to the visible part. Empty with "ClickableURLs" off.
    std::vector<QRect> linkCursorRects() const;
    const QCursor &linkCursor() const { return m_linkCursor; }
    // Opens a link's target with the desktop's handler: web and mail links only.
    void clickedOnLink(const QUrl &link);
    // Test seam: whether the desktop has an application for a recognised web or mail URL.
    void setURLAcceptorForTesting(linkrecognition::URLAcceptor acceptor) { m_acceptor = std::move(acceptor); }

    // --- attachments
    // The attachment of a one-character selection, or nothing.
    std::optional<platform::text::FileWrapper> selectedAttachment() const;
    // Where files handed out are placed (the program's private directory by default) and how long
    // they stay once nothing offers them any more.
    void setTemporaryFiles(TemporaryFile *temporaryFiles) { m_temporaryFiles = temporaryFiles; }
    void setAttachmentFileLifetime(double seconds) { m_attachmentLifetime = seconds; }
    // Takes what the view put on the clipboard and the primary selection off them, where nothing
    // else has replaced it since, and deletes the attachment files it handed out (the document
    // was locked).
    void takeBackHandedOutData();

    // --- the Format menu's traits: of the selection's start, or of what typing makes
    enum class Trait { Bold, Italic, Underline };
    bool hasTrait(Trait trait) const;
    // Sets the trait on the selection (or the typing attributes) when its start lacks it, else
    // takes it off.
    void toggleTrait(Trait trait);

    // --- spelling
    bool isContinuousSpellCheckingEnabled() const { return m_spellChecking; }
    void setContinuousSpellCheckingEnabled(bool enabled);
    // Null: the dictionary of the view's locale from the system.
    void setSpellChecker(std::shared_ptr<SpellChecker> checker);
    std::shared_ptr<SpellChecker> spellChecker() const;

    // --- the clock of the date and time insertion
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The format the view stores in the private clipboard type (serialized RTFD of the selection).
    static QString rtfdMimeType();

  public Q_SLOTS:
    void pasteAsPlainText();
    void pasteCurrentDate();
    void pasteCurrentTime();
    void pasteCurrentDateAndTime();
    // Flips continuous spell checking and remembers the new state for views made later.
    void toggleContinuousSpellChecking();

  Q_SIGNALS:
    // Tab asked for the focus to move on (to the quick-filter field or the outline).
    void tabInTextViewPressed();

  protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

  private:
    void didChangeText();
    void moveFocusOn();
    void insertNow(int kind);
    void invalidateCursorRects();
    void updateCursorAt(const QPoint &viewportPosition);
    int characterIndexAt(const QPoint &viewportPosition) const;
    void applyLinkSelections();
    // First and last character positions in sight.
    std::pair<int, int> visibleCharacterRange() const;
    bool insertPictures(const QMimeData *source, QTextCursor &cursor);
    bool insertRichText(const QByteArray &serializedRtfd, QTextCursor &cursor);
    void startReplacement();
    void endReplacement();
    void placeNotice();

    QPointer<platform::ui::Document> m_document;
    QCursor m_linkCursor;
    bool m_linkCursorMade = false;
    platform::ui::DelayedCallId m_resetURLsTimer = 0;

    std::vector<linkrecognition::Link> m_links; // as recognised; the cursors say where they are now
    std::vector<QTextCursor> m_linkCursors;
    linkrecognition::URLAcceptor m_acceptor;
    mutable std::optional<std::vector<QRect>> m_cursorRects;
    bool m_cursorUpdatePending = false;
    bool m_selectionsPending = false;

    QPoint m_pressPosition;
    std::optional<QUrl> m_pressedLink;

    QPointer<TemporaryFile> m_temporaryFiles;
    double m_attachmentLifetime = 60.0;
    // What the view handed out for copies and drags, and the attachment files written for them
    // (those outlive the data, and the data may outlive the view).
    mutable std::vector<QPointer<EntryTextMimeData>> m_handedOut;
    std::shared_ptr<QStringList> m_handedOutFiles = std::make_shared<QStringList>();

    bool m_spellChecking = false;
    SpellCheckHighlighter *m_highlighter = nullptr;
    std::shared_ptr<SpellChecker> m_spellChecker;

    std::function<QDateTime()> m_clock;
    int m_replacing = 0;

    QWidget *m_notice = nullptr;
    QLabel *m_noticeLabel = nullptr;
    QPushButton *m_noticeButton = nullptr;
    std::function<void()> m_noticePressed;
};
