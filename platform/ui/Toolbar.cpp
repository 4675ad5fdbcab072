/*
 * Runs a toolbar that the user can rearrange, with items built from identifiers either here or by
 * the delegate. Changes of arrangement pass through attach and detach, which keep m_items, the
 * widget's actions and the click connections in step, and lead to configurationChanged, which
 * stores the result and hands it to other toolbars with the same identifier. m_adopting holds that
 * back while a whole configuration is applied, and nothing is stored before populate() has run.
 * Enabled states are renewed in a posted pass and again at a click. The customization sheet edits
 * the live toolbar and redraws itself from its signals.
 */
#include "platform/ui/Toolbar.h"

#include "platform/cf/Values.h"
#include "platform/plist/Preferences.h"
#include "platform/ui/ItemStateList.h"
#include "platform/ui/Resources.h"
#include "platform/ui/RunLoop.h"
#include "platform/ui/Window.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace platform::ui
{

namespace
{

namespace cf = platform::cf;
namespace plist = platform::plist;

// These two keys name the entries of the stored dictionary. Changing either makes arrangements
// that users have already saved unreadable.
const QString kItemIdentifiersKey = QStringLiteral("TB Item Identifiers");
const QString kDisplayModeKey = QStringLiteral("TB Display Mode");
// A configuration longer than this was not written by the program.
constexpr cf::Index kMaxStoredItems = 256;

// The toolbars that currently exist, across windows, through which a change in one finds its
// siblings. The constructor adds a toolbar and the destructor takes it out.
QList<QPointer<Toolbar>> &liveToolbars()
{
    static QList<QPointer<Toolbar>> toolbars;
    return toolbars;
}

// Default looks the same as IconAndLabel, but stays a separate value: in a stored or adopted
// configuration it means that no mode was chosen.
Qt::ToolButtonStyle buttonStyleFor(ToolbarDisplayMode mode)
{
    switch (mode) {
    case ToolbarDisplayMode::IconOnly:
        return Qt::ToolButtonIconOnly;
    case ToolbarDisplayMode::LabelOnly:
        return Qt::ToolButtonTextOnly;
    case ToolbarDisplayMode::Default:
    case ToolbarDisplayMode::IconAndLabel:
        break;
    }
    return Qt::ToolButtonTextUnderIcon;
}

// Where the result is used as a temporary, as in `cfString(x).get()`, the string lives until the
// end of that full expression, so the pointer must not be kept beyond the call it is passed to.
cf::Owned<cf::StringRef> cfString(const QString &text)
{
    return cf::Owned<cf::StringRef>(cf::stringCreateWithQString(text));
}

enum class DrawnIcon { Fonts, Colors, Print, Customize };

// The standard items' pictures where the desktop's icon theme has none.
QIcon drawnIcon(DrawnIcon kind)
{
    // The shapes below are laid out in a fixed square of 32 by 32 pixels; a different size means
    // new coordinates for them.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(60, 60, 60);
    switch (kind) {
    case DrawnIcon::Fonts: {
        QFont font(QStringLiteral("serif"));
        font.setPixelSize(28);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRect(0, 0, 22, 32), Qt::AlignCenter, QStringLiteral("A"));
        font.setPixelSize(18);
        painter.setFont(font);
        painter.drawText(QRect(16, 8, 16, 24), Qt::AlignCenter, QStringLiteral("a"));
        break;
    }
    case DrawnIcon::Colors: {
        QConicalGradient wheel(QPointF(16, 16), 0);
        // Seven stops, with hues 0, 60 and so on up to 300, then 360 % 360 = 0. Ending on the
        // first hue closes the wheel without a visible seam.
        for (int i = 0; i <= 6; ++i)
            wheel.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 230, 240));
        painter.setBrush(wheel);
        painter.setPen(QPen(ink, 1));
        painter.drawEllipse(QRectF(3, 3, 26, 26));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(12, 12, 8, 8));
        break;
    }
    case DrawnIcon::Print:
        painter.setPen(QPen(ink, 1.5));
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(9, 3, 14, 10));
        painter.setBrush(QColor(190, 190, 190));
        painter.drawRoundedRect(QRectF(3, 11, 26, 12), 2, 2);
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(9, 19, 14, 10));
        break;
    case DrawnIcon::Customize:
        painter.setPen(QPen(ink, 1.5));
        painter.setBrush(QColor(235, 235, 235));
        painter.drawRoundedRect(QRectF(2, 8, 28, 16), 3, 3);
        painter.setBrush(ink);
        // Three bars of width 5 that start at x = 6, 14 and 22, inside the rounded frame.
        for (int i = 0; i < 3; ++i)
            painter.drawRect(QRectF(6 + i * 8, 12, 5, 8));
        break;
    }
    // The painter has to let go of the pixmap before the icon takes it over.
    painter.end();
    return QIcon(pixmap);
}

