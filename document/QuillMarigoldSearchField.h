// The quick filter's text field and its own field editor. Typing arms a 0.3 s timer that filters
// the document; Return and Tab follow the document window's focus rules: editing that a key ends
// hands the focus to the outline.
#pragma once

#include "platform/ui/RunLoop.h"

#include <QLineEdit>
#include <QPointer>

#include <memory>
#include <optional>

class QuillMarigoldDocument;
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

    void setDocument(QuillMarigoldDocument *document) { m_myDoc = document; }
    QuillMarigoldDocument *document() const { return m_myDoc; }

    // The command a key press stands for; nothing for a key that edits the text as usual.
    static std::optional<SearchFieldCommand> commandForKey(const QKeyEvent &event);
    // The standard handling: Tab and Shift+Tab end editing and move the focus on, Return ends
    // editing, Alt+Tab types a tab character.
    void doCommand(QuillMarigoldSearchField &field, SearchFieldCommand command);

  private:
    QPointer<QuillMarigoldDocument> m_myDoc;
};

class QuillMarigoldSearchField : public QLineEdit
{
    Q_OBJECT
  public:
    static constexpr double typingDelay = 0.3;

    explicit QuillMarigoldSearchField(QWidget *parent = nullptr);
    ~QuillMarigoldSearchField() override;

    // The document the field filters; not owned.
    void setDocument(QuillMarigoldDocument *document);
    QuillMarigoldDocument *document() const { return m_myDoc; }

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

    QPointer<QuillMarigoldDocument> m_myDoc;
    platform::ui::DelayedCallId m_typeTimer = 0;
    // The editor used while no document gives one.
    std::unique_ptr<QuillMarigoldSearchText> m_standardEditor;
};
