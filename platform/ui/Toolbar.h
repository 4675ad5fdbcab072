// A window toolbar that the user can customize: a delegate makes its items from identifiers and
// gives the default and allowed lists; the user adds, removes and reorders items and picks the
// display mode in a customization sheet; the arrangement is kept in the preferences domain under
// the toolbar's identifier and shared live by every toolbar with that identifier.
//
// Items are validated in passes (validateVisibleItems): every item with an action asks the
// delegate whether it is enabled. Choosing an item validates it again first, so an item whose
// state changed since the last pass never runs its action.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QToolBar>
#include <QWidgetAction>

#include <functional>
#include <optional>

namespace platform::ui
{

class Toolbar;

// The modes' numbers are those the configuration stores.
enum class ToolbarDisplayMode { Default = 0, IconAndLabel = 1, IconOnly = 2, LabelOnly = 3 };

// Items the toolbar makes itself, for any delegate that lists them.
inline const QString ToolbarSeparatorItemIdentifier = QStringLiteral("NSToolbarSeparatorItem");
inline const QString ToolbarSpaceItemIdentifier = QStringLiteral("NSToolbarSpaceItem");
inline const QString ToolbarFlexibleSpaceItemIdentifier = QStringLiteral("NSToolbarFlexibleSpaceItem");
inline const QString ToolbarShowFontsItemIdentifier = QStringLiteral("NSToolbarShowFontsItem");
inline const QString ToolbarShowColorsItemIdentifier = QStringLiteral("NSToolbarShowColorsItem");
inline const QString ToolbarPrintItemIdentifier = QStringLiteral("NSToolbarPrintItem");
inline const QString ToolbarCustomizeToolbarItemIdentifier = QStringLiteral("NSToolbarCustomizeToolbarItem");

class ToolbarItem : public QWidgetAction
{
    Q_OBJECT
  public:
    explicit ToolbarItem(const QString &itemIdentifier, QObject *parent = nullptr);
    ~ToolbarItem() override;

    QString itemIdentifier() const { return m_identifier; }
    // The text under the icon (and the accessible name of the item's control).
    QString label() const { return text(); }
    void setLabel(const QString &label);
    // The text in the customization sheet.
    QString paletteLabel() const { return m_paletteLabel; }
    void setPaletteLabel(const QString &label) { m_paletteLabel = label; }
    QIcon image() const { return icon(); }
    void setImage(const QIcon &image) { setIcon(image); }

    // A view item shows this widget instead of a button. The widget is lent: while the item is in a
    // toolbar it lies there, and it goes back to the parent it had here when the item leaves; the
    // item never deletes it.
    void setView(QWidget *view);
    QWidget *view() const { return m_view; }
    void setMinSize(QSize size) { m_minSize = size; }
    void setMaxSize(QSize size) { m_maxSize = size; }
    QSize minSize() const { return m_minSize; }
    QSize maxSize() const { return m_maxSize; }

    // What choosing the item does; an item without one is never validated.
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    bool hasAction() const { return bool(m_action); }
    void performAction() const;

    // Separators and spaces: neither chosen nor validated, and free to appear more than once.
    static bool isRepeatable(const QString &itemIdentifier);
    Toolbar *toolbar() const;

    // The control that shows the item in its toolbar, or null while it is in none.
    QWidget *control() const;

  protected:
    QWidget *createWidget(QWidget *parent) override;
    void deleteWidget(QWidget *widget) override;

