// The entry text view: rich text of the selected entry, starting new text in the user's font.
#pragma once

#include <QPointer>
#include <QTextEdit>

class QuillMarigoldDocument;

class QuillMarigoldTextView : public QTextEdit
{
    Q_OBJECT
  public:
    explicit QuillMarigoldTextView(QWidget *parent = nullptr);

    // The document whose entries the view shows (QTextEdit's own text document keeps its name).
    using QTextEdit::setDocument;
    void setDocument(QuillMarigoldDocument *document);
    QuillMarigoldDocument *quillDocument() const { return m_quillDocument; }

  private:
    QPointer<QuillMarigoldDocument> m_quillDocument;
};
