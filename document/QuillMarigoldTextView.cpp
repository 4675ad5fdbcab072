#include "document/QuillMarigoldTextView.h"

#include "document/QuillMarigoldDocument.h"
#include "platform/ui/UserFont.h"

QuillMarigoldTextView::QuillMarigoldTextView(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(true);
    setFont(platform::ui::userFont());
    document()->setDefaultFont(platform::ui::userFont());
}

void QuillMarigoldTextView::setDocument(QuillMarigoldDocument *document)
{
    m_quillDocument = document;
}
