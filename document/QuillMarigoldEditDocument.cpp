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

namespace
{

// Menus are found by object name, not by title, so translated titles do not matter. The same pass
// remembers the menu called beforeName. If that one is absent, before stays null and a newly made
// menu goes to the end of the bar.
QMenu *menuNamed(QMenuBar *bar, const QString &objectName, const QString &title, const QString &beforeName)
{
    QAction *before = nullptr;
    for (QAction *action : bar->actions()) {
        if (QMenu *menu = action->menu()) {
            if (menu->objectName() == objectName)
                return menu;
            if (!before && menu->objectName() == beforeName)
                before = action;
        }
    }
    auto *menu = new QMenu(title, bar);
    menu->setObjectName(objectName);
    bar->insertMenu(before, menu);
    return menu;
}

// Null is a usable answer here: the callers hand the result on as the action to insert before, and
// a null one makes the menu append.
ValidatedAction *commandItem(QMenu *menu, const QString &command)
{
    for (QAction *action : menu->actions())
        if (auto *validated = qobject_cast<ValidatedAction *>(action);
            validated && validated->command() == command)
            return validated;
    return nullptr;
}

// The text widget of the window that has the focus (the entry text, the quick filter, a name
// being edited), which the text commands act on.
QWidget *focusedTextWidget(QWidget *window)
{
    // A window's focusWidget() keeps naming its last focused child while the window is inactive,
    // so the answer does not depend on the window being in front.
    QWidget *focus = window ? window->focusWidget() : nullptr;
    // The focus can sit on a child of the text widget, so the search climbs through the parents
    // until it meets a text widget or reaches the window itself.
    for (QWidget *w = focus; w && w != window; w = w->parentWidget())
        if (qobject_cast<QTextEdit *>(w) || qobject_cast<QLineEdit *>(w))
            return w;
    return nullptr;
}

// A null widget is a valid argument, since qobject_cast passes null through and the answer is then
// false. The callers can therefore hand over the result of focusedTextWidget() unchecked.
bool textWidgetHasSelection(QWidget *widget)
{
    if (auto *edit = qobject_cast<QTextEdit *>(widget))
        return edit->textCursor().hasSelection();
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        return line->hasSelectedText();
    return false;
}

// False covers a read-only widget, a widget of another kind and no widget at all. The delete
// command relies on this: all three cases send it to the tree.
bool textWidgetIsEditable(QWidget *widget)
{
    if (auto *edit = qobject_cast<QTextEdit *>(widget))
        return !edit->isReadOnly();
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        return !line->isReadOnly();
    return false;
}

} // namespace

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

    // The document is held by QPointer, so a command that outlives it does nothing instead of
    // calling into a destroyed object.
    void undo() override
    {
        if (m_document)
            m_document->undoDelete(m_secrets);
    }

    void redo() override
    {
        // QUndoStack::push() calls redo() at once, after doDelete() has already taken the secrets
        // out. That first call only sets m_pushed. A later redo, after an undo, does remove them
        // again.
        if (m_pushed && m_document)
            m_document->removeSecrets(m_secrets);
        m_pushed = true;
    }

  private:
    QPointer<QuillMarigoldDocument> m_document;
    std::vector<Secret::Ptr> m_secrets;
    // False until the stack's own first redo() call has passed.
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

// Decides which of two histories undo and redo act on, the text's or the tree's. Validation and
// the commands both ask this method, so an item's title and state describe the history that the
// command will really use.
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

// Either kind of change is enough: edits to the content, or changed meta information while the
// content is untouched.
bool QuillMarigoldDocument::validateSaveDocument() const
{
    return validateUnlockedWithoutSheet() && (isDocumentEdited() || hasMetaInformationChanged());
}

bool QuillMarigoldDocument::validateSelectionCommand() const
{
    return validateUnlockedWithoutSheet() && numberOfSelectedSecrets() > 0;
}

// Needs a file name as well as edits, because a document that was never saved has no stored state
// to go back to.
bool QuillMarigoldDocument::validateRevertDocumentToSaved() const
{
    return validateUnlockedWithoutSheet() && !documentFileName().isEmpty() && isDocumentEdited();
}