// The first name that the theme knows wins; the drawn picture serves when it knows none of them.
QIcon themeIcon(const QStringList &names, DrawnIcon fallback)
{
    for (const QString &name : names)
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    return drawnIcon(fallback);
}

// The sheet in which the user arranges a toolbar: the allowed items on the left, the toolbar's on
// the right, every change applied to the toolbar at once.
class CustomizationSheet : public QDialog
{
  public:
    // The sheet is a child of the toolbar's window, not of the toolbar, so the toolbar can go
    // first. That is why m_toolbar is a QPointer and is tested before use in the handlers.
    explicit CustomizationSheet(Toolbar *toolbar) : QDialog(toolbar->window()), m_toolbar(toolbar)
    {
        setObjectName(QStringLiteral("toolbarCustomizationSheet"));
        setWindowTitle(localizedString(QStringLiteral("Customize Toolbar")));
        setAccessibleName(windowTitle());

        // Items already in the toolbar show greyed out, and say so to assistive technology.
        m_available = new ItemStateList(this);
        m_available->setObjectName(QStringLiteral("availableItems"));
        m_available->setAccessibleName(localizedString(QStringLiteral("Available items")));
        m_current = new QListWidget(this);
        m_current->setObjectName(QStringLiteral("toolbarItems"));
        m_current->setAccessibleName(localizedString(QStringLiteral("Toolbar items")));

        const auto button = [this](const char *name, const QString &text) {
            auto *b = new QPushButton(text, this);
            b->setObjectName(QString::fromLatin1(name));
            // Without this a dialog's push buttons become auto-default, and Return could press Add
            // or Remove.
            b->setAutoDefault(false);
            return b;
        };
        QPushButton *add = button("addItem", localizedString(QStringLiteral("Add")));
        QPushButton *remove = button("removeItem", localizedString(QStringLiteral("Remove")));
        QPushButton *up = button("moveItemUp", localizedString(QStringLiteral("Move Up")));
        QPushButton *down = button("moveItemDown", localizedString(QStringLiteral("Move Down")));
        QPushButton *defaults =
            button("restoreDefaults", localizedString(QStringLiteral("Restore Defaults")));

        m_mode = new QComboBox(this);
        m_mode->setObjectName(QStringLiteral("displayMode"));
        m_mode->setAccessibleName(localizedString(QStringLiteral("Show")));
        m_mode->addItem(localizedString(QStringLiteral("Icon and Text")),
                        int(ToolbarDisplayMode::IconAndLabel));
        m_mode->addItem(localizedString(QStringLiteral("Icon Only")), int(ToolbarDisplayMode::IconOnly));
        m_mode->addItem(localizedString(QStringLiteral("Text Only")), int(ToolbarDisplayMode::LabelOnly));
        auto *modeLabel = new QLabel(localizedString(QStringLiteral("Show:")), this);
        modeLabel->setBuddy(m_mode);

        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
        buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("done"));
        buttons->button(QDialogButtonBox::Close)->setText(localizedString(QStringLiteral("Done")));

        auto *grid = new QGridLayout;
        auto *availableLabel = new QLabel(m_available->accessibleName(), this);
        availableLabel->setBuddy(m_available);
        auto *currentLabel = new QLabel(m_current->accessibleName(), this);
        currentLabel->setBuddy(m_current);
        grid->addWidget(availableLabel, 0, 0);
        grid->addWidget(currentLabel, 0, 2);
        grid->addWidget(m_available, 1, 0);
        auto *middle = new QVBoxLayout;
        middle->addStretch();
        for (QPushButton *b : {add, remove, up, down})
            middle->addWidget(b);
        middle->addStretch();
        grid->addLayout(middle, 1, 1);
        grid->addWidget(m_current, 1, 2);
        auto *bottom = new QHBoxLayout;
        bottom->addWidget(modeLabel);
        bottom->addWidget(m_mode);
        bottom->addStretch();
        bottom->addWidget(defaults);
        bottom->addWidget(buttons);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(grid);
        layout->addLayout(bottom);

        // The order matters: refresh() greys out rows that fillAvailable() has made.
        fillAvailable();
        refresh();

