/*
 * Turns typing and keys in the search field into filter runs and focus moves. A user's edit
 * restarts a delayed call that asks the delegate to filter. Return and Tab keys are caught in
 * event(), turned into a command, offered to the field and, when the field declines, carried out
 * by the field editor. Editing that a key ends is reported to the delegate, which is held weakly
 * and may be absent.
 */
#include "document/QuillMarigoldSearchField.h"

#include "base/Prefs.h"

#include <QKeyEvent>

// --- the field editor

QuillMarigoldSearchText::QuillMarigoldSearchText(QObject *parent) : QObject(parent)
{
}

std::optional<SearchFieldCommand> QuillMarigoldSearchText::commandForKey(const QKeyEvent &event)
{
    // Keys of the numeric pad carry an extra flag; without the mask its Enter would not count as
    // unmodified.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers == Qt::NoModifier)
            return SearchFieldCommand::InsertNewline;
        break;
    case Qt::Key_Backtab:
        return SearchFieldCommand::InsertBacktab;
    case Qt::Key_Tab:
        if (modifiers == Qt::NoModifier)
            return SearchFieldCommand::InsertTab;
        if (modifiers & Qt::ShiftModifier)
            return SearchFieldCommand::InsertBacktab;
        // Compared for equality, so Alt+Ctrl+Tab gives no command, while Ctrl+Shift+Tab was
        // already taken as a backtab above.
        if (modifiers == Qt::AltModifier || modifiers == Qt::ControlModifier)
            return SearchFieldCommand::InsertTabIgnoringFieldEditor;
        break;
    default:
        break;
    }
    return std::nullopt;
}

void QuillMarigoldSearchText::doCommand(QuillMarigoldSearchField &field, SearchFieldCommand command)
{
    switch (command) {
    case SearchFieldCommand::InsertTab:
    case SearchFieldCommand::InsertBacktab:
        // The focus moves along the chain first and the delegate is told second, so that whatever
        // focus the delegate sets is the final one.
        field.focusNextPrevChild(command == SearchFieldCommand::InsertTab);
        field.textDidEndEditing(true);
        break;
    case SearchFieldCommand::InsertNewline:
        field.textDidEndEditing(true);
        break;
    case SearchFieldCommand::InsertTabIgnoringFieldEditor:
        field.insert(QStringLiteral("\t"));
        // Starts the same delay as typing does; arming a timer that is already running merely
        // restarts it.
        field.textDidChange();
        break;
    }
}

// --- the field

QuillMarigoldSearchField::QuillMarigoldSearchField(QWidget *parent) : QLineEdit(parent)
{
    // No focus ring: the view's frame is the field's.
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    // textEdited reports the user's edits and not setText, so text set by the program starts no
    // filter run.
    connect(this, &QLineEdit::textEdited, this, [this] { textDidChange(); });
}

QuillMarigoldSearchField::~QuillMarigoldSearchField()
{
    // The pending call is tied to the delegate, not to this field, yet its lambda uses the field;
    // left alone it would run on a destroyed object.
    platform::ui::cancelDelayedCall(m_typeTimer);
}

void QuillMarigoldSearchField::setDelegate(SearchFieldDelegate *delegate)
{
    m_delegate = delegate;
}

void QuillMarigoldSearchField::textDidChange()
{
    setupTimer();
}

void QuillMarigoldSearchField::setupTimer()
{
    // Each change restarts the delay: edits at 0, 0.2 and 0.4 s lead to one run at about 0.7 s.
    // Without a delegate the id stays 0 and nothing is pending.
    platform::ui::cancelDelayedCall(m_typeTimer);
    m_typeTimer = 0;
    SearchFieldDelegate *delegate = m_delegate;
    if (!delegate)
        return;
    // The delegate receives the call: one that goes away first takes the pending run with it.
    m_typeTimer = platform::ui::performAfterDelay(delegate, typingDelay, [this, delegate] {
        // Cleared before the call, so that isTypingTimerPending is already false while the
        // delegate filters.
        m_typeTimer = 0;
        delegate->searchUsingSearchToolbarItem(this);
    });
}

bool QuillMarigoldSearchField::isTypingTimerPending() const
{
    return m_typeTimer != 0 && platform::ui::isDelayedCallPending(m_typeTimer);
}

bool QuillMarigoldSearchField::textViewDoCommandBySelector(QuillMarigoldSearchText &editor,
                                                           SearchFieldCommand command)
{
    // The preference swaps the two keys: when it is on, Tab types a tab character and Alt+Tab
    // moves the focus. When it is off, both are left to the editor's standard handling.
    const bool tabCyclesWithOption = oxel::prefsGetBool(oxel::keys::OptionTabCyclesFocus);
    switch (command) {
    case SearchFieldCommand::InsertNewline:
        // With everything selected, the next text typed into the field replaces the old search
        // string.
        selectAll();
        textDidEndEditing(true);
        return true;
    case SearchFieldCommand::InsertTab:
        if (!tabCyclesWithOption)
            return false;
        editor.doCommand(*this, SearchFieldCommand::InsertTabIgnoringFieldEditor);
        return true;
    case SearchFieldCommand::InsertTabIgnoringFieldEditor:
        if (!tabCyclesWithOption)
            return false;
        editor.doCommand(*this, SearchFieldCommand::InsertTab);
        return true;
    case SearchFieldCommand::InsertBacktab:
        break;
    }
    return false;
}

void QuillMarigoldSearchField::textDidEndEditing(bool endedByKey)
{
    if (endedByKey && m_delegate)
        m_delegate->tabInSearchFieldPressed();
}

QuillMarigoldSearchText &QuillMarigoldSearchField::fieldEditor()
{
    // The delegate is asked on each call, so its editor takes over as soon as there is one; the
    // standard editor is made on first need.
    if (m_delegate)
        if (QuillMarigoldSearchText *own = m_delegate->windowWillReturnFieldEditor(window(), this))
            return *own;
    if (!m_standardEditor)
        m_standardEditor = std::make_unique<QuillMarigoldSearchText>();
    return *m_standardEditor;
}

bool QuillMarigoldSearchField::event(QEvent *event)
{
    // Tab keys come here before the widget's focus navigation and any shortcut can take them.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (const std::optional<SearchFieldCommand> command = QuillMarigoldSearchText::commandForKey(*key)) {
            event->accept();
            // The override event merely claims the key, which then arrives as a key press. Acting
            // on both would carry out the command twice.
            if (event->type() == QEvent::KeyPress) {
                QuillMarigoldSearchText &editor = fieldEditor();
                if (!textViewDoCommandBySelector(editor, *command))
                    editor.doCommand(*this, *command);
            }
            return true;
        }
    }
    return QLineEdit::event(event);
}
