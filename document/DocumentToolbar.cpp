/*
 * Builds the window's toolbar in setupToolbar(), then works by answering the platform toolbar's
 * delegate calls. A click on one of its own items goes through a table of Host member pointers, or
 * to the document's save, while standard items such as fonts, colours and print arrive at
 * toolbarStandardItemChosen(). Enabling is recomputed on validation passes, which notifications
 * and signals request, so no enabled state is stored here. The search and lock items are
 * remembered while the toolbar holds them, because hiding or removing them has effects on the
 * filter and the lock display.
 */
#include "document/DocumentToolbar.h"

#include "document/QuillMarigoldOutlineView.h"
#include "document/QuillMarigoldTextView.h"
#include "platform/ui/Document.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QLineEdit>

using platform::ui::localizedString;
using platform::ui::Toolbar;
using platform::ui::ToolbarDisplayMode;
using platform::ui::ToolbarItem;

namespace
{

// Each identifier is also a localization key and, for the command items, the image name, so
// renaming one means renaming those resources too. The lock item is the exception for its label,
// which uses the key "Lock".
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
    // A chooser that is already up keeps the font or colour it was made with; the text view is not
    // read again.
    if (panel) {
        panel->raise();
        panel->activateWindow();
        return;
    }
    if (!text)
        return;
    QWidget *made = make(text);
    // Closing deletes the chooser and so nulls the QPointer behind panel, which lets the next call
    // make a fresh one from the text view's current values.
    made->setAttribute(Qt::WA_DeleteOnClose);
    made->setWindowModality(Qt::NonModal);
    panel = made;
    made->show();
}

} // namespace

// As a child of the document, the toolbar object is deleted with it at the latest. The host is
// held by reference and must stay alive as long. No widget is touched until setupToolbar().
DocumentToolbar::DocumentToolbar(Host &host, platform::ui::Document &document)
    : QObject(&document), m_host(host), m_document(document)
{
}

DocumentToolbar::~DocumentToolbar() = default;

void DocumentToolbar::setupToolbar()
{
    platform::ui::Window *window = m_host.window();
    // A second call does nothing while the first bar exists. Without a window nothing is made, so
    // the call can be repeated once there is one.
    if (!window || m_toolbar)
        return;
    if (QLineEdit *field = m_host.searchField()) {
        field->setAccessibleName(localizedString(kSearchItem));
        field->setPlaceholderText(localizedString(kSearchItem));
    }
    if (QWidget *view = m_host.searchItemView())
        view->setAccessibleName(localizedString(kSearchItem));

    auto *bar = new Toolbar(toolbarIdentifier, window);
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setWindowTitle(localizedString(QStringLiteral("ToolbarName")));
    bar->setAccessibleName(bar->windowTitle());
    bar->setAllowsUserCustomization(true);
    bar->setAutosavesConfiguration(true);
    bar->setDisplayMode(ToolbarDisplayMode::IconAndLabel);
    window->addToolBar(Qt::TopToolBarArea, bar);
    // Recorded before the delegate is set, so that any callback from then on finds
    // documentToolbar() filled.
    m_toolbar = bar;
    bar->setDelegate(this);

    // Labels only hide the field: a filter must not stay in force where nobody can see it.
    connect(bar, &Toolbar::displayModeChanged, this, [this](ToolbarDisplayMode mode) {
        // Without a search item there is nothing to do: toolbarDidRemoveItem() emptied the string
        // when the item went.
        if (mode == ToolbarDisplayMode::LabelOnly && m_searchItem)
            m_host.clearSearchString(&m_document);
    });
    // Validation passes: after every user event and whenever what the items depend on changes.
    platform::ui::NotificationCenter::defaultCenter().addObserver(
        bar, QStringLiteral("UpdateAction"), nullptr,
        [bar](const platform::ui::Notification &) { bar->setNeedsValidation(); });
    connect(&m_document, &platform::ui::Document::editedChanged, bar, &Toolbar::setNeedsValidation);
    connect(window, &platform::ui::Window::didEndSheet, bar, &Toolbar::setNeedsValidation);
    QuillMarigoldOutlineView *outline = m_host.outlineView();
    // The connection is to the selection model the outline has at this moment, so the outline must
    // have its model before this runs. Setting another model later would bring a new selection
    // model that is not connected here.
    if (outline)
        connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, bar,
                &Toolbar::setNeedsValidation);
    bar->validateVisibleItems();
    // The field came first in the window's focus chain; the outline is where work starts.
    if (outline)
        outline->setFocus(Qt::OtherFocusReason);
}