        connect(add, &QPushButton::clicked, this, [this] { addSelected(); });
        connect(m_available, &QListWidget::itemDoubleClicked, this, [this] { addSelected(); });
        // A row number in the right-hand list is also the item's index in the toolbar, since
        // refresh() fills the list from items() in order. With no row chosen, currentRow() is -1
        // and nothing happens.
        connect(remove, &QPushButton::clicked, this, [this] {
            if (m_toolbar && m_current->currentRow() >= 0)
                m_toolbar->removeItemAtIndex(m_current->currentRow());
        });
        connect(up, &QPushButton::clicked, this, [this] { moveSelected(-1); });
        connect(down, &QPushButton::clicked, this, [this] { moveSelected(1); });
        // The defaults are applied in one go through setItemIdentifiers(), which keeps matching
        // items and stores the result once.
        connect(defaults, &QPushButton::clicked, this, [this] {
            if (m_toolbar && m_toolbar->delegate())
                m_toolbar->setItemIdentifiers(
                    m_toolbar->delegate()->toolbarDefaultItemIdentifiers(m_toolbar));
        });
        // activated is sent for a choice by the user, not for setCurrentIndex(), so refresh() can
        // set the box without calling back into the toolbar.
        connect(m_mode, &QComboBox::activated, this, [this](int index) {
            if (m_toolbar)
                m_toolbar->setDisplayMode(ToolbarDisplayMode(m_mode->itemData(index).toInt()));
        });
        // The Close button has the reject role, so it arrives here as rejected.
        connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(1); });
        // The handlers do not edit the right-hand list's entries themselves. They change the
        // toolbar, and the toolbar's signals bring the sheet up to date, which also covers changes
        // made from elsewhere.
        connect(toolbar, &Toolbar::itemsChanged, this, [this] { refresh(); });
        connect(toolbar, &Toolbar::displayModeChanged, this, [this] { refresh(); });
        // With its toolbar gone the sheet has nothing left to edit and closes itself.
        connect(toolbar, &QObject::destroyed, this, [this] { done(0); });
    }

  private:
    // Makes one row for each allowed item. The item made for a row is deleted at the end of its
    // pass, so the delegate must hand over one that nobody else holds when it is told that the
    // item will not be inserted.
    void fillAvailable()
    {
        if (!m_toolbar || !m_toolbar->delegate())
            return;
        for (const QString &identifier : m_toolbar->delegate()->toolbarAllowedItemIdentifiers(m_toolbar)) {
            // The sheet's copies only lend their look; they never enter a toolbar.
            std::unique_ptr<ToolbarItem> item(m_toolbar->makeItem(identifier, false));
            if (!item)
                continue;
            const QString label = item->paletteLabel().isEmpty() ? item->label() : item->paletteLabel();
            auto *row = new QListWidgetItem(item->image(), label, m_available);
            // The identifier travels with the row, because the visible label is a translated text
            // and cannot name the item.
            row->setData(Qt::UserRole, identifier);
        }
        m_available->setCurrentRow(0);
    }

    // Rebuilds the right-hand list and renews the greying on the left. It also runs in the middle
    // of a move, between taking the item out and putting it back, so it must cope with a list that
    // is one entry short.
    void refresh()
    {
        if (!m_toolbar)
            return;
        const int row = m_current->currentRow();
        m_current->clear();
        const QStringList present = m_toolbar->itemIdentifiers();
        for (ToolbarItem *item : m_toolbar->items()) {
            const QString label = item->paletteLabel().isEmpty() ? item->label() : item->paletteLabel();
            new QListWidgetItem(item->image(), label, m_current);
        }
        // Keeps the selection at the same row where it can: with row 4 of five selected and one
        // item removed, row 3 becomes current. An empty list gives -1, which means no selection.
        m_current->setCurrentRow(std::min(row, m_current->count() - 1));
        for (int i = 0; i < m_available->count(); ++i) {
            QListWidgetItem *candidate = m_available->item(i);
            const QString identifier = candidate->data(Qt::UserRole).toString();
            // Separators and spaces may be added again and again; another item is offered only
            // while the toolbar lacks it.
            const bool addable = ToolbarItem::isRepeatable(identifier) || !present.contains(identifier);
            candidate->setFlags(addable ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable) : Qt::NoItemFlags);
        }
        // The Default mode has no entry in the box, so findData() answers -1 and the first entry,
        // icon and text, is shown, which is how Default looks.
        const int modeIndex = m_mode->findData(int(m_toolbar->displayMode()));
        m_mode->setCurrentIndex(modeIndex >= 0 ? modeIndex : 0);
    }

    void addSelected()
    {
        QListWidgetItem *chosen = m_available->currentItem();
        // The flag is tested here because a greyed row can still be the current one, for instance
        // right after its item was added.
        if (!m_toolbar || !chosen || !(chosen->flags() & Qt::ItemIsEnabled))
            return;
        // The new item goes behind the selected one, or at the end when none is selected. With row
        // 1 selected it lands at index 2.
        const int at = m_current->currentRow() >= 0 ? m_current->currentRow() + 1 : m_current->count();
        if (m_toolbar->insertItemWithItemIdentifier(chosen->data(Qt::UserRole).toString(), at))
            m_current->setCurrentRow(at);
    }

    // `by` is -1 or 1. The test on `from` is needed besides the one on `to`: with no selection and
    // a move down, -1 + 1 gives 0, which would pass as a target.
    void moveSelected(int by)
    {
        const int from = m_current->currentRow();
        const int to = from + by;
        if (!m_toolbar || from < 0 || to < 0 || to >= m_current->count())
            return;
        m_toolbar->moveItem(from, to);
        // refresh() has kept the old row number, so the selection is moved along with the item,
        // ready for the next press.
        m_current->setCurrentRow(to);
    }

    QPointer<Toolbar> m_toolbar;
    QListWidget *m_available;
    QListWidget *m_current;
    QComboBox *m_mode;
};

} // namespace

