/*
 * Holds the document's menu commands in one constant table, a row per command with its title,
 * shortcut, validator and action, and turns the rows into items of the window's menus. addMenuItem
 * ties an item to its row: asked for its state, the item goes through validateMenuItem to the
 * row's validator, which may also rewrite its title or check mark; chosen, it runs the row's
 * function on this object. The work itself is done by the host, its controllers or the platform
 * document, while the text commands act on the text widget that has the focus, looked up afresh at
 * each use. A marker on the window keeps installMenuItems from filling the same menus twice.
 */
#include "document/DocumentMenus.h"

#include "document/DocumentEditing.h"
#include "document/DocumentExportImport.h"
#include "document/DocumentFind.h"
#include "document/DocumentPrinting.h"
#include "document/DocumentQuickFilter.h"
#include "document/DocumentToolbar.h"
#include "document/QuillMarigoldOutlineView.h"
#include "document/QuillMarigoldTextView.h"
#include "platform/ui/Document.h"
#include "platform/ui/MenuValidation.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QUndoStack>

#include <array>

using platform::ui::localizedString;
using platform::ui::ValidatedAction;
using Command = DocumentMenus::Command;

namespace
{

// Finds the bar's menu by object name, since titles are translated, or makes it in front of the
// menu called beforeName. The title counts only for a new menu; one that is found keeps its title
// and its place.
QMenu *menuNamed(QMenuBar *bar, const QString &objectName, const QString &title, const QString &beforeName)
{
    QAction *before = nullptr;
    for (QAction *action : bar->actions()) {
        if (QMenu *menu = action->menu()) {
            if (menu->objectName() == objectName)
                return menu;
            // The place is only noted here and the loop runs on, because the wanted menu may still
            // come after the one called beforeName.
            if (!before && menu->objectName() == beforeName)
                before = action;
        }
    }
    auto *menu = new QMenu(title, bar);
    menu->setObjectName(objectName);
    // With no menu called beforeName, before is null and Qt appends the new menu at the end of the
    // bar.
    bar->insertMenu(before, menu);
    return menu;
}

// The text widget of the window that has the focus (the entry text, the quick filter, a name
// being edited), which the text commands act on.
QWidget *focusedTextWidget(QWidget *window)
{
    QWidget *focus = window ? window->focusWidget() : nullptr;
    // Goes up from the focus widget, as the focus may sit on a child of the text widget, and stops
    // below the window itself. Without a window or a focus the loop doesn't run and the answer is
    // null.
    for (QWidget *w = focus; w && w != window; w = w->parentWidget())
        if (qobject_cast<QTextEdit *>(w) || qobject_cast<QLineEdit *>(w))
            return w;
    return nullptr;
}

// Tries both widget classes, as they share no base class that knows a selection. A null widget
// fails both casts and gives false, so callers may pass focusedTextWidget's result unchecked.
bool textWidgetHasSelection(QWidget *widget)
{
    if (auto *edit = qobject_cast<QTextEdit *>(widget))
        return edit->textCursor().hasSelection();
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        return line->hasSelectedText();
    return false;
}

// Null counts as not editable; performDelete and validateDelete rely on that to turn to the tree
// when no text has the focus.
bool textWidgetIsEditable(QWidget *widget)
{
    if (auto *edit = qobject_cast<QTextEdit *>(widget))
        return !edit->isReadOnly();
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        return !line->isReadOnly();
    return false;
}

// The trait a format command toggles. Paste as Plain Text shares the format validator but has no
// trait, and the empty result is how validateFormatCommand tells it apart.
std::optional<QuillMarigoldTextView::Trait> traitOf(Command command)
{
    using Trait = QuillMarigoldTextView::Trait;
    switch (command) {
    case Command::Bold:
        return Trait::Bold;
    case Command::Italic:
        return Trait::Italic;
    case Command::Underline:
        return Trait::Underline;
    default:
        return std::nullopt;
    }
}

} // namespace

