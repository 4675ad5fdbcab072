// The document window's toolbar: its items, the default and allowed lists, the enabling of the
// items, the bookkeeping of the search and lock items, and the font and colour choosers.
#include "document/QuillMarigoldDocument.h"

#include "document/QuillMarigoldOutlineView.h"
#include "document/QuillMarigoldSearchField.h"
#include "document/QuillMarigoldTextView.h"
#include "document/SearchFieldView.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

#include <QColorDialog>
#include <QFontDialog>

using platform::ui::localizedString;
using platform::ui::Toolbar;
using platform::ui::ToolbarDisplayMode;
using platform::ui::ToolbarItem;

namespace
{

// The toolbar calls back into the document here: it gets its lists of identifiers, asks for an
// item by identifier, reports items added or removed, and has them validated. The identifiers
// double as image names and, except for the lock item, as keys of the localized labels.
// setupToolbar must run first, since it gives the quick filter its views and the toolbar its
// delegate. The search and lock items are also remembered by pointer while the toolbar holds them,
// because clearing the filter and redrawing the lock icon depend on them.
const QString kNewEntryItem = QStringLiteral("NewEntryToolbarItem");
const QString kNewFolderItem = QStringLiteral("NewFolderToolbarItem");
const QString kDeleteItem = QStringLiteral("DeleteToolbarItem");
const QString kChangePasswordItem = QStringLiteral("ChangePasswordToolbarItem");
const QString kSaveItem = QStringLiteral("SaveToolbarItem");
const QString kSearchItem = QStringLiteral("SearchToolbarItem");
const QString kLockItem = QStringLiteral("LockToolbarItem");

// One chooser of a kind per document, beside the window and never modal: raised when it is up,
// else made for the text view and shown. The text view may go before the chooser is answered, so
// the chooser's answers look it up again.
template <class Make> void orderFrontPanel(QPointer<QWidget> &panel, QuillMarigoldTextView *text, Make make)
{
    // A closed chooser has deleted itself and left this pointer null, so only one that still
    // exists is raised.
    if (panel) {
        panel->raise();
        panel->activateWindow();
        return;
    }
    if (!text)
        return;
    QWidget *made = make(text);
    // Deletion on close is what empties the QPointer. Without it a closed chooser would stay
    // behind hidden, and the next call would raise it without showing it. It also means that each
    // new chooser starts from the text's font or colour of that moment.
    made->setAttribute(Qt::WA_DeleteOnClose);
    made->setWindowModality(Qt::NonModal);
    panel = made;
    made->show();
}

} // namespace

void QuillMarigoldDocument::setupToolbar()
{
    // A second call does nothing, so the signals below are not connected twice.
    if (!m_theWindow || m_toolbar)
        return;
    auto *searchItemView =
        platform::ui::outlet<SearchFieldView>(m_theWindow, QStringLiteral("searchItemView"));
    auto *searchField =
        platform::ui::outlet<QuillMarigoldSearchField>(m_theWindow, QStringLiteral("searchField"));
    // This has to come before the toolbar gets its delegate: toolbarItemForItemIdentifier and
    // toolbarWillAddItem take the two views back from the quick filter.
    m_quickFilter->setSearchViews(searchItemView, searchField);
    if (searchField) {
        searchField->setAccessibleName(localizedString(kSearchItem));
        searchField->setPlaceholderText(localizedString(kSearchItem));
    }
    if (searchItemView)
        searchItemView->setAccessibleName(localizedString(kSearchItem));

    auto *bar = new Toolbar(toolbarIdentifier, m_theWindow);
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setWindowTitle(QObject::tr("Toolbar"));
    bar->setAccessibleName(QObject::tr("Toolbar"));
    bar->setAllowsUserCustomization(true);
    bar->setAutosavesConfiguration(true);
    bar->setDisplayMode(ToolbarDisplayMode::IconAndLabel);
    m_theWindow->addToolBar(Qt::TopToolBarArea, bar);
    m_toolbar = bar;
    bar->setDelegate(this);

    // Labels only hide the field: a filter must not stay in force where nobody can see it.
    connect(bar, &Toolbar::displayModeChanged, this, [this](ToolbarDisplayMode mode) {
        // Without a search item there is nothing to do here, as toolbarDidRemoveItem cleared the
        // filter when the item left.
        if (mode == ToolbarDisplayMode::LabelOnly && m_searchItem)
            m_quickFilter->clearSearchString(this);
    });
    // Validation passes: after every user event and whenever what the items depend on changes.
    platform::ui::NotificationCenter::defaultCenter().addObserver(
        bar, QStringLiteral("UpdateAction"), nullptr,
        [bar](const platform::ui::Notification &) { bar->setNeedsValidation(); });
    // These signals stand for state that validateToolbarItem reads: the edited state for the save
    // item, the lock for save, lock, new entry, new folder and change password, the selection for
    // delete. A new condition there needs its own trigger here, or the item keeps its old state
    // until the next user event.
    connect(this, &Document::editedChanged, bar, &Toolbar::setNeedsValidation);
    connect(this, &QuillMarigoldDocument::lockedChanged, bar, &Toolbar::setNeedsValidation);
    connect(m_theWindow, &platform::ui::Window::didEndSheet, bar, &Toolbar::setNeedsValidation);
    if (m_outlineView)
        connect(m_outlineView->selectionModel(), &QItemSelectionModel::selectionChanged, bar,
                &Toolbar::setNeedsValidation);
    bar->validateVisibleItems();
    // The field came first in the window's focus chain; the outline is where work starts.
    if (m_outlineView)
        m_outlineView->setFocus(Qt::OtherFocusReason);
}