// --- items

ToolbarItem::ToolbarItem(const QString &itemIdentifier, QObject *parent)
    : QWidgetAction(parent), m_identifier(itemIdentifier)
{
}

ToolbarItem::~ToolbarItem() = default;

// The label is the action's text, which createWidget() also uses as the accessible name. The
// tooltip is overwritten with it, so a tooltip of its own has to be set after the label.
void ToolbarItem::setLabel(const QString &label)
{
    setText(label);
    setToolTip(label);
}

void ToolbarItem::setView(QWidget *view)
{
    m_view = view;
}

// An item without an action ignores the call.
void ToolbarItem::performAction() const
{
    if (m_action)
        m_action();
}

bool ToolbarItem::isRepeatable(const QString &itemIdentifier)
{
    return itemIdentifier == ToolbarSeparatorItemIdentifier || itemIdentifier == ToolbarSpaceItemIdentifier ||
           itemIdentifier == ToolbarFlexibleSpaceItemIdentifier;
}

// Found through the objects the action was added to, so it is null before the item enters a
// toolbar and after it has left.
Toolbar *ToolbarItem::toolbar() const
{
    for (QObject *object : associatedObjects())
        if (auto *bar = qobject_cast<Toolbar *>(object))
            return bar;
    return nullptr;
}

// The cast is there because widgetForAction() takes a non-const action; the item itself is not
// changed.
QWidget *ToolbarItem::control() const
{
    Toolbar *bar = toolbar();
    return bar ? bar->widgetForAction(const_cast<ToolbarItem *>(this)) : nullptr;
}

// Called by QToolBar when the item is inserted. The answer depends on the display mode at that
// moment, so an item with a view has to be taken out and put back when the mode changes to or from
// labels only.
QWidget *ToolbarItem::createWidget(QWidget *parent)
{
    const auto *bar = qobject_cast<Toolbar *>(parent);
    if (m_view && bar && bar->displayMode() == ToolbarDisplayMode::LabelOnly) {
        // Labels only: the view stays out of sight and its label stands in for it.
        auto *label = new QLabel(text(), parent);
        label->setAccessibleName(text());
        // The label stands in for the view's name only and cannot be operated, so it is shown
        // disabled.
        label->setEnabled(false);
        label->setMargin(4);
        return label;
    }
    if (m_view) {
        // Remembers where the view came from, for deleteWidget(). A view that already sits in this
        // parent leaves the remembered place untouched.
        if (m_view->parentWidget() != parent)
            m_viewHome = m_view->parentWidget();
        m_view->setParent(parent);
        // The widths of the two sizes are applied and the heights are not. A size counts as valid
        // when both its numbers are zero or more, so a width given with a negative height has no
        // effect.
        if (m_minSize.isValid())
            m_view->setMinimumWidth(m_minSize.width());
        if (m_maxSize.isValid())
            m_view->setMaximumWidth(m_maxSize.width());
        m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // setParent() hides a widget, so the view has to be shown again.
        m_view->show();
        return m_view;
    }
    if (m_identifier == ToolbarSeparatorItemIdentifier) {
        auto *line = new QFrame(parent);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setAccessibleName(text());
        return line;
    }
    if (m_identifier == ToolbarSpaceItemIdentifier || m_identifier == ToolbarFlexibleSpaceItemIdentifier) {
        auto *space = new QWidget(parent);
        space->setAccessibleName(text());
        // The plain space is 16 pixels wide; the flexible one takes a share of the width left
        // over, which pushes later items towards the far end.
        if (m_identifier == ToolbarSpaceItemIdentifier)
            space->setFixedWidth(16);
        else
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return space;
    }
    return nullptr; // the toolbar makes a button
}

void ToolbarItem::deleteWidget(QWidget *widget)
{
    // The base class would delete the widget. The view is the item's own, unlike the labels, lines
    // and spaces made in createWidget(), so it is treated apart from them.
    if (widget && widget == m_view) {
        // Back where it came from, for the next time the item enters a toolbar.
        widget->hide();
        widget->setParent(m_viewHome);
        if (!m_viewHome)
            widget->deleteLater();
        return;
    }
    QWidgetAction::deleteWidget(widget);
}

// --- the toolbar

Toolbar::Toolbar(const QString &identifier, QWidget *parent) : QToolBar(parent), m_identifier(identifier)
{
    setMovable(false);
    setFloatable(false);
    // The base class starts with a style of its own; this brings the buttons in line with the
    // initial display mode, which setDisplayMode() would skip as unchanged.
    setToolButtonStyle(buttonStyleFor(m_displayMode));
    // The button that shows the items a narrow window has no room for.
    for (QWidget *child : findChildren<QWidget *>(QStringLiteral("qt_toolbar_ext_button")))
        child->setAccessibleName(localizedString(QStringLiteral("More Items")));
    liveToolbars().append(this);
}