// The table is static, so the span stays valid for the whole run. Titles are also the keys given
// to localizedString, which is why some read like names: "HideToolbar" is replaced by a translated
// text. The last value of a row, where given, makes the item checkable.
std::span<const DocumentMenus::Entry> DocumentMenus::commands()
{
    using M = DocumentMenus;
    using Item = ValidatedAction *;
    // The validators capture nothing and get the object as an argument, so one constant table
    // serves every DocumentMenus object.
    static constexpr Validate unlocked = [](M &m, Item) { return m.m_host.validateUnlockedWithoutSheet(); };
    static constexpr Validate printing = [](M &m, Item) { return m.m_host.printing().canPrint(); };
    static constexpr Validate dateOrTime = [](M &m, Item) { return m.validateDateOrTime(); };
    // The find commands answer a locked document with a beep of their own.
    static constexpr Validate finding = [](M &m, Item) { return !m.m_host.hasAttachedSheet(); };
    // Reads the command back from the item, so that the three traits and Paste as Plain Text share
    // one validator. The optional is dereferenced unchecked: validateMenuItem has already made
    // sure that the item carries a command.
    static constexpr Validate format = [](M &m, Item i) {
        return m.validateFormatCommand(i, *i->command<Command>());
    };
    // Shared by Cut, Copy, Paste and Select All. Delete has its own validator because it can also
    // mean the selected entries of the tree.
    static constexpr Validate text = [](M &m, Item i) {
        return m.validateTextCommand(*i->command<Command>());
    };
    // The font and color panels need a text view to exist, but not to have the focus, unlike the
    // format commands.
    static constexpr Validate chooser = [](M &m, Item) {
        return m.m_host.textView() && m.m_host.validateUnlockedWithoutSheet();
    };
    // Ctrl+E belongs to Use Selection for Find, as the desktop's editors have it.
    static constexpr Entry table[] = {
        {Command::SaveDocument, "&Save", Qt::CTRL | Qt::Key_S,
         [](M &m, QObject *) { m.m_document.saveDocument(); },
         [](M &m, Item) { return m.validateSaveDocument(); }},
        {Command::SaveDocumentAs, "Save &As…", Qt::CTRL | Qt::SHIFT | Qt::Key_S,
         [](M &m, QObject *) { m.m_document.saveDocumentAs(); },
         [](M &m, Item) { return m.validateSaveDocument(); }},
        {Command::RevertDocumentToSaved,
         "Re&vert to Saved",
         {},
         [](M &m, QObject *) { m.m_document.revertDocumentToSaved(); },
         [](M &m, Item) { return m.validateRevertDocumentToSaved(); }},
        {Command::ChangePassword,
         "Change &Password…",
         {},
         [](M &m, QObject *s) { m.m_host.changePassword(s); },
         unlocked},
        {Command::Export,
         "&Export…",
         {},
         [](M &m, QObject *s) { m.m_host.exportImport().export_(s); },
         unlocked},
        {Command::Import,
         "&Import…",
         {},
         [](M &m, QObject *s) { m.m_host.exportImport().import(s); },
         unlocked},
        {Command::ImportTextFile,
         "Import &Text…",
         {},
         [](M &m, QObject *s) { m.m_host.exportImport().importTextFile(s); },
         unlocked},
        {Command::RunPageLayout, "Page Set&up…", Qt::CTRL | Qt::SHIFT | Qt::Key_P,
         [](M &m, QObject *s) { m.m_host.printing().runPageLayout(s); }, printing},
        {Command::PrintDocument, "&Print…", QKeySequence::Print,
         [](M &m, QObject *s) { m.m_host.printing().printDocument(s); }, printing},
        {Command::LockDocument, "&Lock", Qt::CTRL | Qt::Key_L,
         [](M &m, QObject *s) { m.m_host.lockDocument(s); },
         [](M &m, Item) { return m.validateLockDocument(); }},
        {Command::Undo, "&Undo", QKeySequence::Undo, [](M &m, QObject *s) { m.m_host.editing().undo(s); },
         [](M &m, Item i) { return m.validateUndoOrRedo(i, false); }},
        {Command::Redo, "&Redo", QKeySequence::Redo, [](M &m, QObject *s) { m.m_host.editing().redo(s); },
         [](M &m, Item i) { return m.validateUndoOrRedo(i, true); }},
        {Command::Cut, "Cu&t", QKeySequence::Cut, [](M &m, QObject *) { m.performOnText("cut"); }, text},
        {Command::Copy, "&Copy", QKeySequence::Copy, [](M &m, QObject *) { m.performOnText("copy"); }, text},
        {Command::Paste, "&Paste", QKeySequence::Paste, [](M &m, QObject *) { m.performOnText("paste"); },
         text},
        {Command::Delete, "&Delete", QKeySequence::Delete, [](M &m, QObject *s) { m.performDelete(s); },
         [](M &m, Item) { return m.validateDelete(); }},
        {Command::SelectAll, "Select &All", QKeySequence::SelectAll,
         [](M &m, QObject *) { m.performSelectAll(); }, text},
        {Command::NewEntry, "New &Entry", Qt::CTRL | Qt::SHIFT | Qt::Key_E,
         [](M &m, QObject *s) { m.m_host.editing().newEntry(s); }, unlocked},
        {Command::NewFolder, "New &Folder", Qt::CTRL | Qt::SHIFT | Qt::Key_N,
         [](M &m, QObject *s) { m.m_host.editing().newFolder(s); }, unlocked},
        {Command::Duplicate, "D&uplicate", Qt::CTRL | Qt::Key_D,
         [](M &m, QObject *s) { m.m_host.editing().duplicate(s); },
         [](M &m, Item) { return m.validateSelectionCommand(); }},
        {Command::PasteCurrentDate, "Insert Current Da&te", Qt::CTRL | Qt::SHIFT | Qt::Key_D,
         [](M &m, QObject *s) { m.m_host.editing().pasteCurrentDate(s); }, dateOrTime},
        {Command::PasteCurrentTime, "Insert Current T&ime", Qt::CTRL | Qt::SHIFT | Qt::Key_T,
         [](M &m, QObject *s) { m.m_host.editing().pasteCurrentTime(s); }, dateOrTime},
        {Command::PasteCurrentDateAndTime, "Insert Current Date a&nd Time", Qt::CTRL | Qt::ALT | Qt::Key_D,
         [](M &m, QObject *s) { m.m_host.editing().pasteCurrentDateAndTime(s); }, dateOrTime},
        {Command::FindAction, "&Find…", Qt::CTRL | Qt::Key_F,
         [](M &m, QObject *s) { m.m_host.finder().findAction(s); }, finding},
        {Command::FindNextAction, "Find &Next", Qt::CTRL | Qt::Key_G,
         [](M &m, QObject *s) { m.m_host.finder().findNextAction(s); }, finding},
        {Command::FindPreviousAction, "Find &Previous", Qt::CTRL | Qt::SHIFT | Qt::Key_G,
         [](M &m, QObject *s) { m.m_host.finder().findPreviousAction(s); }, finding},
        {Command::FindSelectionAction, "&Use Selection for Find", Qt::CTRL | Qt::Key_E,
         [](M &m, QObject *s) { m.m_host.finder().findSelectionAction(s); }, finding},
        {Command::JumpToSelectionAction, "&Jump to Selection", Qt::CTRL | Qt::Key_J,
         [](M &m, QObject *s) { m.m_host.finder().jumpToSelectionAction(s); }, finding},
        {Command::JumpToSearchFieldAction, "Jump to &Quick Filter", Qt::CTRL | Qt::ALT | Qt::Key_F,
         [](M &m, QObject *s) { m.m_host.quickFilter().jumpToSearchFieldAction(s); },
         [](M &m, Item) { return m.validateJumpToSearchField(); }},
        {Command::ReplaceAction,
         "&Replace",
         {},
         [](M &m, QObject *s) { m.m_host.finder().replaceAction(s); },
         finding},
        {Command::ReplaceAllAction,
         "Replace &All",
         {},
         [](M &m, QObject *s) { m.m_host.finder().replaceAllAction(s); },
         finding},
        {Command::ToggleToolbar,
         "HideToolbar",
         {},
         [](M &m, QObject *s) { m.m_host.toggleToolbar(s); },
         [](M &m, Item i) { return m.validateToggleToolbar(i); }},
        {Command::Bold, "&Bold", QKeySequence::Bold, [](M &m, QObject *) { m.toggleTrait(Command::Bold); },
         format, true},
        {Command::Italic, "&Italic", QKeySequence::Italic,
         [](M &m, QObject *) { m.toggleTrait(Command::Italic); }, format, true},
        {Command::Underline, "&Underline", QKeySequence::Underline,
         [](M &m, QObject *) { m.toggleTrait(Command::Underline); }, format, true},
        {Command::OrderFrontFontPanel, "Show &Fonts", Qt::CTRL | Qt::Key_T,
         [](M &m, QObject *s) { m.m_host.toolbarController().orderFrontFontPanel(s); }, chooser},
        {Command::OrderFrontColorPanel, "Show &Colors", Qt::CTRL | Qt::SHIFT | Qt::Key_C,
         [](M &m, QObject *s) { m.m_host.toolbarController().orderFrontColorPanel(s); }, chooser},
        {Command::PasteAsPlainText, "PasteAsPlainText", Qt::CTRL | Qt::SHIFT | Qt::Key_V,
         [](M &m, QObject *) { m.pasteAsPlainText(); }, format},
        {Command::ToggleContinuousSpellChecking,
         "CheckSpellingWhileTyping",
         {},
         [](M &m, QObject *) { m.toggleContinuousSpellChecking(); },
         [](M &m, Item i) { return m.validateSpellChecking(i); },
         true},
    };
    // Compares the number of rows with the last command's number plus one. A command added at the
    // end of the enumeration must therefore take the place of ToggleContinuousSpellChecking here.
    static_assert(std::size(table) == std::size_t(Command::ToggleContinuousSpellChecking) + 1,
                  "every command has its row");
    // The right number of rows is not enough, since entry() finds a row by position: with Cut and
    // Copy swapped, choosing Copy would cut. The order is checked at compile time as well.
    static_assert(platform::ui::rowsFollowCommands<Entry>(table),
                  "one row per command, in the order of Command");
    return table;
}

