/*
 * Gives assistive technology a list interface whose rows report their real enabled state. The
 * constructor installs a factory before the base list is built; from it Qt gets a ListAccessible,
 * which makes one RowAccessible per row when child() asks for it and keeps them by accessible id.
 * Rows read their text, place and state live from the list and its model, so they hold no copy to
 * refresh. On the other side, model signals lead to announceStateChanges(), which compares enabled
 * flags with the last record and sends an event for each difference.
 */
#include "platform/ui/ItemStateList.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPersistentModelIndex>
#include <QPointer>

#include <vector>

namespace platform::ui
{

namespace
{

bool isEnabledRow(const QListWidget *list, int row)
{
    // item() answers null for a row outside the list, which counts as not enabled.
    const QListWidgetItem *item = list->item(row);
    return item && (item->flags() & Qt::ItemIsEnabled);
}

// One row of the list; it has no object of its own, the list's cache owns it.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
  public:
    RowAccessible(QListWidget *list, const QModelIndex &index) : m_list(list), m_index(index) {}

    bool isValid() const override { return m_list && m_index.isValid(); }
    QObject *object() const override { return nullptr; }
    // windowHandle() is null until the top-level window has a native window.
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_list); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return m_index.data(Qt::AccessibleTextRole).toString().isEmpty()
                       ? m_index.data(Qt::DisplayRole).toString()
                       : m_index.data(Qt::AccessibleTextRole).toString();
        if (t == QAccessible::Description)
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // visualRect() is in viewport coordinates, with scrolling already applied, so the viewport
        // and not the list maps it to the screen.
        const QRect inViewport = m_list->visualRect(m_index);
        return QRect(m_list->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const Qt::ItemFlags flags = m_index.flags();
        // A disabled list makes each of its rows unavailable, whatever the item's own flag says.
        state.disabled = !(flags & Qt::ItemIsEnabled) || !m_list->isEnabled();
        if (flags & Qt::ItemIsSelectable) {
            state.selectable = true;
            state.focusable = true;
        }
        state.selected = m_list->selectionModel()->isSelected(m_index);
        state.focused = m_list->hasFocus() && m_list->currentIndex() == m_index;
        // A row scrolled out of view, or hidden and so without a rectangle, does not meet the
        // viewport and is reported invisible.
        if (!m_list->viewport()->rect().intersects(m_list->visualRect(m_index)))
            state.invisible = true;
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast comes before the conversion to void *: the action interface is a second base
        // class at its own address, and a plain this would point at the wrong one.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                    : nullptr;
    }