// Each identifier here must be in the allowed list as well. Save, change password and print are
// allowed but not shown by default.
QStringList QuillMarigoldDocument::toolbarDefaultItemIdentifiers(Toolbar *)
{
    return {kNewEntryItem,
            kNewFolderItem,
            kDeleteItem,
            platform::ui::ToolbarSeparatorItemIdentifier,
            platform::ui::ToolbarShowFontsItemIdentifier,
            platform::ui::ToolbarShowColorsItemIdentifier,
            platform::ui::ToolbarFlexibleSpaceItemIdentifier,
            kSearchItem,
            kLockItem};
}

// One of the document's own identifiers added here also needs an entry in the table of
// toolbarItemForItemIdentifier, which otherwise returns null for it.
QStringList QuillMarigoldDocument::toolbarAllowedItemIdentifiers(Toolbar *)
{
    return {kSaveItem,
            kNewEntryItem,
            kNewFolderItem,
            kDeleteItem,
            kChangePasswordItem,
            platform::ui::ToolbarPrintItemIdentifier,
            platform::ui::ToolbarShowFontsItemIdentifier,
            platform::ui::ToolbarShowColorsItemIdentifier,
            kSearchItem,
            kLockItem,
            platform::ui::ToolbarCustomizeToolbarItemIdentifier,
            platform::ui::ToolbarFlexibleSpaceItemIdentifier,
            platform::ui::ToolbarSpaceItemIdentifier,
            platform::ui::ToolbarSeparatorItemIdentifier};
}

// Makes a new item on each call. The search item is built apart because it carries a view instead
// of an image and an action; the others come from the table. Identifiers of the platform's
// standard items match neither and give null.
ToolbarItem *QuillMarigoldDocument::toolbarItemForItemIdentifier(Toolbar *, const QString &itemIdentifier,
                                                                 bool)
{
    using Command = void (QuillMarigoldDocument::*)(QObject *);
    static const struct {
        const QString &identifier;
        Command command;
    } commands[] = {
        {kNewEntryItem, &QuillMarigoldDocument::newEntry},
        {kNewFolderItem, &QuillMarigoldDocument::newFolder},
        {kDeleteItem, &QuillMarigoldDocument::delete_},
        {kChangePasswordItem, &QuillMarigoldDocument::changePassword},
        {kSaveItem, nullptr}, // the platform's save
        {kLockItem, &QuillMarigoldDocument::lockDocument},
    };

    // The actions keep this guarded pointer instead of a bare this, so an item that outlives the
    // document does nothing when clicked.
    const QPointer<QuillMarigoldDocument> self(this);
    if (itemIdentifier == kSearchItem) {
        auto *item = new ToolbarItem(itemIdentifier);
        const QString label = localizedString(itemIdentifier);
        item->setLabel(label);
        item->setPaletteLabel(label);
        SearchFieldView *view = m_quickFilter->searchItemView();
        item->setView(view);
        // Minimum and maximum share the view's height, so only the width can vary: a view 21 high
        // gives 64 x 21 up to 200 x 21. With no view the height is 0.
        const int height = view ? view->height() : 0;
        item->setMinSize(QSize(64, height));
        item->setMaxSize(QSize(200, height));
        return item;
    }
    for (const auto &entry : commands) {
        if (entry.identifier != itemIdentifier)
            continue;
        auto *item = new ToolbarItem(itemIdentifier);
        const bool isLock = itemIdentifier == kLockItem;
        // The new lock item shows the unlocked image; the lock display redraws it as needed.
        if (isLock)
            m_lockedIconState = false;
        const QString label = localizedString(isLock ? QStringLiteral("Lock") : itemIdentifier);
        item->setLabel(label);
        item->setPaletteLabel(label);
        item->setImage(platform::ui::imageNamed(itemIdentifier));
        const Command command = entry.command;
        item->setAction([self, command] {
            if (!self)
                return;
            if (command)
                (self.data()->*command)(self);
            else
                self->saveDocument();
        });
        return item;
    }
    return nullptr;
}