const DocumentMenus::Entry &DocumentMenus::entry(Command command)
{
    // The command's number is the row's index, without a search or a range check; the two
    // assertions on the table make that hold.
    return commands()[std::size_t(command)];
}

DocumentMenus::DocumentMenus(Host &host, platform::ui::Document &document)
    : m_host(host), m_document(document)
{
}

DocumentMenus::~DocumentMenus() = default;

// --- validation

bool DocumentMenus::validateMenuItem(ValidatedAction *item)
{
    // An item that carries no command is answered with false, before any row is looked up.
    const std::optional<Command> command = item->command<Command>();
    return command && entry(*command).validate(*this, item);
}

bool DocumentMenus::validateDocumentMenuItem(Command command)
{
    // A passing item stands in for one in a menu, so the answer can be had for a command by
    // itself. A title or check mark set by the validator goes away with it.
    ValidatedAction item(localizedString(QString::fromUtf8(entry(command).title)));
    item.setCommand(command);
    return validateMenuItem(&item);
}

bool DocumentMenus::validateSaveDocument() const
{
    // Changed meta information counts as something to save even when the document is not marked as
    // edited. Save As has the same condition.
    return m_host.validateUnlockedWithoutSheet() &&
           (m_document.isDocumentEdited() || m_host.hasMetaInformationChanged());
}