    // Pressing a row makes it the chosen one, as a click does; a greyed-out row takes no press.
    QStringList actionNames() const override
    {
        return isValid() && (m_index.flags() & Qt::ItemIsEnabled) ? QStringList{pressAction()}
                                                                  : QStringList{};
    }
    void doAction(const QString &name) override
    {
        // Asking actionNames() again applies the validity and enabled checks here too, so a press
        // sent to a row that was since removed or greyed out does nothing.
        if (name == pressAction() && actionNames().contains(name))
            m_list->setCurrentIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    int row() const { return m_index.row(); }

  private:
    // Both members follow the list by themselves: the pointer turns null when the list is
    // destroyed, and the persistent index moves with its item or turns invalid when the item is
    // removed. isValid() rests on this.
    QPointer<QListWidget> m_list;
    QPersistentModelIndex m_index;
};

class ListAccessible : public QAccessibleWidget
{
  public:
    explicit ListAccessible(QListWidget *list) : QAccessibleWidget(list, QAccessible::List) {}
    ~ListAccessible() override
    {
        // Rows have no QObject whose destruction would clear them from Qt's cache, so they are
        // deleted here by id. Id 0 marks a row that was never asked for.
        for (const std::vector<QAccessible::Id> *ids : {&m_rows, &m_stale})
            for (QAccessible::Id id : *ids)
                if (id)
                    QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return list()->count(); }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= list()->count())
            return nullptr;
        if (std::size_t(index) >= m_rows.size())
            m_rows.resize(std::size_t(index) + 1, 0);
        // The reference stays good below because replaced ids are appended to m_stale; growing
        // m_rows after this point would break it.
        QAccessible::Id &id = m_rows[std::size_t(index)];
        auto *row = id ? static_cast<RowAccessible *>(QAccessible::accessibleInterface(id)) : nullptr;
        // A row moved by an insertion or removal is made anew; the old one goes with the list.
        if (!row || !row->isValid() || row->row() != index) {
            // The replaced interface is kept, not deleted, since a client may still hold it.
            // Example: after row 0 is removed, the interface in slot 2 reports row 1, so slot 2
            // gets a new one and the old id goes to m_stale.
            if (row)
                m_stale.push_back(id);
            row = new RowAccessible(list(), list()->model()->index(index, 0));
            id = QAccessible::registerAccessibleInterface(row);
        }
        return row;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Searches the rows child() has already made; a row not made yet has id 0 and cannot
        // match.
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i] && QAccessible::accessibleInterface(m_rows[i]) == child)
                return int(i);
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The point comes in screen coordinates, while indexAt() expects those of the viewport.
        const QPoint inViewport = list()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = list()->indexAt(inViewport);
        return index.isValid() ? child(index.row()) : nullptr;
    }

    QAccessibleInterface *focusChild() const override
    {
        return list()->hasFocus() && list()->currentRow() >= 0 ? child(list()->currentRow()) : nullptr;
    }

  private:
    QListWidget *list() const { return static_cast<QListWidget *>(widget()); }

    // Mutable because the const child() fills them on demand. The position in m_rows is the row
    // number.
    mutable std::vector<QAccessible::Id> m_rows;
    mutable std::vector<QAccessible::Id> m_stale;
};

QAccessibleInterface *itemStateListFactory(const QString &className, QObject *object)
{
    // The name compared is the fully qualified one from the meta-object. Null for other classes
    // lets Qt go on to its other factories.
    if (className == QLatin1String(ItemStateList::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new ListAccessible(static_cast<QListWidget *>(object));
    return nullptr;
}

// The interface is made on the list's first event and kept: the factory must be there before it.
QWidget *withItemStateAccessibility(QWidget *parent)
{
    // The static initializer runs once per process, however many lists are made; the comma
    // expression merely gives it a value to store.
    static const bool installed = (QAccessible::installFactory(itemStateListFactory), true);
    (void)installed;
    return parent;
}

} // namespace

// The parent passes through the helper so that the factory is installed before the QListWidget
// constructor runs.
ItemStateList::ItemStateList(QWidget *parent) : QListWidget(withItemStateAccessibility(parent))
{
    // A change of an item's flags arrives as dataChanged, as does a change of its text, so the
    // slot compares states before it announces anything.
    connect(model(), &QAbstractItemModel::dataChanged, this, &ItemStateList::announceStateChanges);
    connect(model(), &QAbstractItemModel::rowsInserted, this, &ItemStateList::announceStateChanges);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, &ItemStateList::announceStateChanges);
}

void ItemStateList::announceStateChanges()
{
    const int rows = count();
    QVector<bool> now(rows);
    for (int row = 0; row < rows; ++row)
        now[row] = isEnabledRow(this, row);
    if (QAccessible::isActive()) {
        // Compares by position, over the rows present both before and now. Example: enabled,
        // disabled becomes enabled, enabled, disabled after an insertion at the front: row 1 is
        // announced, row 2 is just recorded.
        for (int row = 0; row < std::min(rows, int(m_enabled.size())); ++row) {
            if (now[row] == m_enabled[row])
                continue;
            QAccessible::State changed;
            // In a state change event this bit names what changed, not the new value; the client
            // reads that from the row's state().
            changed.disabled = true;
            QAccessibleStateChangeEvent event(this, changed);
            event.setChild(row);
            QAccessible::updateAccessibility(&event);
        }
    }
    // Recorded even while accessibility is inactive, so that a client starting later is not sent
    // old changes.
    m_enabled = std::move(now);
}

} // namespace platform::ui