QStringList DocumentToolbar::toolbarDefaultItemIdentifiers(Toolbar *)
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

// Holds everything in the default list plus save, change password, print, customize and the fixed
// space. A new command item needs its identifier here and a row in the commands table; unless
// validateToolbarItem() also gets a rule for it, it is enabled at all times.
QStringList DocumentToolbar::toolbarAllowedItemIdentifiers(Toolbar *)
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

ToolbarItem *DocumentToolbar::toolbarItemForItemIdentifier(Toolbar *, const QString &itemIdentifier, bool)
{
    using Command = void (Host::*)(QObject *);
    // The rows hold references to the identifier constants, which live as long as the program. A
    // null command stands for saving, which belongs to the platform document and not to Host.
    static const struct {
        const QString &identifier;
        Command command;
    } commands[] = {
        {kNewEntryItem, &Host::newEntry},
        {kNewFolderItem, &Host::newFolder},
        {kDeleteItem, &Host::delete_},
        {kChangePasswordItem, &Host::changePassword},
        {kSaveItem, nullptr}, // the platform's save
        {kLockItem, &Host::lockDocument},
    };

    // An item's action may be run after this object is gone; the guarded pointer then turns it
    // into a no-op.
    const QPointer<DocumentToolbar> self(this);
    QWidget *searchView = m_host.searchItemView();
    if (itemIdentifier == kSearchItem) {
        auto *item = new ToolbarItem(itemIdentifier);
        const QString label = localizedString(itemIdentifier);
        item->setLabel(label);
        item->setPaletteLabel(label);
        item->setView(searchView);
        // Minimum and maximum share the view's height, so only the width can give: a view 22 high
        // yields 64x22 to 200x22. Without a view the height is 0.
        const int height = searchView ? searchView->height() : 0;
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
            m_host.setLockedIconState(false);
        const QString label = localizedString(isLock ? QStringLiteral("Lock") : itemIdentifier);
        item->setLabel(label);
        item->setPaletteLabel(label);
        item->setImage(platform::ui::imageNamed(itemIdentifier));
        const Command command = entry.command;
        item->setAction([self, command] {
            if (!self)
                return;
            if (command)
                (self->m_host.*command)(&self->m_document);
            else
                self->m_document.saveDocument();
        });
        return item;
    }
    // Identifiers without a row, such as the separator, print or font items of the platform, get
    // null.
    return nullptr;
}

bool DocumentToolbar::validateToolbarItem(ToolbarItem *item)
{
    const QString identifier = item->itemIdentifier();
    if (identifier == kSaveItem)
        // A locked document's tree is out of the user's reach; it is not written either.
        return !m_host.isLocked() && (m_document.isDocumentEdited() || m_host.hasMetaInformationChanged());
    if (identifier == kDeleteItem)
        return m_host.numberOfSelectedSecrets() > 0;
    if (identifier == platform::ui::ToolbarPrintItemIdentifier)
        return m_host.canPrint();
    // The lock display is refreshed before the answer is worked out, so validating this item does
    // more than read state. Locking is offered only for an unlocked document that has a password;
    // an empty string held in the optional still counts as one.
    if (identifier == kLockItem) {
        m_host.updateLock();
        return !m_host.isLocked() && m_host.password().has_value();
    }
    if (identifier == kNewEntryItem || identifier == kNewFolderItem || identifier == kChangePasswordItem)
        return !m_host.isLocked();
    // The remaining items, among them search, fonts and colours, are enabled whatever the
    // document's state.
    return true;
}