bool DocumentMenus::validateSelectionCommand() const
{
    // An unlocked document is not enough here: with nothing selected in the tree there is nothing
    // to act on.
    return m_host.validateUnlockedWithoutSheet() && m_host.numberOfSelectedSecrets() > 0;
}

bool DocumentMenus::validateRevertDocumentToSaved() const
{
    // Needs a file to go back to, so a document never saved cannot be reverted. Unlike for saving,
    // changed meta information alone does not enable the command.
    return m_host.validateUnlockedWithoutSheet() && !m_host.documentFileName().isEmpty() &&
           m_document.isDocumentEdited();
}

bool DocumentMenus::validateToggleToolbar(ValidatedAction *item) const
{
    // Asks for isHidden rather than visibility: a bar that was not hidden itself counts as shown
    // even while its window is not on the screen. Without a toolbar the title becomes the one for
    // showing it and the command is disabled.
    QToolBar *bar = m_host.toolbar();
    // Whatever the answer, the title tells what the command does now.
    item->setText(localizedString(bar && !bar->isHidden() ? QStringLiteral("HideToolbar")
                                                          : QStringLiteral("ShowToolbar")));
    return bar && !m_host.hasAttachedSheet();
}

bool DocumentMenus::validateLockDocument() const
{
    // A password is required because without one there is no lock: DocumentLock then changes only
    // its display and leaves the document open.
    return !m_host.isLocked() && m_host.password().has_value() && !m_host.hasAttachedSheet();
}

bool DocumentMenus::validateJumpToSearchField() const
{
    return !m_host.hasAttachedSheet() && m_host.quickFilter().canJumpToSearchField();
}

