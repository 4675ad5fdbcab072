// The document's editing side: which menu commands can run, the tree-editing commands with the
// tree's undo, the one road by which secrets enter the tree, the text view kept in step with the
// entry it shows, the look-up by name and the reaction to changed preferences.
#include "document/QuillMarigoldDocument.h"

#include "base/Prefs.h"
#include "document/DateTimeText.h"
#include "document/QuillMarigoldOutlineView.h"
#include "document/QuillMarigoldTextView.h"
#include "platform/ui/Alert.h"
#include "platform/ui/MenuValidation.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QKeySequence>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QUndoCommand>

#include <algorithm>

using platform::ui::ChangeKind;
using platform::ui::localizedString;
using platform::ui::ValidatedAction;

// A delete on the tree's undo stack. The removal itself has run when the command is pushed; the
// secrets stay alive here, each with its former folder as undo parent.
class DeleteSecretsCommand : public QUndoCommand
{
  public:
    DeleteSecretsCommand(QuillMarigoldDocument *document, std::vector<Secret::Ptr> secrets)
        : QUndoCommand(localizedString(QStringLiteral("UndoDelete"))), m_document(document),
          m_secrets(std::move(secrets))
    {
    }

    void undo() override
    {
        if (m_document)
            m_document->undoDelete(m_secrets);
    }

    void redo() override
    {
        if (m_pushed && m_document)
            m_document->removeSecrets(m_secrets);
        m_pushed = true;
    }

  private:
    QPointer<QuillMarigoldDocument> m_document;
    std::vector<Secret::Ptr> m_secrets;
    bool m_pushed = false;
};

// --- menu validation

bool QuillMarigoldDocument::hasAttachedSheet() const
{
    // A password sheet on its way counts already: it begins on a later pass of the main loop.
    return hasPasswordSheet();
}

bool QuillMarigoldDocument::textViewHasFocus() const
{
    if (!m_textView || !m_theWindow)
        return false;
    QWidget *focus = m_theWindow->focusWidget();
    return focus && (focus == m_textView || m_textView->isAncestorOf(focus));
}

bool QuillMarigoldDocument::textUndoApplies() const
{
    // A view that shows no entry has no text to undo; the tree's undo is reached from there too.
    return textViewHasFocus() && !m_textView->isReadOnly();
}

bool QuillMarigoldDocument::validateUnlockedWithoutSheet() const
{
    // A file whose password was not yet right has no tree to work on, locked or not.
    return !m_locked && m_readWithRightPassword && !hasAttachedSheet();
}

// --- tree-editing commands

void QuillMarigoldDocument::newSecret(bool isFolder)
{
    auto secret = std::make_shared<Secret>(isFolder, localizedString(QStringLiteral("Untitled")));
    insertEntry(secret, commonAncestorOfSelectedSecrets(), true, -1);
}

void QuillMarigoldDocument::newEntry(QObject *)
{
    newSecret(false);
}

void QuillMarigoldDocument::newFolder(QObject *)
{
    newSecret(true);
}

void QuillMarigoldDocument::duplicate(QObject *)
{
    // A copy of the entry being typed in must carry what the user sees.
    storeTextView();
    if (const Secret::Ptr selected = selectedSecret()) {
        const Secret::Ptr copy = selected->copy();
        insertEntry(copy, selected->parent(), true, -1);
        copy->setJustCreated(false);
        return;
    }
    std::vector<Secret::Ptr> copies;
    for (const Secret::Ptr &secret : selectedSecrets()) {
        const Secret::Ptr copy = secret->copy();
        insertEntry(copy, secret->parent(), false, -1);
        copies.push_back(copy);
    }
    selectSecrets(copies);
}

void QuillMarigoldDocument::delete_(QObject *)
{
    if (numberOfSelectedSecrets() <= 0)
        return;
    if (oxel::prefsGetBool(oxel::keys::AskBeforeDeleting)) {
        platform::ui::Alert alert;
        alert.messageText = localizedString(QStringLiteral("WarnDeleteTitle"));
        alert.informativeText = localizedString(QStringLiteral("WarnDeleteText"));
        alert.addButton(localizedString(QStringLiteral("WarnDeleteOK")));
        alert.setEscapeButton(alert.addButton(localizedString(QStringLiteral("Cancel"))));
        QPointer<QuillMarigoldDocument> self = this;
        const int answer = alert.runModal();
        // The alert's loop may have let the document lock or close meanwhile.
        if (!self || answer != platform::ui::Alert::FirstButtonReturn || m_locked)
            return;
    }
    doDelete(selectedSecrets());
}

void QuillMarigoldDocument::doDelete(const std::vector<Secret::Ptr> &secrets)
{
    if (secrets.empty())
        return;
    removeSecrets(secrets);
    undoStack()->push(new DeleteSecretsCommand(this, secrets));
}

