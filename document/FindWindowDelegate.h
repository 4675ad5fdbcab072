// What the find panel's buttons ask of the document they act on: the document whose window was
// active last, when it is one (the panel asks it through qobject_cast). The panel takes its
// controls into the find settings before each call, so the delegate reads the settings alone.
#pragma once

#include <QtPlugin>

class QObject;

class FindWindowDelegate
{
  public:
    virtual void findNextAction(QObject *sender) = 0;
    virtual void findPreviousAction(QObject *sender) = 0;
    virtual void replaceAction(QObject *sender) = 0;
    virtual void replaceAllAction(QObject *sender) = 0;

  protected:
    ~FindWindowDelegate() = default;
};

Q_DECLARE_INTERFACE(FindWindowDelegate, "org.quillmarigold.FindWindowDelegate")
