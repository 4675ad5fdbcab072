// The document's menus: which menu commands can run and the items that run them.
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

#include <algorithm>

using platform::ui::ChangeKind;
using platform::ui::localizedString;
using platform::ui::ValidatedAction;

namespace
{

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
    QWidget *focus = window ? window->focusWidget() : nullptr;
    for (QWidget *w = focus; w && w != window; w = w->parentWidget())
        if (qobject_cast<QTextEdit *>(w) || qobject_cast<QLineEdit *>(w))
            return w;
    return nullptr;
}

bool textWidgetHasSelection(QWidget *widget)
{
    if (auto *edit = qobject_cast<QTextEdit *>(widget))
        return edit->textCursor().hasSelection();
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        return line->hasSelectedText();
    return false;
}

bool textWidgetIsEditable(QWidget *widget)
{
    if (auto *edit = qobject_cast<QTextEdit *>(widget))
        return !edit->isReadOnly();
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        return !line->isReadOnly();
    return false;
}

} // namespace

// --- menu validation

bool QuillMarigoldDocument::hasAttachedSheet() const
{
    // A password sheet on its way counts already: it begins on a later pass of the main loop.
    return hasPasswordSheet();
}

bool QuillMarigoldDocument::validateUnlockedWithoutSheet() const
{
    // A file whose password was not yet right has no tree to work on, locked or not.
    return !m_locked && m_readWithRightPassword && !hasAttachedSheet();
}

bool QuillMarigoldDocument::validateSaveDocument() const
{
    return validateUnlockedWithoutSheet() && (isDocumentEdited() || hasMetaInformationChanged());
}

bool QuillMarigoldDocument::validateSelectionCommand() const
{
    return validateUnlockedWithoutSheet() && numberOfSelectedSecrets() > 0;
}

bool QuillMarigoldDocument::validateRevertDocumentToSaved() const
{
    return validateUnlockedWithoutSheet() && !documentFileName().isEmpty() && isDocumentEdited();
}

bool QuillMarigoldDocument::validateToggleToolbar(ValidatedAction *item) const
{
    QToolBar *bar = toolbar();
    // Whatever the answer, the title tells what the command does now.
    item->setText(localizedString(bar && !bar->isHidden() ? QStringLiteral("HideToolbar")
                                                          : QStringLiteral("ShowToolbar")));
    return bar && !hasAttachedSheet();
}

bool QuillMarigoldDocument::validateLockDocument() const
{
    return !m_locked && m_password.has_value() && !hasAttachedSheet();
}

bool QuillMarigoldDocument::validateJumpToSearchField() const
{
    return !hasAttachedSheet() && canJumpToSearchField();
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
    if (m_editing->textUndoApplies()) {
        item->setText(verb);
        QTextDocument *text = m_textView->document();
        return validateUnlockedWithoutSheet() && (redo ? text->isRedoAvailable() : text->isUndoAvailable());
    }
    QUndoStack *stack = undoStack();
    const QString name = redo ? stack->redoText() : stack->undoText();
    item->setText(name.isEmpty() ? verb : QStringLiteral("%1 %2").arg(verb, name));
    return validateUnlockedWithoutSheet() && (redo ? stack->canRedo() : stack->canUndo());
}

bool QuillMarigoldDocument::validateTextCommand(const QString &command) const
{
    QWidget *text = focusedTextWidget(m_theWindow);
    if (command == QLatin1String("selectAll:"))
        return text || (validateUnlockedWithoutSheet() && m_outlineView);
    if (!text)
        return false;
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
    auto *action = new ValidatedAction(title, menu);
    action->setCommand(command);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setValidator([this](ValidatedAction *item) { return validateMenuItem(item); });
    connect(action, &ValidatedAction::performed, this,
            [action, handler = std::move(handler)] { handler(action); });
    menu->insertAction(before, action);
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
    item(tr("&Undo"), "undo:", QKeySequence::Undo, [this](QObject *s) { m_editing->undo(s); });
    item(tr("&Redo"), "redo:", QKeySequence::Redo, [this](QObject *s) { m_editing->redo(s); });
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
            m_editing->delete_(s);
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
         [this](QObject *s) { m_editing->newEntry(s); });
    item(tr("New &Folder"), "newFolder:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
         [this](QObject *s) { m_editing->newFolder(s); });
    item(tr("D&uplicate"), "duplicate:", QKeySequence(Qt::CTRL | Qt::Key_D),
         [this](QObject *s) { m_editing->duplicate(s); });
    separator();
    item(tr("Insert Current Da&te"), "pasteCurrentDate:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
         [this](QObject *s) { m_editing->pasteCurrentDate(s); });
    item(tr("Insert Current T&ime"), "pasteCurrentTime:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T),
         [this](QObject *s) { m_editing->pasteCurrentTime(s); });
    item(tr("Insert Current Date a&nd Time"),
         "pasteCurrentDateAndTime:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D),
         [this](QObject *s) { m_editing->pasteCurrentDateAndTime(s); });
    separator();
    QMenu *find = new QMenu(tr("&Find"), edit);
    find->setObjectName(QStringLiteral("findMenu"));
    edit->insertMenu(beforePrefs, find);
    const auto findItem = [&](const QString &title, const char *command, const QKeySequence &shortcut,
                              std::function<void(QObject *)> handler) {
        return addMenuItem(find, nullptr, title, QLatin1String(command), shortcut, std::move(handler));
    };
    findItem(tr("&Find…"), "findAction:", QKeySequence(Qt::CTRL | Qt::Key_F),
             [this](QObject *s) { findAction(s); });
    findItem(tr("Find &Next"), "findNextAction:", QKeySequence(Qt::CTRL | Qt::Key_G),
             [this](QObject *s) { findNextAction(s); });
    findItem(tr("Find &Previous"), "findPreviousAction:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G),
             [this](QObject *s) { findPreviousAction(s); });
    findItem(tr("&Use Selection for Find"), "findSelectionAction:", QKeySequence(Qt::CTRL | Qt::Key_E),
             [this](QObject *s) { findSelectionAction(s); });
    findItem(tr("&Jump to Selection"), "jumpToSelectionAction:", QKeySequence(Qt::CTRL | Qt::Key_J),
             [this](QObject *s) { jumpToSelectionAction(s); });
    findItem(tr("Jump to &Quick Filter"),
             "jumpToSearchFieldAction:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F),
             [this](QObject *s) { jumpToSearchFieldAction(s); });
    find->addSeparator();
    findItem(tr("&Replace"), "replaceAction:", {}, [this](QObject *s) { replaceAction(s); });
    findItem(tr("Replace &All"), "replaceAllAction:", {}, [this](QObject *s) { replaceAllAction(s); });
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