// Without the removal the list would keep a null entry for each toolbar that is gone.
Toolbar::~Toolbar()
{
    // The items and their controls go with the toolbar; the delegate hears nothing of it, as at
    // a window's end.
    liveToolbars().removeAll(this);
}

// Toolbars with the same identifier share one stored arrangement: `Main` is kept under `Toolbar
// Configuration Main`.
QString Toolbar::configurationKey(const QString &identifier)
{
    return QStringLiteral("Toolbar Configuration ") + identifier;
}

// Reads the preference as data that may have any shape. A value that is no dictionary, or that has
// no item array, counts as no configuration, and single entries that are not strings are skipped.
std::optional<Toolbar::Configuration> Toolbar::storedConfiguration(const QString &identifier)
{
    const cf::Owned<cf::StringRef> key = cfString(configurationKey(identifier));
    const cf::Owned<cf::TypeRef> value(
        plist::preferencesCopyAppValue(key.get(), plist::preferencesCurrentApplication()));
    if (!cf::isDictionary(value.get()))
        return std::nullopt;
    const auto *dictionary = static_cast<cf::DictionaryRef>(value.get());
    const cf::Owned<cf::StringRef> itemsKey = cfString(kItemIdentifiersKey);
    const cf::Owned<cf::StringRef> modeKey = cfString(kDisplayModeKey);
    // What is taken out of the dictionary and the array is not held in an Owned, so it may be used
    // only while `value` is still alive.
    const cf::TypeRef items = cf::dictionaryGetValue(dictionary, itemsKey.get());
    if (!cf::isArray(items))
        return std::nullopt;
    const auto *array = static_cast<cf::ArrayRef>(items);
    Configuration configuration;
    // Of 300 stored entries the first 256 are read and the rest ignored.
    const cf::Index count = std::min(cf::arrayGetCount(array), kMaxStoredItems);
    for (cf::Index i = 0; i < count; ++i) {
        const cf::TypeRef entry = cf::arrayGetValueAtIndex(array, i);
        if (cf::isString(entry))
            configuration.itemIdentifiers.append(cf::stringToQString(static_cast<cf::StringRef>(entry)));
    }
    const cf::TypeRef mode = cf::dictionaryGetValue(dictionary, modeKey.get());
    std::int64_t modeNumber = 0;
    // The number is checked against the range of modes before the cast. One outside it is dropped,
    // and the stored items are still used.
    if (cf::isNumber(mode) && cf::numberGetInt64(static_cast<cf::NumberRef>(mode), &modeNumber) &&
        modeNumber >= 0 && modeNumber <= int(ToolbarDisplayMode::LabelOnly))
        configuration.displayMode = ToolbarDisplayMode(modeNumber);
    return configuration;
}

// Fills the toolbar with the stored arrangement or, without one, the delegate's defaults. It needs
// the delegate and does nothing without it. A stored list replaces the defaults completely, so one
// that is empty gives an empty toolbar.
void Toolbar::populate()
{
    ToolbarDelegate *d = delegate();
    if (!d)
        return;
    QStringList identifiers = d->toolbarDefaultItemIdentifiers(this);
    ToolbarDisplayMode mode = m_displayMode;
    if (m_autosavesConfiguration) {
        if (const std::optional<Configuration> stored = storedConfiguration(m_identifier)) {
            const QStringList allowed = d->toolbarAllowedItemIdentifiers(this);
            identifiers.clear();
            // An identifier that the program no longer allows is left out here, before an item is
            // asked for.
            for (const QString &identifier : stored->itemIdentifiers)
                if (allowed.contains(identifier))
                    identifiers.append(identifier);
            if (stored->displayMode != ToolbarDisplayMode::Default)
                mode = stored->displayMode;
        }
    }
    adoptConfiguration({identifiers, mode});
    // Set last, so that filling the toolbar does not itself store a configuration.
    m_populated = true;
}

void Toolbar::setDisplayMode(ToolbarDisplayMode mode)
{
    if (mode == m_displayMode)
        return;
    // Only a change to or from labels only affects items with a view. Going from icons to icons
    // with labels is handled by the button style alone.
    const bool labelsOnlyChanged =
        (mode == ToolbarDisplayMode::LabelOnly) != (m_displayMode == ToolbarDisplayMode::LabelOnly);
    // Must come before the items are put back below, since createWidget() reads the new mode from
    // the toolbar.
    m_displayMode = mode;
    setToolButtonStyle(buttonStyleFor(mode));
    if (labelsOnlyChanged) {
        // View items change between their view and their label.
        const QList<ToolbarItem *> list = items();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (!list.at(i)->view())
                continue;
            // Taking the action out and inserting it again makes QToolBar ask for a new widget.
            // The next item has not been touched yet, so it serves as the anchor that keeps the
            // place; the last one is appended. m_items keeps its order throughout.
            removeAction(list.at(i));
            insertAction(i + 1 < list.size() ? list.at(i + 1) : nullptr, list.at(i));
        }
    }
    Q_EMIT displayModeChanged(mode);
    configurationChanged();
}

