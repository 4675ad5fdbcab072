// The quick filter: the search field's string hides every secret that does not match it, the first
// matching entry is selected with its first match highlighted, and emptying the string shows
// everything again with the selection of that moment.
#include "document/DocumentQuickFilter.h"

#include "document/DocumentToolbar.h"
#include "document/QuillMarigoldOutlineView.h"
#include "document/QuillMarigoldSearchField.h"
#include "document/QuillMarigoldTextView.h"
#include "document/SearchFieldView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"

#include <QTextCursor>

namespace
{

// The entry's stored selection on the text view, brought into the text's range.
void showSelectionInTextView(QuillMarigoldTextView *textView, const Secret &entry)
{
    if (!textView)
        return;
    // characterCount() includes the final paragraph separator, so it is one more than the last
    // cursor position: "abc" counts 4 and end is 3.
    const qint64 end = std::max(0, textView->document()->characterCount() - 1);
    const SecretSelection selection = entry.getSelection();
    // The stored values are unsigned and may come from a longer text. They are cut to end before
    // the cast, so a huge one cannot turn negative. With end 10, location 8 and length 5 select 8
    // to 10; location 50 leaves a bare cursor at 10.
    const qint64 start = std::min<qint64>(qint64(std::min<quint64>(selection.location, quint64(end))), end);
    const qint64 stop =
        std::min<qint64>(start + qint64(std::min<quint64>(selection.length, quint64(end))), end);
    QTextCursor cursor = textView->textCursor();
    cursor.setPosition(int(start));
    // The first setPosition() drops the anchor at start; KeepAnchor then stretches the selection
    // to stop.
    cursor.setPosition(int(stop), QTextCursor::KeepAnchor);
    textView->setTextCursor(cursor);
    textView->ensureCursorVisible();
}

} // namespace

DocumentQuickFilter::DocumentQuickFilter(Host &host) : m_host(host), m_searchFilter(host.entryTextCache())
{
}

void DocumentQuickFilter::setSearchViews(SearchFieldView *view, QuillMarigoldSearchField *field)
{
    m_searchItemView = view;
    m_searchField = field;
    // Either pointer may be null: without a field the search string reads as empty, without a view
    // no clear button is updated.
    if (field)
        field->setDelegate(this);
    if (view)
        connect(view, &SearchFieldView::clearRequested, this, [this, view] { clearSearchString(view); });
}

SearchFieldView *DocumentQuickFilter::searchItemView() const
{
    return m_searchItemView;
}

QuillMarigoldSearchField *DocumentQuickFilter::searchField() const
{
    return m_searchField;
}

void DocumentQuickFilter::searchUsingSearchToolbarItem(QObject *)
{
    const QString searchString = m_searchField ? m_searchField->text() : QString();
    // An unchanged string ends here, so a repeated request does not move the user's selection.
    // Before the first search the old string is unset, so even an empty string runs through once.
    if (m_oldSearchString && *m_oldSearchString == searchString)
        return;
    // Taken before the filter and the redraw can disturb it, since the empty-string branch selects
    // it again.
    const std::vector<Secret::Ptr> selected = m_host.selectedSecrets();
    const RootSecret::Ptr &root = m_host.rootSecret();
    m_oldSearchString = searchString;
    // Must come before the filter runs, so that text still being typed is matched too.
    m_host.storeTextView();
    applySearchFilter(root.get(), searchString);
    m_host.updateSecret(nullptr, true);
    m_host.initExpansions(root.get());
    if (!searchString.isEmpty()) {
        Secret::Ptr first;
        // Walks in tree order and skips folders, so the first visible entry wins. If none is
        // visible, first stays null and is passed on as an empty selection.
        for (Secret::Ptr node = root->firstInTree(); node; node = node->nextInTree()) {
            if (!node->isFolder() && node->isVisible()) {
                first = node;
                break;
            }
        }
        m_host.selectSecret(first.get());
        // The text view is touched only if the selection really took effect; otherwise these
        // positions would be applied to some other text.
        if (first && m_host.selectedSecret() == first)
            showSelectionInTextView(m_host.textView(), *first);
    } else {
        // This is the selection from the start of this call, not the one from before filtering: an
        // entry picked while the filter was on stays selected.
        m_host.selectSecrets(selected);
    }
    if (m_searchItemView)
        m_searchItemView->enableClearButton(!searchString.isEmpty());
}

void DocumentQuickFilter::clearSearchString(QObject *sender)
{
    if (m_searchField)
        m_searchField->setText(QString());
    // Called whether or not setText() already led to a search; if it did, the string comparison
    // ends this second call.
    searchUsingSearchToolbarItem(sender);
}

bool DocumentQuickFilter::canJumpToSearchField() const
{
    const platform::ui::Window *window = m_host.window();
    const DocumentToolbar &controller = m_host.toolbarController();
    const platform::ui::Toolbar *toolbar = controller.documentToolbar();
    // The field can take the focus only while its item is in a visible toolbar that shows more
    // than labels.
    return window && !window->attachedSheet() && window->isKeyWindow() && controller.searchItem() &&
           m_searchField && toolbar && toolbar->isVisible() &&
           toolbar->displayMode() != platform::ui::ToolbarDisplayMode::LabelOnly;
}

void DocumentQuickFilter::jumpToSearchFieldAction(QObject *)
{
    if (!canJumpToSearchField())
        return;
    // Tab from the field now leads to the outline. The check above has already ruled out a null
    // field.
    if (QuillMarigoldOutlineView *outline = m_host.outlineView())
        QWidget::setTabOrder(m_searchField, outline);
    m_searchField->setFocus(Qt::ShortcutFocusReason);
    // With the old string selected, typing replaces it.
    m_searchField->selectAll();
}

void DocumentQuickFilter::tabInSearchFieldPressed()
{
    if (QuillMarigoldOutlineView *outline = m_host.outlineView())
        outline->setFocus(Qt::TabFocusReason);
}

QuillMarigoldSearchText *DocumentQuickFilter::windowWillReturnFieldEditor(QWidget *, QObject *client)
{
    // The null test matters because the field may be null as well, and two nulls would compare
    // equal.
    if (!client || client != m_searchField)
        return nullptr;
    // Made at the first request and reused for later ones.
    if (!m_searchText) {
        // Owned by the filter and holding it weakly: no cycle keeps a closed document alive.
        m_searchText = new QuillMarigoldSearchText(this);
        m_searchText->setDelegate(this);
    }
    return m_searchText;
}

bool DocumentQuickFilter::applySearchFilter(Secret *folder, const QString &searchString)
{
    // A null folder has nothing to filter and counts as true.
    return folder ? m_searchFilter.apply(*folder, searchString) : true;
}
