/*
 * Tells assistive technologies where the links in the text view are, by adding them to the text
 * attributes. installTextViewAccessibility registers a factory; when Qt asks it for the view's
 * interface, the factory lets Qt make its own and wraps that in a TextViewAccessible. The wrapper
 * passes calls through and changes only the attributes, whose runs it splits at link borders. The
 * installation has to come before the view's interface is first asked for, since Qt keeps the one
 * it made in its cache.
 */
#include "document/TextViewAccessibility.h"

#include "document/QuillMarigoldTextView.h"

#include <QAccessible>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace
{

// While set, the factory stands aside so that Qt makes its own interface for the view.
bool g_makingQtInterface = false;

// Qt's text-editor interface with the links added to the attributes. Qt's class cannot be derived
// from (it is not exported), so this one holds Qt's own and answers through it.
class TextViewAccessible : public QAccessibleInterface,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface
{
  public:
    // Takes over the duty to delete qt, which must have a text interface; textViewFactory checks
    // that first.
    TextViewAccessible(QuillMarigoldTextView *view, QAccessibleInterface *qt) : m_view(view), m_qt(qt) {}
    // Qt's interface belongs to the accessibility cache, so it is deleted through its id. A plain
    // delete would leave the cache with an entry that points to freed memory.
    ~TextViewAccessible() override
    {
        if (const QAccessible::Id id = QAccessible::uniqueId(m_qt))
            QAccessible::deleteAccessibleInterface(id);
    }

    // The view is held weakly, so once it is gone this is false before Qt's interface is asked.
    bool isValid() const override { return m_view && m_qt->isValid(); }
    QObject *object() const override { return m_view; }
    QWindow *window() const override { return m_qt->window(); }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        return m_qt->relations(match);
    }
    QAccessibleInterface *focusChild() const override { return m_qt->focusChild(); }
    QAccessibleInterface *childAt(int x, int y) const override { return m_qt->childAt(x, y); }
    QAccessibleInterface *parent() const override { return m_qt->parent(); }
    QAccessibleInterface *child(int index) const override { return m_qt->child(index); }
    int childCount() const override { return m_qt->childCount(); }
    int indexOfChild(const QAccessibleInterface *child) const override { return m_qt->indexOfChild(child); }
    // This overload gives strings such as the name or description by kind; the one with two
    // offsets further down gives the view's content.
    QString text(QAccessible::Text t) const override { return m_qt->text(t); }
    void setText(QAccessible::Text t, const QString &text) override { m_qt->setText(t, text); }
    QRect rect() const override { return m_qt->rect(); }
    QAccessible::Role role() const override { return m_qt->role(); }
    QAccessible::State state() const override { return m_qt->state(); }
    QColor foregroundColor() const override { return m_qt->foregroundColor(); }
    QColor backgroundColor() const override { return m_qt->backgroundColor(); }
    void virtual_hook(int id, void *data) override { m_qt->virtual_hook(id, data); }

    // Hands out this object for the two text types, because Qt's own would bypass attributes()
    // below. Each is offered only if Qt's interface has it, so the forwarding methods find a
    // non-null target. The casts matter as the result is a void pointer: each base class has its
    // own address within the object.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return m_qt->textInterface() ? static_cast<QAccessibleTextInterface *>(this) : nullptr;
        if (type == QAccessible::EditableTextInterface)
            return m_qt->editableTextInterface() ? static_cast<QAccessibleEditableTextInterface *>(this)
                                                 : nullptr;
        return m_qt->interface_cast(type);
    }

    // --- text
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        qtText()->selection(selectionIndex, startOffset, endOffset);
    }
    int selectionCount() const override { return qtText()->selectionCount(); }
    void addSelection(int startOffset, int endOffset) override
    {
        qtText()->addSelection(startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override { qtText()->removeSelection(selectionIndex); }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        qtText()->setSelection(selectionIndex, startOffset, endOffset);
    }
    int cursorPosition() const override { return qtText()->cursorPosition(); }
    void setCursorPosition(int position) override { qtText()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override
    {
        return qtText()->text(startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override
    {
        return qtText()->textBeforeOffset(offset, boundaryType, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override
    {
        return qtText()->textAfterOffset(offset, boundaryType, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override
    {
        return qtText()->textAtOffset(offset, boundaryType, startOffset, endOffset);
    }
    int characterCount() const override { return qtText()->characterCount(); }
    QRect characterRect(int offset) const override { return qtText()->characterRect(offset); }
    int offsetAtPoint(const QPoint &point) const override { return qtText()->offsetAtPoint(point); }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        qtText()->scrollToSubstring(startIndex, endIndex);
    }

    // Narrows Qt's run of equal formatting to the part around offset that is wholly link or wholly
    // not. With a run of 0 to 20 and a link at 5 of length 4, offset 2 gives 0 to 5, offset 6
    // gives 5 to 9 with the link attributes, and offset 12 gives 9 to 20.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        int start = 0;
        int end = 0;
        QString attributes = qtText()->attributes(offset, &start, &end);
        // An empty run holds no characters to look for links in, and a view that is gone has none;
        // Qt's answer is then passed on as it is.
        if (m_view && start < end) {
            // A link is a run of its own: the run ends where one starts, and one runs no further
            // than its own characters.
            for (const linkrecognition::Link &link : m_view->linksBetween(start, end)) {
                const int linkEnd = link.position + link.length;
                if (offset >= link.position && offset < linkEnd) {
                    // Qt's run may begin or end inside the link, for instance where part of it is
                    // bold, so the result is the overlap of both.
                    start = std::max(start, link.position);
                    end = std::min(end, linkEnd);
                    attributes += linkTextAttributes(link.url);
                    break;
                }
                // A link that ended before offset moves the start up to its end; one still to come
                // pulls the end back to its first character.
                if (linkEnd <= offset)
                    start = std::max(start, linkEnd);
                else
                    end = std::min(end, link.position);
            }
        }
        *startOffset = start;
        *endOffset = end;
        return attributes;
    }

    // --- editable text
    void deleteText(int startOffset, int endOffset) override
    {
        qtEditable()->deleteText(startOffset, endOffset);
    }
    void insertText(int offset, const QString &text) override { qtEditable()->insertText(offset, text); }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        qtEditable()->replaceText(startOffset, endOffset, text);
    }

  private:
    // Used without a null check by the forwarding methods, which textViewFactory allows for by
    // refusing to wrap an interface that has no text.
    QAccessibleTextInterface *qtText() const { return m_qt->textInterface(); }
    // Can be null for an interface without editing; interface_cast then does not offer the
    // editable type, so callers that ask there do not get this far.
    QAccessibleEditableTextInterface *qtEditable() const { return m_qt->editableTextInterface(); }

    QPointer<QuillMarigoldTextView> m_view;
    QAccessibleInterface *m_qt; // in Qt's cache, deleted with this one
};

// Qt calls a factory with the name of the object's class and then of its base classes, until one
// gives an interface. Null means not handled here, and Qt goes on looking.
QAccessibleInterface *textViewFactory(const QString &className, QObject *object)
{
    if (g_makingQtInterface ||
        className != QLatin1String(QuillMarigoldTextView::staticMetaObject.className()))
        return nullptr;
    auto *view = qobject_cast<QuillMarigoldTextView *>(object);
    if (!view)
        return nullptr;
    // Qt's interface enters the cache under the view first; this one then takes the view's place
    // there, and Qt's stays registered until this one deletes it.
    g_makingQtInterface = true;
    // This query comes back into this factory for the same view. The flag makes that inner call
    // return null, so Qt goes on to the base classes and finds its own editor interface; without
    // the flag the calls would never end.
    QAccessibleInterface *qt = QAccessible::queryAccessibleInterface(view);
    g_makingQtInterface = false;
    // The wrapper's text methods need Qt's text interface, so nothing is wrapped without one.
    if (!qt || !qt->textInterface())
        return nullptr;
    return new TextViewAccessible(view, qt);
}

} // namespace

void installTextViewAccessibility()
{
    // The static is initialised once, so further calls install nothing. The comma expression is
    // there only to give the void call a value to store.
    static const bool installed = (QAccessible::installFactory(textViewFactory), true);
    (void)installed;
}

// In the attribute string a colon parts name from value and a semicolon ends the pair, yet full
// encoding leaves both as they are in a URL. They are therefore escaped by hand: tel:12;ext=3
// becomes link:tel%3A12%3Bext=3; followed by the underline attributes.
QString linkTextAttributes(const QUrl &url)
{
    QString target = url.toString(QUrl::FullyEncoded);
    target.replace(QLatin1Char(':'), QLatin1String("%3A")).replace(QLatin1Char(';'), QLatin1String("%3B"));
    return QStringLiteral("link:") + target +
           QStringLiteral(";text-underline-style:solid;text-underline-type:single;");
}