// The live items in order. Indexes taken by the public methods count in this list, which leaves
// out entries whose item was deleted elsewhere.
QList<ToolbarItem *> Toolbar::items() const
{
    QList<ToolbarItem *> list;
    for (const QPointer<ToolbarItem> &item : m_items)
        if (item)
            list.append(item);
    return list;
}

QStringList Toolbar::itemIdentifiers() const
{
    QStringList identifiers;
    for (ToolbarItem *item : items())
        identifiers.append(item->itemIdentifier());
    return identifiers;
}

// The standard identifiers are tried first, so the delegate is not asked for them. The caller owns
// the result until attach() makes the toolbar its parent.
ToolbarItem *Toolbar::makeItem(const QString &itemIdentifier, bool willBeInserted)
{
    if (ToolbarItem *standard = makeStandardItem(itemIdentifier))
        return standard;
    ToolbarDelegate *d = delegate();
    return d ? d->toolbarItemForItemIdentifier(this, itemIdentifier, willBeInserted) : nullptr;
}

// Answers null for an identifier that is not in the table, which sends makeItem() on to the
// delegate. For entries without a theme icon the column with the drawn picture is not read.
ToolbarItem *Toolbar::makeStandardItem(const QString &itemIdentifier)
{
    enum class Does { Nothing, TellDelegate, Customize };
    static const struct {
        const QString &identifier;
        const char *label;
        const char *themeIcon; // null: no picture
        DrawnIcon drawn;
        Does does;
    } standard[] = {
        {ToolbarSeparatorItemIdentifier, "Separator", nullptr, DrawnIcon::Fonts, Does::Nothing},
        {ToolbarSpaceItemIdentifier, "Space", nullptr, DrawnIcon::Fonts, Does::Nothing},
        {ToolbarFlexibleSpaceItemIdentifier, "Flexible Space", nullptr, DrawnIcon::Fonts, Does::Nothing},
        {ToolbarShowFontsItemIdentifier, "Fonts", "preferences-desktop-font", DrawnIcon::Fonts,
         Does::TellDelegate},
        {ToolbarShowColorsItemIdentifier, "Colors", "preferences-desktop-color", DrawnIcon::Colors,
         Does::TellDelegate},
        {ToolbarPrintItemIdentifier, "Print", "document-print", DrawnIcon::Print, Does::TellDelegate},
        {ToolbarCustomizeToolbarItemIdentifier, "Customize", "configure", DrawnIcon::Customize,
         Does::Customize},
    };
    for (const auto &entry : standard) {
        if (entry.identifier != itemIdentifier)
            continue;
        auto *item = new ToolbarItem(itemIdentifier);
        // The English label in the table is the key of the translated text, so it shows as it
        // stands when the table of strings lacks it.
        const QString label = localizedString(QString::fromUtf8(entry.label));
        item->setLabel(label);
        item->setPaletteLabel(label);
        if (entry.themeIcon)
            item->setImage(themeIcon({QString::fromLatin1(entry.themeIcon)}, entry.drawn));
        // A guarded pointer, because the item's own action must not keep a plain pointer to an
        // item that may be gone.
        const QPointer<ToolbarItem> self(item);
        if (entry.does == Does::TellDelegate)
            item->setAction([this, self] {
                // The delegate is looked up at the click and not when the item is made, so a
                // delegate changed in between gets the call.
                if (ToolbarDelegate *d = delegate(); d && self)
                    d->toolbarStandardItemChosen(self);
            });
        else if (entry.does == Does::Customize)
            item->setAction([this] { runCustomizationPalette(); });
        return item;
    }
    return nullptr;
}

// Answers null when the item is already there and may not repeat, or when nobody can make it. The
// delegate hears of the item before it is in items() and before it has a widget.
ToolbarItem *Toolbar::insertItemWithItemIdentifier(const QString &itemIdentifier, int index)
{
    if (!ToolbarItem::isRepeatable(itemIdentifier) && itemIdentifiers().contains(itemIdentifier))
        return nullptr;
    ToolbarItem *item = makeItem(itemIdentifier, true);
    if (!item)
        return nullptr;
    // An index out of range is moved to the nearest end: -1 becomes 0, and 99 in a toolbar of five
    // items becomes 5.
    index = std::clamp(index, 0, int(items().size()));
    if (ToolbarDelegate *d = delegate())
        d->toolbarWillAddItem(item);
    attach(item, index);
    configurationChanged();
    return item;
}

void Toolbar::attach(ToolbarItem *item, int index)
{
    // Null entries go first, so that an index counted in items() means the same place in m_items.
    m_items.removeAll(nullptr);
    item->setParent(this);
    m_items.insert(index, item);
    // With the item already in the list, the entry after it is the one to insert before. A null
    // anchor appends.
    QAction *before = index + 1 < m_items.size() ? m_items.at(index + 1).data() : nullptr;
    insertAction(before, item);
    connect(item, &QAction::triggered, this, [this, self = QPointer<ToolbarItem>(item)] {
        if (self)
            itemChosen(self);
    });
    setNeedsValidation();
    Q_EMIT itemsChanged();
}