void QuillMarigoldDocument::removeSecrets(const std::vector<Secret::Ptr> &secrets)
{
    // Stores the shown text first, so that every removed entry keeps its latest text.
    endEditAndDeselect();
    Secret::Ptr candidate;
    for (const Secret::Ptr &secret : secrets) {
        const Secret::Ptr parent = secret->parent();
        if (!parent)
            continue;
        candidate = secret->next();
        if (!candidate)
            candidate = secret->prev();
        if (!candidate && parent != m_rootSecret)
            candidate = parent;
        secret->setUndoParent(parent);
        parent->removeChild(secret);
    }
    updateSecret(nullptr, true);
    // A candidate inside a folder removed with it has no row any more: nothing is selected then.
    if (candidate && candidate->root() != m_rootSecret)
        candidate = nullptr;
    selectSecret(candidate.get());
    updateChangeCount(ChangeKind::Done);
}

void QuillMarigoldDocument::undoDelete(const std::vector<Secret::Ptr> &secrets)
{
    endEditAndDeselect();
    const auto isAmongThem = [&secrets](const Secret::Ptr &folder) {
        return std::find(secrets.begin(), secrets.end(), folder) != secrets.end();
    };
    std::vector<Secret::Ptr> restored;
    for (const Secret::Ptr &secret : secrets) {
        if (secret->parent())
            continue;
        Secret::Ptr folder = secret->getUndoParent();
        // A folder that left the tree some other way cannot take the secret back: the root does,
        // so that nothing deleted is lost.
        if (!folder || (folder->root() != m_rootSecret && !isAmongThem(folder)))
            folder = m_rootSecret;
        if (!addSecret(secret, folder, -1))
            continue;
        restored.push_back(secret);
        updateChangeCount(ChangeKind::Done);
    }
    updateSecret(nullptr, true);
    for (const Secret::Ptr &secret : restored)
        initExpansions(secret.get());
    selectSecrets(restored);
}

void QuillMarigoldDocument::undo(QObject *)
{
    if (textUndoApplies())
        m_textView->undo();
    else
        undoStack()->undo();
}

void QuillMarigoldDocument::redo(QObject *)
{
    if (textUndoApplies())
        m_textView->redo();
    else
        undoStack()->redo();
}

// --- insertion

bool QuillMarigoldDocument::addSecret(const Secret::Ptr &entry, const Secret::Ptr &asChildOf,
                                      qint32 withNumber)
{
    // The tree refuses a secret that lies in a folder already, or a folder put into itself.
    const Secret::Ptr folder = asChildOf ? asChildOf : Secret::Ptr(m_rootSecret);
    return entry && folder->addChild(entry, withNumber);
}

bool QuillMarigoldDocument::insertEntry(const Secret::Ptr &entry, const Secret::Ptr &asChildOf, bool editMode,
                                        qint32 withNumber)
{
    endEditAndDeselect();
    if (!addSecret(entry, asChildOf, withNumber))
        return false;
    updateSecret(nullptr, true);
    selectSecret(entry.get());
    updateChangeCount(ChangeKind::Done);
    if (editMode) {
        if (m_outlineView) {
            const QModelIndex index = m_outlineView->outlineModel()->indexOf(entry.get());
            if (index.isValid())
                m_outlineView->edit(index);
        }
        entry->setJustCreated(true);
    }
    return true;
}

// --- date and time entries

void QuillMarigoldDocument::pasteCurrent(int kind)
{
    if (textViewHasFocus()) {
        switch (DateTimeKind(kind)) {
        case DateTimeKind::Date:
            m_textView->pasteCurrentDate();
            break;
        case DateTimeKind::Time:
            m_textView->pasteCurrentTime();
            break;
        case DateTimeKind::DateAndTime:
            m_textView->pasteCurrentDateAndTime();
            break;
        }
        return;
    }
    // The desktop keeps no calendar formats of its own: the locale's short forms stand for them.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    const QString name = formattedDateTime(DateTimeKind(kind), now, QLocale());
    insertEntry(std::make_shared<Secret>(false, name), commonAncestorOfSelectedSecrets(), false, -1);
    if (m_textView)
        m_textView->setFocus(Qt::OtherFocusReason);
}

void QuillMarigoldDocument::setClock(std::function<QDateTime()> clock)
{
    m_clock = clock;
    if (m_textView)
        m_textView->setClock(std::move(clock));
}

void QuillMarigoldDocument::pasteCurrentDate(QObject *)
{
    pasteCurrent(int(DateTimeKind::Date));
}

void QuillMarigoldDocument::pasteCurrentTime(QObject *)
{
    pasteCurrent(int(DateTimeKind::Time));
}

void QuillMarigoldDocument::pasteCurrentDateAndTime(QObject *)
{
    pasteCurrent(int(DateTimeKind::DateAndTime));
}

// --- the text view and the entry it shows

