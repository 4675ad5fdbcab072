// The document window's menu commands: one table gives each command its title, key, what it does
// and when it may run; the menus are built from the table and every item is validated by its row.
// A command is a value of Command, so a command that does not exist cannot be bound or validated.
#pragma once

#include "platform/ui/MenuValidation.h"

#include <QObject>
#include <QString>

#include <optional>
#include <span>

class QAction;
class QMenu;
class QToolBar;
class DocumentEditing;
class DocumentExportImport;
class DocumentFind;
class DocumentPrinting;
class DocumentQuickFilter;
class DocumentToolbar;
class QuillMarigoldOutlineView;
class QuillMarigoldTextView;
namespace platform::ui
{
class Document;
class Window;
} // namespace platform::ui

class DocumentMenus : public QObject
{
    Q_OBJECT
  public:
    // In the order of the table (and, menu by menu, of the menus).
    enum class Command {
        SaveDocument,
        SaveDocumentAs,
        RevertDocumentToSaved,
        ChangePassword,
        Export,
        Import,
        ImportTextFile,
        RunPageLayout,
        PrintDocument,
        LockDocument,
        Undo,
        Redo,
        Cut,
        Copy,
        Paste,
        Delete,
        SelectAll,
        NewEntry,
        NewFolder,
        Duplicate,
        PasteCurrentDate,
        PasteCurrentTime,
        PasteCurrentDateAndTime,
        FindAction,
        FindNextAction,
        FindPreviousAction,
        FindSelectionAction,
        JumpToSelectionAction,
        JumpToSearchFieldAction,
        ReplaceAction,
        ReplaceAllAction,
        ToggleToolbar,
        Bold,
        Italic,
        Underline,
        OrderFrontFontPanel,
        OrderFrontColorPanel,
        PasteAsPlainText,
        ToggleContinuousSpellChecking,
    };
    Q_ENUM(Command)

    // What the menus need of their document: the state the validations read and the commands run.
    class Host
    {
      public:
        virtual platform::ui::Window *window() const = 0;
        virtual QuillMarigoldOutlineView *outlineView() const = 0;
        virtual QuillMarigoldTextView *textView() const = 0;
        virtual QToolBar *toolbar() const = 0;
        virtual DocumentToolbar &toolbarController() = 0;
        virtual DocumentPrinting &printing() = 0;
        virtual DocumentExportImport &exportImport() = 0;
        virtual DocumentEditing &editing() = 0;
        virtual DocumentFind &finder() = 0;
        virtual DocumentQuickFilter &quickFilter() = 0;
        virtual bool isLocked() const = 0;
        virtual const std::optional<QString> &password() const = 0;
        virtual QString documentFileName() const = 0;
        virtual bool hasMetaInformationChanged() const = 0;
        virtual qint32 numberOfSelectedSecrets() const = 0;
        virtual bool hasAttachedSheet() const = 0;
        virtual bool validateUnlockedWithoutSheet() const = 0;
        virtual bool textViewHasFocus() const = 0;
        // The commands.
        virtual void lockDocument(QObject *sender) = 0;
        virtual void changePassword(QObject *sender) = 0;
        virtual void toggleToolbar(QObject *sender) = 0;

      protected:
        ~Host() = default;
    };

    using Perform = void (*)(DocumentMenus &menus, QObject *sender);
    // Whether the command can run now; may retitle or check the item as it answers.
    using Validate = bool (*)(DocumentMenus &menus, platform::ui::ValidatedAction *item);
    struct Entry {
        Command command;
        const char *title; // the key of its text in the string table
        platform::ui::CommandKey key;
        Perform perform;
        Validate validate;
        bool checkable = false;
    };
    // Every command once, in the order of Command.
    static std::span<const Entry> commands();
    static const Entry &entry(Command command);

    // The save and change count are the platform document's.
    DocumentMenus(Host &host, platform::ui::Document &document);
    ~DocumentMenus() override;

    // Whether the item's command can run now; an item without a command of the document has none.
    bool validateMenuItem(platform::ui::ValidatedAction *item);
    // validateMenuItem for an item of the command.
    bool validateDocumentMenuItem(Command command);
    // Adds the document's commands to its window's File, Edit, View and Format menus (made when
    // missing), once: the printing and lock commands before beforeQuit (the end of the File
    // menu without it), the editing commands before beforePreferences (the end of the Edit menu).
    void installMenuItems(QAction *beforeQuit = nullptr, QAction *beforePreferences = nullptr);
    // The document's commands of the File menu (save, save as, revert, change of password).
    void installDocumentMenuItems(QMenu *fileMenu, QAction *before);
    // Export, Import and Import Text in the File menu.
    void addExportImportMenuItems(QMenu *fileMenu, QAction *before);
    // The command's item, validated by validateMenuItem and run by the command's row.
    platform::ui::ValidatedAction *addMenuItem(QMenu *menu, QAction *before, Command command);

  private:
    bool validateSaveDocument() const;
    bool validateSelectionCommand() const;
    bool validateRevertDocumentToSaved() const;
    bool validateToggleToolbar(platform::ui::ValidatedAction *item) const;
    bool validateLockDocument() const;
    bool validateJumpToSearchField() const;
    // Bold, Italic, Underline (checked as the text is) and Paste as Plain Text.
    bool validateFormatCommand(platform::ui::ValidatedAction *item, Command command) const;
    bool validateUndoOrRedo(platform::ui::ValidatedAction *item, bool redo);
    bool validateDateOrTime() const;
    bool validateDelete() const;
    // Cut, Copy, Paste, Select All and the text's Delete, on the text widget that has the focus.
    bool validateTextCommand(Command command) const;
    bool validateSpellChecking(platform::ui::ValidatedAction *item) const;
    void performDelete(QObject *sender);
    void performSelectAll();
    void performOnText(const char *slot);
    void toggleTrait(Command command);
    void pasteAsPlainText();
    void toggleContinuousSpellChecking();

    Host &m_host;
    platform::ui::Document &m_document;
};