// With notify the item is leaving for good: the delegate is told and the item is deleted later.
// Without it, as in a move, the item stays alive for the attach() that must follow.
void Toolbar::detach(ToolbarItem *item, bool notify)
{
    m_items.removeAll(item);
    m_items.removeAll(nullptr);
    // attach() connects anew each time, so without this a moved item would run its action twice
    // for one click.
    disconnect(item, &QAction::triggered, this, nullptr);
    removeAction(item);
    if (notify) {
        if (ToolbarDelegate *d = delegate())
            d->toolbarDidRemoveItem(item);
        // Deferred, so the item is still valid for the receivers of itemsChanged below.
        item->deleteLater();
    }
    Q_EMIT itemsChanged();
}

void Toolbar::removeItemAtIndex(int index)
{
    const QList<ToolbarItem *> list = items();
    if (index < 0 || index >= list.size())
        return;
    detach(list.at(index), true);
    configurationChanged();
}

// `to` is the index in the finished list, counted after the item was taken out: moving 0 to 2 in A
// B C leaves B C, and inserting at 2 gives B C A. itemsChanged is sent twice on the way.
void Toolbar::moveItem(int from, int to)
{
    const QList<ToolbarItem *> list = items();
    if (from < 0 || from >= list.size() || to < 0 || to >= list.size() || from == to)
        return;
    ToolbarItem *item = list.at(from);
    detach(item, false);
    attach(item, to);
    configurationChanged();
}

// Turns the present items into the wanted list while reusing what it can. With A B C present and C
// A D wanted, B is removed, C moves to the front, A already stands at 1, and D is made at 2. The
// many small steps count as one change, stored at the end.
void Toolbar::setItemIdentifiers(const QStringList &identifiers)
{
    // The former value is put back at the end instead of false, because adoptConfiguration() may
    // already have set the flag around this call.
    const bool wasAdopting = m_adopting;
    m_adopting = true;
    const QList<ToolbarItem *> current = items();
    std::vector<bool> kept(std::size_t(current.size()), false);
    QList<ToolbarItem *> wanted; // null where a new item is needed
    for (const QString &identifier : identifiers) {
        ToolbarItem *match = nullptr;
        for (qsizetype i = 0; i < current.size(); ++i) {
            // Each present item is matched at most once, so two wanted separators use up two
            // present ones, or one present and one new.
            if (!kept[std::size_t(i)] && current.at(i)->itemIdentifier() == identifier) {
                kept[std::size_t(i)] = true;
                match = current.at(i);
                break;
            }
        }
        wanted.append(match);
    }
    for (qsizetype i = current.size() - 1; i >= 0; --i)
        if (!kept[std::size_t(i)])
            removeItemAtIndex(int(items().indexOf(current.at(i))));
    // The items before `position` are final. When an insertion is refused, such as a second item
    // that may not repeat, the position stays and the next one closes the gap.
    int position = 0;
    for (qsizetype i = 0; i < identifiers.size(); ++i) {
        if (ToolbarItem *item = wanted.at(i)) {
            const int at = int(items().indexOf(item));
            if (at != position)
                moveItem(at, position);
            ++position;
        } else if (insertItemWithItemIdentifier(identifiers.at(i), position)) {
            ++position;
        }
    }
    m_adopting = wasAdopting;
    configurationChanged();
}

// Applies a configuration without storing it or passing it on. If it did either, two toolbars with
// the same identifier would keep sending each other the same change.
void Toolbar::adoptConfiguration(const Configuration &configuration)
{
    const bool wasAdopting = m_adopting;
    m_adopting = true;
    setItemIdentifiers(configuration.itemIdentifiers);
    if (configuration.displayMode != ToolbarDisplayMode::Default)
        setDisplayMode(configuration.displayMode);
    m_adopting = wasAdopting;
}