  private:
    QString m_identifier;
    QString m_paletteLabel;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_viewHome;
    QSize m_minSize;
    QSize m_maxSize;
    std::function<void()> m_action;
};

class ToolbarDelegate
{
  public:
    virtual ~ToolbarDelegate() = default;
    // A new item for the identifier, or null for one the delegate does not make. willBeInserted is
    // false for the customization sheet's copies, which never enter a toolbar.
    virtual ToolbarItem *toolbarItemForItemIdentifier(Toolbar *toolbar, const QString &itemIdentifier,
                                                      bool willBeInserted) = 0;
    virtual QStringList toolbarDefaultItemIdentifiers(Toolbar *toolbar) = 0;
    virtual QStringList toolbarAllowedItemIdentifiers(Toolbar *toolbar) = 0;
    // Whether the item is enabled now. Only asked about items with an action.
    virtual bool validateToolbarItem(ToolbarItem *item) { return true; }
    // Before the item enters the toolbar, and after it left (it is deleted later).
    virtual void toolbarWillAddItem(ToolbarItem *item) {}
    virtual void toolbarDidRemoveItem(ToolbarItem *item) {}
    // The fonts, colours and print items were chosen (after validating).
    virtual void toolbarStandardItemChosen(ToolbarItem *item) {}
};

class Toolbar : public QToolBar
{
    Q_OBJECT
  public:
    struct Configuration {
        QStringList itemIdentifiers;
        ToolbarDisplayMode displayMode = ToolbarDisplayMode::Default;
    };

    explicit Toolbar(const QString &identifier, QWidget *parent = nullptr);
    ~Toolbar() override;

    QString identifier() const { return m_identifier; }

    // Setting the delegate fills the toolbar: with the stored configuration when it autosaves and
    // one is stored, else with the delegate's default items.
    template <class T> void setDelegate(T *delegate)
    {
        m_delegateObject = delegate;
        m_delegate = delegate;
        populate();
    }
    ToolbarDelegate *delegate() const { return m_delegateObject ? m_delegate : nullptr; }

    void setAllowsUserCustomization(bool allows) { m_allowsUserCustomization = allows; }
    bool allowsUserCustomization() const { return m_allowsUserCustomization; }
    void setAutosavesConfiguration(bool autosaves) { m_autosavesConfiguration = autosaves; }
    bool autosavesConfiguration() const { return m_autosavesConfiguration; }

    void setDisplayMode(ToolbarDisplayMode mode);
    ToolbarDisplayMode displayMode() const { return m_displayMode; }

    QList<ToolbarItem *> items() const;
    QStringList itemIdentifiers() const;
    // Makes the item (the delegate's, or one of the toolbar's own) and puts it at index (clamped);
    // an unknown identifier, or a second copy of a non-repeatable item, adds nothing.
    ToolbarItem *insertItemWithItemIdentifier(const QString &itemIdentifier, int index);
    void removeItemAtIndex(int index);
    void moveItem(int from, int to);
    // Brings the items to the list with as few removals and additions as possible: items that stay
    // keep their objects (and their controls' state).
    void setItemIdentifiers(const QStringList &identifiers);

    // A validation pass over every item with an action.
    void validateVisibleItems();
    // A pass on the main loop's next turn; several requests before then make one pass.
    void setNeedsValidation();

    // The customization sheet on the toolbar's window (no-op when customization is not allowed).
    void runCustomizationPalette();
    QDialog *customizationPalette() const { return m_palette; }

    // The stored configuration of an identifier, if any.
    static std::optional<Configuration> storedConfiguration(const QString &identifier);
    // The preferences key it is kept under.
    static QString configurationKey(const QString &identifier);

    // Makes a new item as the toolbar would for the sheet or for insertion; null when unknown.
    ToolbarItem *makeItem(const QString &itemIdentifier, bool willBeInserted);

  Q_SIGNALS:
    void displayModeChanged(platform::ui::ToolbarDisplayMode mode);
    void itemsChanged();

  protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

  private:
    void populate();
    void itemChosen(ToolbarItem *item);
    void configurationChanged();
    void adoptConfiguration(const Configuration &configuration);
    bool validate(ToolbarItem *item);
    ToolbarItem *makeStandardItem(const QString &itemIdentifier);
    void attach(ToolbarItem *item, int index);
    void detach(ToolbarItem *item, bool notify);

    QString m_identifier;
    QPointer<QObject> m_delegateObject;
    ToolbarDelegate *m_delegate = nullptr;
    bool m_allowsUserCustomization = false;
    bool m_autosavesConfiguration = false;
    ToolbarDisplayMode m_displayMode = ToolbarDisplayMode::Default;
    QList<QPointer<ToolbarItem>> m_items;
    QPointer<QDialog> m_palette;
    bool m_validationPending = false;
    bool m_adopting = false;
    bool m_populated = false;
};

} // namespace platform::ui