bool DocumentMenus::validateFormatCommand(ValidatedAction *item, Command command) const
{
    // May be null; the check mark below allows for that, and the line after it relies on the focus
    // test coming first.
    QuillMarigoldTextView *textView = m_host.textView();
    const std::optional<QuillMarigoldTextView::Trait> trait = traitOf(command);
    // The check mark tells the trait where the text is, whether or not it can be changed now.
    if (trait)
        item->setChecked(textView && textView->hasTrait(*trait));
    // The order matters: the text view is dereferenced only after textViewHasFocus() has answered
    // true, which is taken to mean that there is one.
    if (!m_host.textViewHasFocus() || textView->isReadOnly() || !m_host.validateUnlockedWithoutSheet())
        return false;
    // A trait can be toggled at this point whatever the clipboard holds. Paste as Plain Text needs
    // text there: with only a picture copied, text() is empty and the command is disabled.
    return trait || !QGuiApplication::clipboard()->text().isEmpty();
}

// There are two histories, the entry text's own and the document's undo stack, and
// textUndoApplies() picks the one that is asked. The title is set before the answer is worked out,
// so it is right for a disabled item too.
bool DocumentMenus::validateUndoOrRedo(ValidatedAction *item, bool redo)
{
    const QString verb = localizedString(redo ? QStringLiteral("&Redo") : QStringLiteral("&Undo"));
    if (m_host.editing().textUndoApplies()) {
        // The text's history has no names for its steps, so the title is the bare verb. This also
        // clears a name left from the last time the document's stack was asked.
        item->setText(verb);
        QTextDocument *text = m_host.textView()->document();
        return m_host.validateUnlockedWithoutSheet() &&
               (redo ? text->isRedoAvailable() : text->isUndoAvailable());
    }
    // From here on the document's own steps count, and these may carry names.
    QUndoStack *stack = m_document.undoStack();
    const QString name = redo ? stack->redoText() : stack->undoText();
    // A step named "Move" gives "&Undo Move" in an untranslated menu, a step without a name just
    // "&Undo". Both values go into one arg call, so a percent sign followed by a digit in the name
    // is not taken for a placeholder.
    item->setText(name.isEmpty() ? verb : QStringLiteral("%1 %2").arg(verb, name));
    return m_host.validateUnlockedWithoutSheet() && (redo ? stack->canRedo() : stack->canUndo());
}

bool DocumentMenus::validateDateOrTime() const
{
    // In the text the date goes in where the text can be edited.
    if (m_host.textViewHasFocus())
        return m_host.validateUnlockedWithoutSheet() && !m_host.textView()->isReadOnly();
    // With the focus elsewhere, whether the text view is read-only plays no part.
    return m_host.validateUnlockedWithoutSheet();
}

bool DocumentMenus::validateDelete() const
{
    // Text that cannot be edited passes the command on to the tree.
    if (textWidgetIsEditable(focusedTextWidget(m_host.window())))
        return validateTextCommand(Command::Delete);
    // Reached also when no text widget has the focus. The same editable test in performDelete
    // makes the command act on what was validated here.
    return validateSelectionCommand();
}

bool DocumentMenus::validateTextCommand(Command command) const
{
    QWidget *text = focusedTextWidget(m_host.window());
    // Handled before the null test below, as Select All can do without a text widget: it then
    // selects in the outline, provided that there is one, the document is unlocked and no sheet is
    // up.
    if (command == Command::SelectAll)
        return text || (m_host.validateUnlockedWithoutSheet() && m_host.outlineView());
    if (!text)
        return false;
    // Copying changes nothing, so a selection in read-only text is enough.
    if (command == Command::Copy)
        return textWidgetHasSelection(text);
    // Looks only at the target: the clipboard's content is not examined for a plain Paste.
    if (command == Command::Paste)
        return textWidgetIsEditable(text);
    // Cut and the text's Delete.
    return textWidgetIsEditable(text) && textWidgetHasSelection(text);
}

bool DocumentMenus::validateSpellChecking(ValidatedAction *item) const
{
    QuillMarigoldTextView *textView = m_host.textView();
    // A setting of the view: it can be turned either way at any time.
    item->setChecked(textView && textView->isContinuousSpellCheckingEnabled());
    // Neither the focus nor the lock matters here, since no text is changed, but an attached sheet
    // still blocks the command.
    return textView && !m_host.hasAttachedSheet();
}

// --- the commands that act on the focused text

