// What the quick filter's search field and its field editor ask of whoever filters for them. The
// field holds its delegate weakly, and the delegate is the context of the field's typing timer: a
// delegate that goes away takes a pending run with it.
#pragma once

#include <QObject>

class QuillMarigoldSearchText;
class QWidget;

class SearchFieldDelegate : public QObject
{
    Q_OBJECT
  public:
    using QObject::QObject;

    // A pause in typing ended: filter by the field's string.
    virtual void searchUsingSearchToolbarItem(QObject *sender) = 0;
    // Editing ended by a key (Return, Tab): the focus moves on.
    virtual void tabInSearchFieldPressed() = 0;
    // The field editor for client, or null to use the standard one.
    virtual QuillMarigoldSearchText *windowWillReturnFieldEditor(QWidget *window, QObject *client) = 0;
};