// Stores the arrangement and passes it to the siblings. The list of toolbars is copied for the
// loop, since adopting runs delegate code that could create or destroy one; a toolbar destroyed
// meanwhile reads as null in the copy.
void Toolbar::configurationChanged()
{
    // Settings made before the toolbar was filled are the program's, not the user's.
    if (m_adopting || !m_populated || !m_autosavesConfiguration)
        return;
    const Configuration configuration{itemIdentifiers(), m_displayMode};
    cf::Owned<cf::MutableArrayRef> array(cf::arrayCreateMutable());
    for (const QString &identifier : configuration.itemIdentifiers)
        cf::arrayAppendValue(array.get(), cfString(identifier).get());
    cf::Owned<cf::MutableDictionaryRef> dictionary(cf::dictionaryCreateMutable());
    cf::dictionarySetValue(dictionary.get(), cfString(kItemIdentifiersKey).get(), array.get());
    const cf::Owned<cf::NumberRef> mode(cf::numberCreateInt64(int(configuration.displayMode)));
    cf::dictionarySetValue(dictionary.get(), cfString(kDisplayModeKey).get(), mode.get());
    plist::preferencesSetAppValue(cfString(configurationKey(m_identifier)).get(), dictionary.get(),
                                  plist::preferencesCurrentApplication());
    // Writes the preference out now instead of leaving it to a later moment.
    plist::preferencesAppSynchronize(plist::preferencesCurrentApplication());

    // Every other window's toolbar of the same kind follows at once.
    for (const QPointer<Toolbar> &other : QList<QPointer<Toolbar>>(liveToolbars()))
        if (other && other != this && other->m_identifier == m_identifier &&
            other->m_autosavesConfiguration && other->delegate())
            other->adoptConfiguration(configuration);
}

// An item without an action is left as it is and counts as valid. The customize item is judged
// here and not by the delegate: it is off while its sheet is up. Without a delegate the other
// items are enabled.
bool Toolbar::validate(ToolbarItem *item)
{
    if (!item->hasAction())
        return true;
    bool enabled = true;
    if (item->itemIdentifier() == ToolbarCustomizeToolbarItemIdentifier)
        enabled = m_allowsUserCustomization && !m_palette;
    else if (ToolbarDelegate *d = delegate())
        enabled = d->validateToolbarItem(item);
    item->setEnabled(enabled);
    return enabled;
}

void Toolbar::validateVisibleItems()
{
    m_validationPending = false;
    for (ToolbarItem *item : items())
        validate(item);
}

// Gathers requests into one pass: filling a toolbar with ten items asks ten times and posts a
// single call.
void Toolbar::setNeedsValidation()
{
    if (m_validationPending)
        return;
    m_validationPending = true;
    // The flag is tested again inside, because validateVisibleItems() may have been called
    // directly in the meantime and has then done the work.
    performOnMainQueue(this, [this] {
        if (m_validationPending)
            validateVisibleItems();
    });
}

void Toolbar::itemChosen(ToolbarItem *item)
{
    // The state may have changed since the last pass: an item that is not valid now does nothing.
    if (validate(item))
        item->performAction();
}

void Toolbar::runCustomizationPalette()
{
    if (!m_allowsUserCustomization || m_palette || !delegate())
        return;
    auto *sheet = new CustomizationSheet(this);
    // Set before the sheet is shown, so that a second request finds it and returns.
    m_palette = sheet;
    // m_palette has to be cleared before the validation runs, or the customize item would stay
    // disabled.
    const auto ended = [this, sheet](int) {
        m_palette = nullptr;
        sheet->deleteLater();
        setNeedsValidation();
    };
    // The sheet is shown in one of two ways. A platform Window takes it with beginSheet() and is
    // given `ended` to call; under another kind of window it opens as a plain window-modal dialog.
    auto *window = qobject_cast<Window *>(this->window());
    if (window && window->beginSheet(sheet, ended))
        return;
    if (window && window->attachedSheet()) {
        // Another sheet is up: the toolbar waits for it rather than stacking a second one.
        m_palette = nullptr;
        // The sheet was not shown and `ended` will not run for it, so it is deleted directly.
        delete sheet;
        return;
    }
    // Connected on this path alone, as beginSheet() was handed the same function on the other.
    connect(sheet, &QDialog::finished, this, ended);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void Toolbar::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    // A new menu is made for each request, and this attribute deletes it when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const struct {
        ToolbarDisplayMode mode;
        QString title;
    } modes[] = {{ToolbarDisplayMode::IconAndLabel, localizedString(QStringLiteral("Icon and Text"))},
                 {ToolbarDisplayMode::IconOnly, localizedString(QStringLiteral("Icon Only"))},
                 {ToolbarDisplayMode::LabelOnly, localizedString(QStringLiteral("Text Only"))}};
    // Default has no entry of its own, so the entry it looks like gets the check mark.
    const ToolbarDisplayMode current =
        m_displayMode == ToolbarDisplayMode::Default ? ToolbarDisplayMode::IconAndLabel : m_displayMode;
    for (const auto &entry : modes) {
        QAction *choice = menu->addAction(entry.title);
        choice->setCheckable(true);
        choice->setChecked(entry.mode == current);
        connect(choice, &QAction::triggered, this, [this, mode = entry.mode] { setDisplayMode(mode); });
    }
    if (m_allowsUserCustomization) {
        menu->addSeparator();
        QAction *customize = menu->addAction(localizedString(QStringLiteral("Customize Toolbar\u2026")));
        customize->setEnabled(!m_palette);
        connect(customize, &QAction::triggered, this, [this] { runCustomizationPalette(); });
    }
    // popup() returns at once, so the menu has to outlive this method and cannot be a local
    // object.
    menu->popup(event->globalPos());
    event->accept();
}

} // namespace platform::ui
