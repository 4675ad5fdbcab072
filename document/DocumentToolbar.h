// The document window's toolbar: its items, the default and allowed lists, the enabling of the
// items, the bookkeeping of the search and lock items, and the font and colour choosers.
#pragma once

#include "platform/ui/Toolbar.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QLineEdit;
class QuillMarigoldOutlineView;
class QuillMarigoldTextView;
namespace platform::ui
{
class Document;
class Window;
} // namespace platform::ui

class DocumentToolbar : public QObject, public platform::ui::ToolbarDelegate
{
    Q_OBJECT
  public:
    // What the toolbar needs of its document: the state its items follow and the commands they run.
    class Host
    {
      public:
        virtual platform::ui::Window *window() const = 0;
        virtual QuillMarigoldOutlineView *outlineView() const = 0;
        virtual QuillMarigoldTextView *textView() const = 0;
        // The quick filter's views: the one the search item shows, and the field inside it.
        virtual QWidget *searchItemView() const = 0;
        virtual QLineEdit *searchField() const = 0;
        virtual bool isLocked() const = 0;
        virtual const std::optional<QString> &password() const = 0;
        virtual bool hasMetaInformationChanged() const = 0;
        virtual qint32 numberOfSelectedSecrets() const = 0;
        virtual bool canPrint() const = 0;
        // The lock display; the icon state says which image the lock item shows now.
        virtual void updateLock() = 0;
        virtual void setLockedIconState(bool locked) = 0;
        // The items' commands.
        virtual void newEntry(QObject *sender) = 0;
        virtual void newFolder(QObject *sender) = 0;
        virtual void delete_(QObject *sender) = 0;
        virtual void changePassword(QObject *sender) = 0;
        virtual void lockDocument(QObject *sender) = 0;
        virtual void printDocument(QObject *sender) = 0;
        virtual void clearSearchString(QObject *sender) = 0;

      protected:
        ~Host() = default;
    };

    // The document's save and change count are the platform document's.
    DocumentToolbar(Host &host, platform::ui::Document &document);
    ~DocumentToolbar() override;

    static inline const QString toolbarIdentifier = QStringLiteral("QuillMarigold Toolbar Identifier");
    // Makes the toolbar of the window (once, when the window has loaded).
    void setupToolbar();
    platform::ui::Toolbar *documentToolbar() const { return m_toolbar; }
    platform::ui::ToolbarItem *searchItem() const { return m_searchItem; }
    platform::ui::ToolbarItem *lockItem() const { return m_lockItem; }
    platform::ui::ToolbarItem *toolbarItemForItemIdentifier(platform::ui::Toolbar *toolbar,
                                                            const QString &itemIdentifier,
                                                            bool willBeInserted) override;
    QStringList toolbarDefaultItemIdentifiers(platform::ui::Toolbar *toolbar) override;
    QStringList toolbarAllowedItemIdentifiers(platform::ui::Toolbar *toolbar) override;
    // Answers only; what the answer depends on is brought up to date where it changes.
    bool validateToolbarItem(platform::ui::ToolbarItem *item) override;
    void toolbarWillAddItem(platform::ui::ToolbarItem *item) override;
    void toolbarDidRemoveItem(platform::ui::ToolbarItem *item) override;
    void toolbarStandardItemChosen(platform::ui::ToolbarItem *item) override;
    // The lock item (while the toolbar has it) shows this image and label.
    void setLockItemDisplay(const QString &imageName, const QString &labelKey);
    // Whether the search item's field can be seen: the toolbar holds the item and is shown with
    // its items' controls, not their labels alone.
    bool showsSearchItem() const;
    // The font and colour choosers of the text view, one of each per document.
    void orderFrontFontPanel(QObject *sender);
    void orderFrontColorPanel(QObject *sender);
    QWidget *fontPanel() const { return m_fontPanel; }
    QWidget *colorPanel() const { return m_colorPanel; }

  private:
    Host &m_host;
    platform::ui::Document &m_document;
    // The items are set only while the toolbar holds them.
    QPointer<platform::ui::Toolbar> m_toolbar;
    QPointer<platform::ui::ToolbarItem> m_searchItem;
    QPointer<platform::ui::ToolbarItem> m_lockItem;
    QPointer<QWidget> m_fontPanel;
    QPointer<QWidget> m_colorPanel;
};