void DocumentMenus::performOnText(const char *slot)
{
    // The slot is called by name, since QTextEdit and QLineEdit both have cut, copy and paste but
    // no common base that declares them. A misspelled name compiles and fails only at run time.
    // Without a focused text widget nothing happens.
    if (QWidget *text = focusedTextWidget(m_host.window()))
        QMetaObject::invokeMethod(text, slot);
}

void DocumentMenus::performDelete(QObject *sender)
{
    // Looked up once and used for both the test and the deletion, so the two cannot mean different
    // widgets.
    QWidget *text = focusedTextWidget(m_host.window());
    // A null widget counts as not editable, so the tree's deletion covers both read-only text and
    // no text at all. The casts below then only tell the two editable kinds apart.
    if (!textWidgetIsEditable(text))
        m_host.editing().delete_(sender);
    else if (auto *edit = qobject_cast<QTextEdit *>(text))
        edit->textCursor().removeSelectedText();
    else if (auto *line = qobject_cast<QLineEdit *>(text))
        line->del();
}

void DocumentMenus::performSelectAll()
{
    // Text goes first, as in validateTextCommand: while a name or the quick filter is being
    // edited, its text is selected and not the rows of the outline.
    if (QWidget *text = focusedTextWidget(m_host.window()))
        QMetaObject::invokeMethod(text, "selectAll");
    else if (QuillMarigoldOutlineView *outline = m_host.outlineView())
        outline->selectAll();
}

// Only for Bold, Italic and Underline. For another command traitOf is empty and must not be
// dereferenced, so a new trait needs its case there as well as its row.
void DocumentMenus::toggleTrait(Command command)
{
    if (QuillMarigoldTextView *textView = m_host.textView())
        textView->toggleTrait(*traitOf(command));
}

void DocumentMenus::pasteAsPlainText()
{
    if (QuillMarigoldTextView *textView = m_host.textView())
        textView->pasteAsPlainText();
}

void DocumentMenus::toggleContinuousSpellChecking()
{
    if (QuillMarigoldTextView *textView = m_host.textView())
        textView->toggleContinuousSpellChecking();
}

// --- menus

ValidatedAction *DocumentMenus::addMenuItem(QMenu *menu, QAction *before, Command command)
{
    // A reference into the static table, so it does not go stale.
    const Entry &row = entry(command);
    // The menu is the parent and deletes the action along with itself; the action can therefore
    // live longer than this object.
    auto *action = new ValidatedAction(localizedString(QString::fromUtf8(row.title)), menu);
    action->setCommand(command);
    action->setShortcut(row.key.sequence());
    action->setShortcutContext(Qt::WindowShortcut);
    action->setCheckable(row.checkable);
    // The items live in the window's menus, which may outlast the document.
    QPointer<DocumentMenus> self = this;
    // Once this object is gone the pointer is null and the item is answered as disabled, without
    // touching the host.
    action->setValidator([self](ValidatedAction *item) { return self && self->validateMenuItem(item); });
    // With this object as the receiver, Qt ends the connection when it is destroyed, which is why
    // the plain this may be captured here while the validator needs a QPointer. The action passes
    // itself as the sender.
    connect(action, &ValidatedAction::performed, this,
            [this, action, perform = row.perform] { perform(*this, action); });
    // A null before appends the item at the end of the menu.
    menu->insertAction(before, action);
    // The shortcut is tied to the window as well as to the menu, since a window shortcut belongs
    // to the widgets its action was added to.
    if (platform::ui::Window *window = m_host.window())
        window->addAction(action);
    return action;
}