// Returns whether the item is enabled. Identifiers not named here, such as the search item's, stay
// enabled.
bool QuillMarigoldDocument::validateToolbarItem(ToolbarItem *item)
{
    const QString identifier = item->itemIdentifier();
    if (identifier == kSaveItem)
        // A locked document's tree is out of the user's reach; it is not written either.
        return !m_locked && (isDocumentEdited() || hasMetaInformationChanged());
    if (identifier == kDeleteItem)
        return numberOfSelectedSecrets() > 0;
    if (identifier == platform::ui::ToolbarPrintItemIdentifier)
        return canPrint();
    if (identifier == kLockItem) {
        // Validating the lock item also brings its display up to date, so each validation pass
        // over it has this side effect.
        updateLock();
        // Locking needs a password to unlock with, so a document without one keeps the item
        // disabled.
        return !m_locked && m_password.has_value();
    }
    if (identifier == kNewEntryItem || identifier == kNewFolderItem || identifier == kChangePasswordItem)
        return !m_locked;
    return true;
}

void QuillMarigoldDocument::toolbarWillAddItem(ToolbarItem *item)
{
    if (item->itemIdentifier() == kSearchItem) {
        m_searchItem = item;
        // Tab leads from the search field straight to the outline.
        if (m_quickFilter->searchField() && m_outlineView)
            QWidget::setTabOrder(m_quickFilter->searchField(), m_outlineView);
    } else if (item->itemIdentifier() == kLockItem) {
        m_lockItem = item;
        // Recording the opposite of the real state makes the icon count as out of date, so that
        // updateLock draws it afresh: a locked document records false here. m_lockItem must be set
        // before, because setLockItemDisplay returns early without it.
        m_lockedIconState = !m_locked;
        updateLock();
    }
}

void QuillMarigoldDocument::toolbarDidRemoveItem(ToolbarItem *item)
{
    // Compared by pointer, not by identifier: removing some other item with the same identifier
    // leaves the tracked one alone.
    if (item == m_searchItem) {
        // With the field gone the user could neither see nor clear the filter, so it ends with the
        // item.
        m_quickFilter->clearSearchString(this);
        m_searchItem = nullptr;
    } else if (item == m_lockItem) {
        // Forgotten before updateLock runs, so that setLockItemDisplay no longer touches the item
        // being removed.
        m_lockItem = nullptr;
        m_lockedIconState = !m_locked;
        updateLock();
    }
}

// Acts for the standard items whose work the document does itself: fonts, colours and print.
// Others are ignored.
void QuillMarigoldDocument::toolbarStandardItemChosen(ToolbarItem *item)
{
    if (item->itemIdentifier() == platform::ui::ToolbarShowFontsItemIdentifier)
        orderFrontFontPanel(this);
    else if (item->itemIdentifier() == platform::ui::ToolbarShowColorsItemIdentifier)
        orderFrontColorPanel(this);
    else if (item->itemIdentifier() == platform::ui::ToolbarPrintItemIdentifier)
        printDocument(this);
}

void QuillMarigoldDocument::setLockItemDisplay(const QString &imageName, const QString &labelKey)
{
    // The user may have taken the lock item off the toolbar.
    if (!m_lockItem)
        return;
    m_lockItem->setImage(platform::ui::imageNamed(imageName));
    m_lockItem->setLabel(localizedString(labelKey));
}

void QuillMarigoldDocument::orderFrontFontPanel(QObject *)
{
    orderFrontPanel(m_fontPanel, m_textView, [this](QuillMarigoldTextView *text) {
        auto *panel = new QFontDialog(text->currentFont(), m_theWindow);
        panel->setObjectName(QStringLiteral("fontPanel"));
        // fontSelected comes only when the user accepts the dialog, so cancelling leaves the text
        // as it was. With the document as context, the connection ends when the document goes.
        connect(panel, &QFontDialog::fontSelected, this, [this](const QFont &font) {
            if (m_textView)
                m_textView->setCurrentFont(font);
        });
        return panel;
    });
}

void QuillMarigoldDocument::orderFrontColorPanel(QObject *)
{
    orderFrontPanel(m_colorPanel, m_textView, [this](QuillMarigoldTextView *text) {
        auto *panel = new QColorDialog(text->textColor(), m_theWindow);
        panel->setObjectName(QStringLiteral("colorPanel"));
        // As with the font, the colour is applied on acceptance only, to the selection or, without
        // one, to what is typed next.
        connect(panel, &QColorDialog::colorSelected, this, [this](const QColor &color) {
            if (m_textView)
                m_textView->setTextColor(color);
        });
        return panel;
    });
}