bool QuillMarigoldDocument::validateToggleToolbar(ValidatedAction *item) const
{
    // isHidden() is true only for a bar that was explicitly hidden, so a bar in a window not yet
    // shown still counts as present. Without a toolbar the title reads as the show command and the
    // item is disabled.
    QToolBar *bar = toolbar();
    // Whatever the answer, the title tells what the command does now.
    item->setText(localizedString(bar && !bar->isHidden() ? QStringLiteral("HideToolbar")
                                                          : QStringLiteral("ShowToolbar")));
    return bar && !hasAttachedSheet();
}

// Locking asks for a password to be set, which the other commands do not. It does not ask whether
// the file was read with the right password.
bool QuillMarigoldDocument::validateLockDocument() const
{
    return !m_locked && m_password.has_value() && !hasAttachedSheet();
}

bool QuillMarigoldDocument::validateJumpToSearchField() const
{
    return !hasAttachedSheet() && m_quickFilter->canJumpToSearchField();
}

bool QuillMarigoldDocument::validateFormatCommand(ValidatedAction *item) const
{
    using Trait = QuillMarigoldTextView::Trait;
    static const QHash<QString, Trait> traits = {{QStringLiteral("bold:"), Trait::Bold},
                                                 {QStringLiteral("italic:"), Trait::Italic},
                                                 {QStringLiteral("underline:"), Trait::Underline}};
    const auto trait = traits.constFind(item->command());
    // The check mark tells the trait where the text is, whether or not it can be changed now.
    if (trait != traits.cend())
        item->setChecked(m_textView && m_textView->hasTrait(*trait));
    if (!textViewHasFocus() || m_textView->isReadOnly() || !validateUnlockedWithoutSheet())
        return false;
    return trait != traits.cend() || !QGuiApplication::clipboard()->text().isEmpty();
}

bool QuillMarigoldDocument::validateUndoOrRedo(ValidatedAction *item, bool redo)
{
    const QString verb = redo ? tr("&Redo") : tr("&Undo");
    if (textUndoApplies()) {
        // The title is set back to the bare verb because an earlier validation may have left the
        // name of a tree command in it.
        item->setText(verb);
        QTextDocument *text = m_textView->document();
        return validateUnlockedWithoutSheet() && (redo ? text->isRedoAvailable() : text->isUndoAvailable());
    }
    QUndoStack *stack = undoStack();
    const QString name = redo ? stack->redoText() : stack->undoText();
    // The stack's text is the name of the command next in line, such as the one
    // DeleteSecretsCommand gives itself. It follows the verb, and with an empty stack the verb
    // stands alone.
    item->setText(name.isEmpty() ? verb : QStringLiteral("%1 %2").arg(verb, name));
    return validateUnlockedWithoutSheet() && (redo ? stack->canRedo() : stack->canUndo());
}

bool QuillMarigoldDocument::validateTextCommand(const QString &command) const
{
    QWidget *text = focusedTextWidget(m_theWindow);
    // Select All has a second target: with no text widget in focus it selects the rows of the
    // outline view, which needs an unlocked document. The remaining commands in this method need a
    // text widget.
    if (command == QLatin1String("selectAll:"))
        return text || (validateUnlockedWithoutSheet() && m_outlineView);
    if (!text)
        return false;
    // Copying needs a selection but not an editable widget, so it also works in read-only text.
    if (command == QLatin1String("copy:"))
        return textWidgetHasSelection(text);
    if (command == QLatin1String("paste:"))
        return textWidgetIsEditable(text);
    // cut: and the text's delete:
    return textWidgetIsEditable(text) && textWidgetHasSelection(text);
}

