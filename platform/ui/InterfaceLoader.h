// Interface files (Qt Designer .ui) loaded by name from the resource folder. Classes of our own that
// a file names are made through a registry of factories, so the file decides which of our widgets
// stand where; the loader's caller finds them afterwards by object name.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace platform::ui
{

class InterfaceLoader
{
  public:
    using Factory = std::function<QWidget *(QWidget *parent)>;

    // Makes className known to every later load; a second registration replaces the first.
    static void registerClass(const QString &className, Factory factory);
    template <class T> static void registerClass(const QString &className)
    {
        registerClass(className, [](QWidget *parent) -> QWidget * { return new T(parent); });
    }

    // Makes the loader of the process, once; load() does it at its first call. The program calls
    // it before any other thread runs: the library paths are changed while the loader is made.
    static void prepare();

    // Loads "<name>.ui" from the resource folder. On failure (missing or malformed file) answers
    // null, leaves nothing made behind and puts the reason into errorText; reporting it is the
    // caller's business.
    static QWidget *load(const QString &name, QWidget *parent = nullptr, QString *errorText = nullptr);
};

// The object named name below root (root itself included), of type T; null when absent or of
// another type.
template <class T> T *outlet(QObject *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        if (T *self = qobject_cast<T *>(root))
            return self;
    return root->findChild<T *>(name);
}

} // namespace platform::ui