// Builds the menus of the window from the two anchors the caller gives. Either anchor may be null,
// which puts its items at the end of the menu.
void DocumentMenus::installMenuItems(QAction *beforeQuit, QAction *beforePreferences)
{
    platform::ui::Window *window = m_host.window();
    // Without a window there is no menu bar to fill, and a window that already carries the marker
    // is left as it is.
    if (!window || window->property("qmEditingMenuItems").toBool())
        return;
    // The marker sits on the window, not on this object, so a second DocumentMenus working on the
    // same window adds nothing here either.
    window->setProperty("qmEditingMenuItems", true);
    QMenuBar *bar = window->menuBar();
    // Each item goes directly in front of the same anchor, so the items end up in the order
    // listed: Undo is put before the preferences, then Redo between the two.
    const auto add = [this](QMenu *menu, QAction *before, std::initializer_list<Command> commands) {
        for (Command command : commands)
            addMenuItem(menu, before, command);
    };

    // File: the printing commands before the group that ends the program.
    QMenu *file = menuNamed(bar, QStringLiteral("fileMenu"), localizedString(QStringLiteral("&File")),
                            QStringLiteral("editMenu"));
    // Separators follow the same rule as the items. The File menu ends up with a separator, Page
    // Setup, Print, a separator, Lock and then the item given as beforeQuit.
    file->insertSeparator(beforeQuit);
    add(file, beforeQuit, {Command::RunPageLayout, Command::PrintDocument});
    file->insertSeparator(beforeQuit);
    add(file, beforeQuit, {Command::LockDocument});

    // Edit: undo, the text commands, the tree commands and the date entries before the preferences.
    QMenu *edit = menuNamed(bar, QStringLiteral("editMenu"), localizedString(QStringLiteral("&Edit")),
                            QStringLiteral("helpMenu"));
    add(edit, beforePreferences, {Command::Undo, Command::Redo});
    edit->insertSeparator(beforePreferences);
    add(edit, beforePreferences,
        {Command::Cut, Command::Copy, Command::Paste, Command::Delete, Command::SelectAll});
    edit->insertSeparator(beforePreferences);
    add(edit, beforePreferences, {Command::NewEntry, Command::NewFolder, Command::Duplicate});
    edit->insertSeparator(beforePreferences);
    add(edit, beforePreferences,
        {Command::PasteCurrentDate, Command::PasteCurrentTime, Command::PasteCurrentDateAndTime});
    edit->insertSeparator(beforePreferences);
    // Made without looking for an existing one, as the window's marker lets this run only once per
    // window. The edit menu is its parent and deletes it.
    QMenu *find = new QMenu(localizedString(QStringLiteral("&Find")), edit);
    find->setObjectName(QStringLiteral("findMenu"));
    edit->insertMenu(beforePreferences, find);
    add(find, nullptr,
        {Command::FindAction, Command::FindNextAction, Command::FindPreviousAction,
         Command::FindSelectionAction, Command::JumpToSelectionAction, Command::JumpToSearchFieldAction});
    find->addSeparator();
    add(find, nullptr, {Command::ReplaceAction, Command::ReplaceAllAction});
    // The closing separator is needed only when the preferences follow; without them the Find
    // submenu is the last thing added.
    if (beforePreferences)
        edit->insertSeparator(beforePreferences);

    // View and Format are both placed before Help, so the order of these two calls sets their
    // order: File, Edit, Help becomes File, Edit, View, Help and then File, Edit, View, Format,
    // Help.
    QMenu *view = menuNamed(bar, QStringLiteral("viewMenu"), localizedString(QStringLiteral("&View")),
                            QStringLiteral("helpMenu"));
    add(view, nullptr, {Command::ToggleToolbar});

    // Format: the entry text's own commands.
    QMenu *format = menuNamed(bar, QStringLiteral("formatMenu"), localizedString(QStringLiteral("F&ormat")),
                              QStringLiteral("helpMenu"));
    add(format, nullptr, {Command::Bold, Command::Italic, Command::Underline});
    format->addSeparator();
    add(format, nullptr, {Command::OrderFrontFontPanel, Command::OrderFrontColorPanel});
    format->addSeparator();
    add(format, nullptr, {Command::PasteAsPlainText, Command::ToggleContinuousSpellChecking});

    // Comes last, when the bar already holds the menus made above.
    platform::ui::installMenuValidation(bar);
}

// Adds the saving commands and Change Password in front of before, in the order listed. No marker
// is kept for this group, so it is to be called once for a menu: a second call would add a second
// set.
void DocumentMenus::installDocumentMenuItems(QMenu *fileMenu, QAction *before)
{
    fileMenu->insertSeparator(before);
    for (Command command : {Command::SaveDocument, Command::SaveDocumentAs, Command::RevertDocumentToSaved,
                            Command::ChangePassword})
        addMenuItem(fileMenu, before, command);
}

// Kept apart from the saving commands so that the caller chooses the place of each group. It too
// adds a new separator and new items at each call.
void DocumentMenus::addExportImportMenuItems(QMenu *fileMenu, QAction *before)
{
    fileMenu->insertSeparator(before);
    for (Command command : {Command::Export, Command::Import, Command::ImportTextFile})
        addMenuItem(fileMenu, before, command);
}