void DocumentToolbar::toolbarWillAddItem(ToolbarItem *item)
{
    if (item->itemIdentifier() == kSearchItem) {
        m_searchItem = item;
        QLineEdit *field = m_host.searchField();
        QuillMarigoldOutlineView *outline = m_host.outlineView();
        // Tab leads from the field straight to the outline. The order is set each time the item is
        // added, and skipped if either widget is missing.
        if (field && outline)
            QWidget::setTabOrder(field, outline);
    } else if (item->itemIdentifier() == kLockItem) {
        // Must be set before updateLock(), since setLockItemDisplay() ignores calls while there is
        // no lock item.
        m_lockItem = item;
        // The recorded icon state is deliberately the opposite of the real one: for a locked
        // document it becomes false. The display then cannot pass for up to date, and updateLock()
        // has a mismatch to settle on the new item.
        m_host.setLockedIconState(!m_host.isLocked());
        m_host.updateLock();
    }
}

void DocumentToolbar::toolbarDidRemoveItem(ToolbarItem *item)
{
    // Compared by pointer, not by identifier, so removing some other item with the same identifier
    // leaves the filter and the lock display alone.
    if (item == m_searchItem) {
        // Emptied while the item is still recorded; otherwise entries would stay hidden by a
        // filter whose field is gone.
        m_host.clearSearchString(&m_document);
        m_searchItem = nullptr;
    } else if (item == m_lockItem) {
        // Forgotten first, the reverse of the order when adding, so that the refresh below does
        // not draw on the item being removed.
        m_lockItem = nullptr;
        m_host.setLockedIconState(!m_host.isLocked());
        m_host.updateLock();
    }
}

void DocumentToolbar::toolbarStandardItemChosen(ToolbarItem *item)
{
    if (item->itemIdentifier() == platform::ui::ToolbarShowFontsItemIdentifier)
        orderFrontFontPanel(&m_document);
    else if (item->itemIdentifier() == platform::ui::ToolbarShowColorsItemIdentifier)
        orderFrontColorPanel(&m_document);
    else if (item->itemIdentifier() == platform::ui::ToolbarPrintItemIdentifier)
        m_host.printDocument(&m_document);
}

void DocumentToolbar::setLockItemDisplay(const QString &imageName, const QString &labelKey)
{
    // The lock can change while the toolbar lacks the item. Nothing is saved up for later, as
    // toolbarWillAddItem() asks for a refresh when it returns.
    if (!m_lockItem)
        return;
    m_lockItem->setImage(platform::ui::imageNamed(imageName));
    m_lockItem->setLabel(localizedString(labelKey));
}

void DocumentToolbar::orderFrontFontPanel(QObject *)
{
    orderFrontPanel(m_fontPanel, m_host.textView(), [this](QuillMarigoldTextView *text) {
        auto *panel = new QFontDialog(text->currentFont(), m_host.window());
        panel->setObjectName(QStringLiteral("fontPanel"));
        // fontSelected comes when the user accepts the dialog, not while browsing, so cancelling
        // leaves the text as it was. With this object as context, the connection ends when it is
        // destroyed.
        connect(panel, &QFontDialog::fontSelected, this, [this](const QFont &font) {
            if (QuillMarigoldTextView *view = m_host.textView())
                view->setCurrentFont(font);
        });
        return panel;
    });
}

void DocumentToolbar::orderFrontColorPanel(QObject *)
{
    orderFrontPanel(m_colorPanel, m_host.textView(), [this](QuillMarigoldTextView *text) {
        // Owned by the window, so a chooser still open goes with it. It starts from the text
        // view's present colour, and the accepted colour goes to whichever text view the host has
        // by then.
        auto *panel = new QColorDialog(text->textColor(), m_host.window());
        panel->setObjectName(QStringLiteral("colorPanel"));
        connect(panel, &QColorDialog::colorSelected, this, [this](const QColor &color) {
            if (QuillMarigoldTextView *view = m_host.textView())
                view->setTextColor(color);
        });
        return panel;
    });
}
