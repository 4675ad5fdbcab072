// The quick filter's text field and its own field editor. Typing arms a 0.3 s timer that filters
// the document; Return and Tab follow the document window's focus rules: editing that a key ends
// hands the focus to the outline. The field reaches the filter only through its delegate.
#pragma once

#include "document/SearchFieldDelegate.h"
#include "platform/ui/RunLoop.h"

#include <QLineEdit>
#include <QPointer>

#include <memory>
#include <optional>

class QuillMarigoldSearchField;

// What a key does in the search field, as the field editor names it.
enum class SearchFieldCommand {
    InsertNewline,                // Return, Enter
    InsertTab,                    // Tab
    InsertTabIgnoringFieldEditor, // Alt+Tab, and Ctrl+Tab where the window manager takes Alt+Tab
    InsertBacktab,                // Shift+Tab
};

// The field editor that only the search field uses: it turns keys into commands and performs the
// commands that the field leaves to it.
class QuillMarigoldSearchText : public QObject
{
    Q_OBJECT
  public:
    explicit QuillMarigoldSearchText(QObject *parent = nullptr);

    void setDelegate(SearchFieldDelegate *delegate) { m_delegate = delegate; }
    SearchFieldDelegate *delegate() const { return m_delegate; }

    // The command a key press stands for; nothing for a key that edits the text as usual.
    static std::optional<SearchFieldCommand> commandForKey(const QKeyEvent &event);
    // The standard handling: Tab and Shift+Tab end editing and move the focus on, Return ends
    // editing, Alt+Tab types a tab character.
    void doCommand(QuillMarigoldSearchField &field, SearchFieldCommand command);

  private:
    QPointer<SearchFieldDelegate> m_delegate;
};

class QuillMarigoldSearchField : public QLineEdit
{
    Q_OBJECT
  public:
    static constexpr double typingDelay = 0.3;

    explicit QuillMarigoldSearchField(QWidget *parent = nullptr);
    ~QuillMarigoldSearchField() override;

    // Who filters for the field; not owned.
    void setDelegate(SearchFieldDelegate *delegate);
    SearchFieldDelegate *delegate() const { return m_delegate; }

    // The text changed by the user: the filter runs typingDelay after the last change.
    void textDidChange();
    void setupTimer();
    bool isTypingTimerPending() const;

    // The Return and Tab rules; true when the command was handled here.
    bool textViewDoCommandBySelector(QuillMarigoldSearchText &editor, SearchFieldCommand command);
    // Editing ended; when a key ended it, the outline takes the focus.
    void textDidEndEditing(bool endedByKey);

  protected:
    bool event(QEvent *event) override;

  private:
    friend class QuillMarigoldSearchText; // moves the focus as the standard editor does
    QuillMarigoldSearchText &fieldEditor();

    QPointer<SearchFieldDelegate> m_delegate;
    platform::ui::DelayedCallId m_typeTimer = 0;
    // The editor used while no delegate gives one.
    std::unique_ptr<QuillMarigoldSearchText> m_standardEditor;
};