bool QuillMarigoldDocument::validateMenuItem(ValidatedAction *item)
{
    using Validation = bool (*)(QuillMarigoldDocument &, ValidatedAction *);
    static const QHash<QString, Validation> validations = [] {
        QHash<QString, Validation> table;
        const Validation unlocked = [](QuillMarigoldDocument &d, ValidatedAction *) {
            return d.validateUnlockedWithoutSheet();
        };
        const Validation save = [](QuillMarigoldDocument &d, ValidatedAction *) {
            return d.validateSaveDocument();
        };
        const Validation selection = [](QuillMarigoldDocument &d, ValidatedAction *) {
            return d.validateSelectionCommand();
        };
        const Validation dateOrTime = [](QuillMarigoldDocument &d, ValidatedAction *) {
            // In the text the date goes in where the text can be edited.
            if (d.textViewHasFocus())
                return d.validateUnlockedWithoutSheet() && !d.m_textView->isReadOnly();
            return d.validateUnlockedWithoutSheet();
        };
        const Validation text = [](QuillMarigoldDocument &d, ValidatedAction *item) {
            return d.validateTextCommand(item->command());
        };
        for (const char *command : {"saveDocument:", "saveDocumentAs:"})
            table.insert(QLatin1String(command), save);
        for (const char *command :
             {"importTextFile:", "import:", "export:", "newEntry:", "newFolder:", "changePassword:"})
            table.insert(QLatin1String(command), unlocked);
        for (const char *command : {"pasteCurrentDate:", "pasteCurrentTime:", "pasteCurrentDateAndTime:"})
            table.insert(QLatin1String(command), dateOrTime);
        table.insert(QStringLiteral("duplicate:"), selection);
        table.insert(QStringLiteral("delete:"), [](QuillMarigoldDocument &d, ValidatedAction *item) {
            // Text that cannot be edited passes the command on to the tree.
            if (textWidgetIsEditable(focusedTextWidget(d.m_theWindow)))
                return d.validateTextCommand(item->command());
            return d.validateSelectionCommand();
        });
        table.insert(
            QStringLiteral("revertDocumentToSaved:"),
            [](QuillMarigoldDocument &d, ValidatedAction *) { return d.validateRevertDocumentToSaved(); });
        for (const char *command : {"printDocument:", "runPageLayout:"})
            table.insert(QLatin1String(command),
                         [](QuillMarigoldDocument &d, ValidatedAction *) { return d.printing().canPrint(); });
        table.insert(QStringLiteral("toggleToolbar:"), [](QuillMarigoldDocument &d, ValidatedAction *item) {
            return d.validateToggleToolbar(item);
        });
        table.insert(QStringLiteral("lockDocument:"),
                     [](QuillMarigoldDocument &d, ValidatedAction *) { return d.validateLockDocument(); });
        table.insert(
            QStringLiteral("jumpToSearchFieldAction:"),
            [](QuillMarigoldDocument &d, ValidatedAction *) { return d.validateJumpToSearchField(); });
        for (const char *command : {"bold:", "italic:", "underline:", "pasteAsPlainText:"})
            table.insert(QLatin1String(command), [](QuillMarigoldDocument &d, ValidatedAction *item) {
                return d.validateFormatCommand(item);
            });
        for (const char *command : {"orderFrontFontPanel:", "orderFrontColorPanel:"})
            table.insert(QLatin1String(command), [](QuillMarigoldDocument &d, ValidatedAction *) {
                return d.m_textView && d.validateUnlockedWithoutSheet();
            });
        table.insert(QStringLiteral("toggleContinuousSpellChecking:"),
                     [](QuillMarigoldDocument &d, ValidatedAction *item) {
                         // A setting of the view: it can be turned either way at any time.
                         item->setChecked(d.m_textView && d.m_textView->isContinuousSpellCheckingEnabled());
                         return d.m_textView && !d.hasAttachedSheet();
                     });
        table.insert(QStringLiteral("undo:"), [](QuillMarigoldDocument &d, ValidatedAction *item) {
            return d.validateUndoOrRedo(item, false);
        });
        table.insert(QStringLiteral("redo:"), [](QuillMarigoldDocument &d, ValidatedAction *item) {
            return d.validateUndoOrRedo(item, true);
        });
        for (const char *command : {"cut:", "copy:", "paste:", "selectAll:"})
            table.insert(QLatin1String(command), text);
        // The find commands answer a locked document with a beep of their own.
        for (const char *command :
             {"findAction:", "findNextAction:", "findPreviousAction:", "findSelectionAction:",
              "jumpToSelectionAction:", "replaceAction:", "replaceAllAction:"})
            table.insert(QLatin1String(command),
                         [](QuillMarigoldDocument &d, ValidatedAction *) { return !d.hasAttachedSheet(); });
        return table;
    }();
    const auto found = validations.constFind(item->command());
    return found == validations.cend() || (*found)(*this, item);
}

// --- menus

