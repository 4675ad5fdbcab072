// The quick filter: the search field's string hides every secret that does not match it, the first
// matching entry is selected with its first match highlighted, and emptying the string shows
// everything again with the selection of that moment.
#include "document/QuillMarigoldDocument.h"

#include "document/QuillMarigoldOutlineView.h"
#include "document/QuillMarigoldSearchField.h"
#include "document/QuillMarigoldTextView.h"
#include "document/SearchFieldView.h"
#include "platform/ui/Window.h"

#include <QTextCursor>

namespace
{

// The entry's stored selection on the text view, brought into the text's range.
void showSelectionInTextView(QuillMarigoldTextView *textView, const Secret &entry)
{
    if (!textView)
        return;
    // characterCount includes the closing paragraph separator, so the last cursor position is one
    // less: "abc" counts 4 and end is 3.
    const qint64 end = std::max(0, textView->document()->characterCount() - 1);
    const SecretSelection selection = entry.getSelection();
    // The stored values are unsigned and are limited to end before the conversion, so a huge one
    // cannot turn negative. With end 10, location 8 and length 5 the selection runs from 8 to 10.
    const qint64 start = std::min<qint64>(qint64(std::min<quint64>(selection.location, quint64(end))), end);
    const qint64 stop =
        std::min<qint64>(start + qint64(std::min<quint64>(selection.length, quint64(end))), end);
    QTextCursor cursor = textView->textCursor();
    cursor.setPosition(int(start));
    cursor.setPosition(int(stop), QTextCursor::KeepAnchor);
    textView->setTextCursor(cursor);
    textView->ensureCursorVisible();
}

} // namespace

void QuillMarigoldDocument::searchUsingSearchToolbarItem(QObject *)
{
    const QString searchString = m_searchField ? m_searchField->text() : QString();
    // Before the first run nothing is stored, so even an empty string passes. After that, a
    // repeated call with the same text leaves filter and selection alone.
    if (m_oldSearchString && *m_oldSearchString == searchString)
        return;
    // Must be read before the filter and the outline update change what is shown; the branch for
    // an empty string restores it.
    const std::vector<Secret::Ptr> selected = selectedSecrets();
    m_oldSearchString = searchString;
    // Puts the text being typed into its entry first, so that the filter matches what is on the
    // screen.
    storeTextView();
    applySearchFilter(m_rootSecret.get(), searchString);
    updateSecret(nullptr, true);
    initExpansions(m_rootSecret.get());
    if (!searchString.isEmpty()) {
        Secret::Ptr first;
        for (Secret::Ptr node = m_rootSecret->firstInTree(); node; node = node->nextInTree()) {
            // A folder that matches by name is passed over. When no entry is visible, first stays
            // null and selectSecret gets a null pointer.
            if (!node->isFolder() && node->isVisible()) {
                first = node;
                break;
            }
        }
        selectSecret(first.get());
        // The match is shown only if the selection really moved to that entry, since the text view
        // would otherwise hold another text. An entry found by name alone shows its earlier stored
        // selection.
        if (first && selectedSecret() == first)
            showSelectionInTextView(m_textView, *first);
    } else {
        selectSecrets(selected);
    }
    if (m_searchItemView)
        m_searchItemView->enableClearButton(!searchString.isEmpty());
}

void QuillMarigoldDocument::clearSearchString(QObject *sender)
{
    // setText does not emit textEdited and so arms no typing timer; the filter is run directly
    // below.
    if (m_searchField)
        m_searchField->setText(QString());
    searchUsingSearchToolbarItem(sender);
}

bool QuillMarigoldDocument::canJumpToSearchField() const
{
    // A toolbar that is hidden or shows labels only has no field on screen that could take the
    // focus.
    return m_theWindow && !m_theWindow->attachedSheet() && m_theWindow->isKeyWindow() &&
           m_toolbarController->searchItem() && m_searchField && m_toolbarController->documentToolbar() &&
           m_toolbarController->documentToolbar()->isVisible() &&
           m_toolbarController->documentToolbar()->displayMode() !=
               platform::ui::ToolbarDisplayMode::LabelOnly;
}

void QuillMarigoldDocument::jumpToSearchFieldAction(QObject *)
{
    if (!canJumpToSearchField())
        return;
    // Makes the outline the next stop after the field in the tab order.
    if (m_outlineView)
        QWidget::setTabOrder(m_searchField, m_outlineView);
    m_searchField->setFocus(Qt::ShortcutFocusReason);
    m_searchField->selectAll();
}

QuillMarigoldSearchText *QuillMarigoldDocument::windowWillReturnFieldEditor(QWidget *, QObject *client)
{
    // Other widgets get null, which the search field's fieldEditor takes as the sign to use its
    // standard editor.
    if (!client || client != m_searchField)
        return nullptr;
    if (!m_searchText) {
        // Owned by the document and holding it weakly: no cycle keeps a closed document alive.
        m_searchText = new QuillMarigoldSearchText(this);
        m_searchText->setDocument(this);
    }
    return m_searchText;
}

bool QuillMarigoldDocument::applySearchFilter(Secret *folder, const QString &searchString)
{
    // A missing folder answers true, the filter's answer for "nothing visible".
    return folder ? m_searchFilter.apply(*folder, searchString) : true;
}