void QuillMarigoldDocument::storeTextView()
{
    const Secret::Ptr &entry = m_lastSelectedSecret;
    if (!entry || entry->isFolder() || !m_textView)
        return;
    // Data that could not be read, or was shown only in part, stays as it is: the view does not
    // stand for it.
    if (m_shownEntryUnreadable || m_shownEntryPreviewed)
        return;
    QuillMarigoldTextView &view = *m_textView;
    view.removeURLs();
    // Only text the user changed is written anew: the rich-text layer does not keep everything of
    // every note, so writing back what nobody touched could lose what the note holds.
    if (view.document()->isModified()) {
        entry->setRTFDData(view.RTFDFromText());
        view.document()->setModified(false);
    }
    const QTextCursor cursor = view.textCursor();
    entry->setSelection(
        {quint64(cursor.selectionStart()), quint64(cursor.selectionEnd() - cursor.selectionStart())});
}

void QuillMarigoldDocument::updateTextView()
{
    m_shownEntryUnreadable = false;
    m_shownEntryPreviewed = false;
    if (!m_textView)
        return;
    // Each replacement starts the text's undo afresh: an undo never brings back another entry's text.
    QuillMarigoldTextView &view = *m_textView;
    view.setPlaceholderText(QString());
    view.showNotice(QString());
    const Secret::Ptr &entry = m_lastSelectedSecret;
    if (m_wholeNoteAskedFor.lock() != entry)
        m_wholeNoteAskedFor.reset();
    if (!entry || entry->isFolder()) {
        view.replaceTextWithEmptyText();
        view.setReadOnly(true);
        view.viewport()->update();
        return;
    }
    view.setReadOnly(false);
    if (entry->RTFData().isEmpty()) {
        view.replaceTextWithEmptyText();
        return;
    }
    const qsizetype size = QuillMarigoldTextView::richTextSizeOf(entry->RTFData(), entry->isRTFD());
    if (size > QuillMarigoldTextView::largestShownNoteBytes && m_wholeNoteAskedFor.expired()) {
        showNotePreview(size);
        return;
    }
    const bool read = entry->isRTFD() ? view.replaceTextWithRTFD(entry->RTFData())
                                      : view.replaceTextWithRTF(entry->RTFData());
    if (!read) {
        showEntryUnreadable();
        return;
    }
    // A selection stored before the data changed by another road may reach past the text's end.
    const QTextDocument &text = *view.document();
    const SecretSelection stored = entry->getSelection();
    const quint64 end = quint64(std::max(0, text.characterCount() - 1));
    const quint64 start = std::min(stored.location, end);
    const quint64 stop = std::min(start + std::min(stored.length, end), end);
    QTextCursor cursor = view.textCursor();
    cursor.setPosition(int(start));
    cursor.setPosition(int(stop), QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
    view.ensureCursorVisible();
    view.addURLs();
}

void QuillMarigoldDocument::showEntryUnreadable()
{
    m_shownEntryUnreadable = true;
    m_textView->replaceTextWithEmptyText();
    m_textView->setReadOnly(true);
    m_textView->setPlaceholderText(localizedString(QStringLiteral("UnreadableEntry")));
}

void QuillMarigoldDocument::showNotePreview(qsizetype richTextSize)
{
    QuillMarigoldTextView &view = *m_textView;
    const Secret::Ptr entry = m_lastSelectedSecret;
    m_shownEntryPreviewed = true;
    if (!view.replaceTextWithPreview(entry->RTFData(), entry->isRTFD())) {
        m_shownEntryPreviewed = false;
        showEntryUnreadable();
        return;
    }
    QString message = localizedString(QStringLiteral("LargeEntryPreview"));
    message.replace(QStringLiteral("%@"), QLocale().formattedDataSize(richTextSize));
    if (richTextSize > QuillMarigoldTextView::largestNoteShownOnRequestBytes) {
        view.showNotice(message);
        return;
    }
    QPointer<QuillMarigoldDocument> self(this);
    view.showNotice(message, localizedString(QStringLiteral("LargeEntryShowWhole")), [self, entry] {
        if (!self || self->m_lastSelectedSecret != entry)
            return;
        self->m_wholeNoteAskedFor = entry;
        self->updateTextView();
    });
}

// --- look-up and preferences

Secret::Ptr QuillMarigoldDocument::findSecretByName(const QString &name, bool folder)
{
    if (name.isEmpty() || !m_rootSecret)
        return nullptr;
    for (Secret::Ptr node = m_rootSecret->firstInTree(); node; node = node->nextInTree()) {
        if (node->isFolder() && !folder)
            continue;
        if (!node->name().contains(name, Qt::CaseInsensitive))
            continue;
        if (node == m_lastSelectedSecret)
            storeTextView();
        return node;
    }
    return nullptr;
}

void QuillMarigoldDocument::textViewFollowsLock(bool locked)
{
    // Nothing of a locked document's text stays in the view, its undo history included.
    if (!locked)
        return;
    storeTextView();
    m_lastSelectedSecret = nullptr;
    updateTextView();
}

void QuillMarigoldDocument::prefsChanged(const platform::ui::Notification &)
{
    m_outlineSource->outlineViewSelectionDidChange();
}