ValidatedAction *QuillMarigoldDocument::addMenuItem(QMenu *menu, QAction *before, const QString &title,
                                                    const QString &command, const QKeySequence &shortcut,
                                                    std::function<void(QObject *)> handler)
{
    // The menu is the action's parent and deletes it. A null before appends the action to the
    // menu.
    auto *action = new ValidatedAction(title, menu);
    action->setCommand(command);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setValidator([this](ValidatedAction *item) { return validateMenuItem(item); });
    // With the document as context object, Qt drops the connection when the document is destroyed.
    // The handler gets the action itself as its sender.
    connect(action, &ValidatedAction::performed, this,
            [action, handler = std::move(handler)] { handler(action); });
    menu->insertAction(before, action);
    // The action is added to the window as well as the menu, so that its window-wide shortcut has
    // the window itself to belong to.
    if (m_theWindow)
        m_theWindow->addAction(action);
    return action;
}

void QuillMarigoldDocument::installMenuItems()
{
    if (!m_theWindow || m_theWindow->property("qmEditingMenuItems").toBool())
        return;
    m_theWindow->setProperty("qmEditingMenuItems", true);
    QMenuBar *bar = m_theWindow->menuBar();

    // File: the printing commands before the group that ends the program.
    QMenu *file = menuNamed(bar, QStringLiteral("fileMenu"), tr("&File"), QStringLiteral("editMenu"));
    QAction *beforeQuit = commandItem(file, QStringLiteral("terminate:"));
    if (beforeQuit) {
        const QList<QAction *> actions = file->actions();
        const qsizetype at = actions.indexOf(beforeQuit);
        if (at > 0 && actions.at(at - 1)->isSeparator())
            beforeQuit = actions.at(at - 1);
    }
    file->insertSeparator(beforeQuit);
    addMenuItem(file, beforeQuit, tr("Page Set&up…"), QStringLiteral("runPageLayout:"),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
                [this](QObject *s) { printing().runPageLayout(s); });
    addMenuItem(file, beforeQuit, tr("&Print…"), QStringLiteral("printDocument:"), QKeySequence::Print,
                [this](QObject *s) { printing().printDocument(s); });
    file->insertSeparator(beforeQuit);
    addMenuItem(file, beforeQuit, tr("&Lock"), QStringLiteral("lockDocument:"),
                QKeySequence(Qt::CTRL | Qt::Key_L), [this](QObject *s) { lockDocument(s); });

    // Edit: undo, the text commands, the tree commands and the date entries before the preferences.
    QMenu *edit = menuNamed(bar, QStringLiteral("editMenu"), tr("&Edit"), QStringLiteral("helpMenu"));
    QAction *beforePrefs = commandItem(edit, QStringLiteral("showPreferences:"));
    const auto item = [&](const QString &title, const char *command, const QKeySequence &shortcut,
                          std::function<void(QObject *)> handler) {
        return addMenuItem(edit, beforePrefs, title, QLatin1String(command), shortcut, std::move(handler));
    };
    const auto separator = [&] { edit->insertSeparator(beforePrefs); };
    item(tr("&Undo"), "undo:", QKeySequence::Undo, [this](QObject *s) { undo(s); });
    item(tr("&Redo"), "redo:", QKeySequence::Redo, [this](QObject *s) { redo(s); });
    separator();
    const auto onText = [this](const char *slot) {
        return [this, slot](QObject *) {
            if (QWidget *text = focusedTextWidget(m_theWindow))
                QMetaObject::invokeMethod(text, slot);
        };
    };
    item(tr("Cu&t"), "cut:", QKeySequence::Cut, onText("cut"));
    item(tr("&Copy"), "copy:", QKeySequence::Copy, onText("copy"));
    item(tr("&Paste"), "paste:", QKeySequence::Paste, onText("paste"));
    item(tr("&Delete"), "delete:", QKeySequence::Delete, [this](QObject *s) {
        QWidget *text = focusedTextWidget(m_theWindow);
        if (!textWidgetIsEditable(text))
            delete_(s);
        else if (auto *edit = qobject_cast<QTextEdit *>(text))
            edit->textCursor().removeSelectedText();
        else if (auto *line = qobject_cast<QLineEdit *>(text))
            line->del();
    });
    item(tr("Select &All"), "selectAll:", QKeySequence::SelectAll, [this](QObject *) {
        if (QWidget *text = focusedTextWidget(m_theWindow))
            QMetaObject::invokeMethod(text, "selectAll");
        else if (m_outlineView)
            m_outlineView->selectAll();
    });
    separator();
    // Ctrl+E belongs to Use Selection for Find, as the desktop's editors have it.
    item(tr("New &Entry"), "newEntry:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
         [this](QObject *s) { newEntry(s); });
    item(tr("New &Folder"), "newFolder:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
         [this](QObject *s) { newFolder(s); });
    item(tr("D&uplicate"), "duplicate:", QKeySequence(Qt::CTRL | Qt::Key_D),
         [this](QObject *s) { duplicate(s); });
    separator();
    item(tr("Insert Current Da&te"), "pasteCurrentDate:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
         [this](QObject *s) { pasteCurrentDate(s); });
    item(tr("Insert Current T&ime"), "pasteCurrentTime:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T),
         [this](QObject *s) { pasteCurrentTime(s); });
    item(tr("Insert Current Date a&nd Time"),
         "pasteCurrentDateAndTime:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D),
         [this](QObject *s) { pasteCurrentDateAndTime(s); });
    separator();
    QMenu *find = new QMenu(tr("&Find"), edit);
    find->setObjectName(QStringLiteral("findMenu"));
    edit->insertMenu(beforePrefs, find);
    const auto findItem = [&](const QString &title, const char *command, const QKeySequence &shortcut,
                              std::function<void(QObject *)> handler) {
        return addMenuItem(find, nullptr, title, QLatin1String(command), shortcut, std::move(handler));
    };
    findItem(tr("&Find…"), "findAction:", QKeySequence(Qt::CTRL | Qt::Key_F),
             [this](QObject *s) { m_find->findAction(s); });
    findItem(tr("Find &Next"), "findNextAction:", QKeySequence(Qt::CTRL | Qt::Key_G),
             [this](QObject *s) { m_find->findNextAction(s); });
    findItem(tr("Find &Previous"), "findPreviousAction:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G),
             [this](QObject *s) { m_find->findPreviousAction(s); });
    findItem(tr("&Use Selection for Find"), "findSelectionAction:", QKeySequence(Qt::CTRL | Qt::Key_E),
             [this](QObject *s) { m_find->findSelectionAction(s); });
    findItem(tr("&Jump to Selection"), "jumpToSelectionAction:", QKeySequence(Qt::CTRL | Qt::Key_J),
             [this](QObject *s) { m_find->jumpToSelectionAction(s); });
    findItem(tr("Jump to &Quick Filter"),
             "jumpToSearchFieldAction:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F),
             [this](QObject *s) { m_quickFilter->jumpToSearchFieldAction(s); });
    find->addSeparator();
    findItem(tr("&Replace"), "replaceAction:", {}, [this](QObject *s) { m_find->replaceAction(s); });
    findItem(tr("Replace &All"), "replaceAllAction:", {},
             [this](QObject *s) { m_find->replaceAllAction(s); });
    if (beforePrefs)
        separator();

    QMenu *view = menuNamed(bar, QStringLiteral("viewMenu"), tr("&View"), QStringLiteral("helpMenu"));
    addMenuItem(view, nullptr, localizedString(QStringLiteral("HideToolbar")),
                QStringLiteral("toggleToolbar:"), {}, [this](QObject *s) { toggleToolbar(s); });

    // Format: the entry text's own commands.
    QMenu *format = menuNamed(bar, QStringLiteral("formatMenu"), tr("F&ormat"), QStringLiteral("helpMenu"));
    const auto formatItem = [&](const QString &title, const char *command, const QKeySequence &shortcut,
                                std::function<void(QObject *)> handler) {
        return addMenuItem(format, nullptr, title, QLatin1String(command), shortcut, std::move(handler));
    };
    const auto trait = [this](QuillMarigoldTextView::Trait which) {
        return [this, which](QObject *) {
            if (m_textView)
                m_textView->toggleTrait(which);
        };
    };
    formatItem(tr("&Bold"), "bold:", QKeySequence::Bold, trait(QuillMarigoldTextView::Trait::Bold))
        ->setCheckable(true);
    formatItem(tr("&Italic"), "italic:", QKeySequence::Italic, trait(QuillMarigoldTextView::Trait::Italic))
        ->setCheckable(true);
    formatItem(tr("&Underline"), "underline:", QKeySequence::Underline,
               trait(QuillMarigoldTextView::Trait::Underline))
        ->setCheckable(true);
    format->addSeparator();
    formatItem(tr("Show &Fonts"), "orderFrontFontPanel:", QKeySequence(Qt::CTRL | Qt::Key_T),
               [this](QObject *s) { m_toolbarController->orderFrontFontPanel(s); });
    formatItem(tr("Show &Colors"), "orderFrontColorPanel:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
               [this](QObject *s) { m_toolbarController->orderFrontColorPanel(s); });
    format->addSeparator();
    formatItem(localizedString(QStringLiteral("PasteAsPlainText")),
               "pasteAsPlainText:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), [this](QObject *) {
                   if (m_textView)
                       m_textView->pasteAsPlainText();
               });
    formatItem(localizedString(QStringLiteral("CheckSpellingWhileTyping")),
               "toggleContinuousSpellChecking:", {},
               [this](QObject *) {
                   if (m_textView)
                       m_textView->toggleContinuousSpellChecking();
               })
        ->setCheckable(true);

    platform::ui::installMenuValidation(bar);
}

void QuillMarigoldDocument::addExportImportMenuItems(QMenu *fileMenu, QAction *before)
{
    QPointer<QuillMarigoldDocument> self = this;
    const auto add = [this, self, fileMenu, before](const QString &title, const QString &command,
                                                    void (DocumentExportImport::*slot)(QObject *)) {
        auto *action = new platform::ui::ValidatedAction(title, fileMenu);
        action->setCommand(command);
        action->setValidator(
            [self](platform::ui::ValidatedAction *item) { return self && self->validateMenuItem(item); });
        connect(action, &platform::ui::ValidatedAction::performed, this,
                [this, slot, action] { (m_exportImport.get()->*slot)(action); });
        fileMenu->insertAction(before, action);
        if (m_theWindow)
            m_theWindow->addAction(action);
    };
    fileMenu->insertSeparator(before);
    add(tr("&Export…"), QStringLiteral("export:"), &DocumentExportImport::export_);
    add(tr("&Import…"), QStringLiteral("import:"), &DocumentExportImport::import);
    add(tr("Import &Text…"), QStringLiteral("importTextFile:"), &DocumentExportImport::importTextFile);
}

// --- tree-editing commands

void QuillMarigoldDocument::newSecret(bool isFolder)
{
    // The secret starts with a placeholder name, and edit mode in insertEntry() opens that name
    // for typing right away.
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
        // The copy goes into the same folder as its original, and its name is opened for editing.
        const Secret::Ptr copy = selected->copy();
        insertEntry(copy, selected->parent(), true, -1);
        // Has to follow insertEntry(), whose edit mode has just set this mark to true.
        copy->setJustCreated(false);
        return;
    }
    std::vector<Secret::Ptr> copies;
    for (const Secret::Ptr &secret : selectedSecrets()) {
        const Secret::Ptr copy = secret->copy();
        // Each insertion ends the edit and selects its own copy, so only the last would stay
        // selected. The copies are therefore collected and selected together after the loop. Names
        // are not opened for editing here.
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
        // runModal() runs an event loop in which this object can be destroyed. The guarded pointer
        // has to be taken before that, and self is tested first so that m_locked is not read from
        // a dead object.
        QPointer<QuillMarigoldDocument> self = this;
        const int answer = alert.runModal();
        // The alert's loop may have let the document lock or close meanwhile.
        if (!self || answer != platform::ui::Alert::FirstButtonReturn || m_locked)
            return;
    }
    // The selection is read after the alert has closed, so what is deleted is what is selected at
    // that moment.
    doDelete(selectedSecrets());
}

void QuillMarigoldDocument::doDelete(const std::vector<Secret::Ptr> &secrets)
{
    if (secrets.empty())
        return;
    // The removal comes before the push because the command skips its first redo(). The stack owns
    // the command, and the command holds its own list of shared pointers, which keeps the removed
    // secrets alive for undo.
    removeSecrets(secrets);
    undoStack()->push(new DeleteSecretsCommand(this, secrets));
}

// Used by the first delete and by each redo of it, and so does not touch the undo stack itself.
void QuillMarigoldDocument::removeSecrets(const std::vector<Secret::Ptr> &secrets)
{
    // Stores the shown text first, so that every removed entry keeps its latest text.
    endEditAndDeselect();
    Secret::Ptr candidate;
    for (const Secret::Ptr &secret : secrets) {
        const Secret::Ptr parent = secret->parent();
        // A secret without a parent is already outside the tree and is passed over.
        if (!parent)
            continue;
        // Picks what to select afterwards: the next sibling, else the previous one, else the
        // parent unless that is the root. It must be read before removeChild(), while the siblings
        // can still be reached. The last secret handled decides. With A, B, C in a folder and B
        // and C deleted, B proposes C, then C has no next one and proposes A.
        candidate = secret->next();
        if (!candidate)
            candidate = secret->prev();
        if (!candidate && parent != m_rootSecret)
            candidate = parent;
        // undoDelete() reads this back to find the folder the secret belongs to.
        secret->setUndoParent(parent);
        parent->removeChild(secret);
    }
    // The outline is updated before the selection is set, since the candidate is to be selected
    // among the rows that remain.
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
    // Covers a folder deleted together with something inside it. If the child comes first in the
    // list, its folder is not back under the root yet, but it is restored in this same loop. The
    // child may therefore go into it now and returns to the tree along with it.
    const auto isAmongThem = [&secrets](const Secret::Ptr &folder) {
        return std::find(secrets.begin(), secrets.end(), folder) != secrets.end();
    };
    std::vector<Secret::Ptr> restored;
    for (const Secret::Ptr &secret : secrets) {
        // Already in a folder, so there is nothing to restore, and adding it again would be
        // refused.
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
    // Runs once all the secrets are back and the outline is updated, so a folder restored late in
    // the loop already has its contents.
    for (const Secret::Ptr &secret : restored)
        initExpansions(secret.get());
    selectSecrets(restored);
}

void QuillMarigoldDocument::undo(QObject *)
{
    // With the focus in an editable entry text this undoes typing; otherwise it takes back the
    // last delete on the tree's stack.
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
    // A null folder means the root. A null entry gives false without touching the tree.
    return entry && folder->addChild(entry, withNumber);
}

bool QuillMarigoldDocument::insertEntry(const Secret::Ptr &entry, const Secret::Ptr &asChildOf, bool editMode,
                                        qint32 withNumber)
{
    // The edit is ended first so that the shown text goes to its own entry before the selection
    // moves on. If the tree then refuses the secret, the method returns false with the selection
    // already cleared and no change counted.
    endEditAndDeselect();
    if (!addSecret(entry, asChildOf, withNumber))
        return false;
    updateSecret(nullptr, true);
    selectSecret(entry.get());
    updateChangeCount(ChangeKind::Done);
    if (editMode) {
        if (m_outlineView) {
            // The row can be looked up only after updateSecret() has brought the new secret into
            // the outline. A secret without a row is still inserted and marked, just not opened
            // for editing.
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
    // With the focus in the text, the view inserts the date itself and no entry is made.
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
    // The date is the finished name of the new entry, so the name is not opened for editing. The
    // focus goes to the text instead, ready for the content.
    insertEntry(std::make_shared<Secret>(false, name), commonAncestorOfSelectedSecrets(), false, -1);
    if (m_textView)
        m_textView->setFocus(Qt::OtherFocusReason);
}

void QuillMarigoldDocument::setClock(std::function<QDateTime()> clock)
{
    // Copied here before the view takes the original by move; the other order would leave m_clock
    // empty. Both the names of date entries and the dates put into text then follow the same
    // clock. An empty function brings pasteCurrent() back to the system time.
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
    // Every name contains the empty string, so without this test an empty search would return the
    // first node it looks at.
    if (name.isEmpty() || !m_rootSecret)
        return nullptr;
    for (Secret::Ptr node = m_rootSecret->firstInTree(); node; node = node->nextInTree()) {
        // The flag only lets folders in; entries are matched either way. The first hit in tree
        // order wins, and a part of the name is enough in any letter case, so "bank" finds "My
        // Banking".
        if (node->isFolder() && !folder)
            continue;
        if (!node->name().contains(name, Qt::CaseInsensitive))
            continue;
        // The entry on show may have typed text that is not stored yet, so it is stored before the
        // caller gets to read the entry.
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
    // The order matters: the text is stored while its entry is still known, then the entry is let
    // go, and updateTextView() then finds no entry and leaves an empty, read-only view. Unlocking
    // does nothing here.
    storeTextView();
    m_lastSelectedSecret = nullptr;
    updateTextView();
}

void QuillMarigoldDocument::prefsChanged(const platform::ui::Notification &)
{
    m_outlineSource->outlineViewSelectionDidChange();
}
