#include "platform/ui/InterfaceLoader.h"

#include "platform/ui/Resources.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QUiLoader>

namespace platform::ui
{

namespace
{

QHash<QString, InterfaceLoader::Factory> &registry()
{
    // Created on first call, so registering from another file's static initialiser works too.
    static QHash<QString, InterfaceLoader::Factory> classes;
    return classes;
}

class RegistryLoader : public QUiLoader
{
  public:
    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override
    {
        // A registered name wins even over a Qt class of the same name; a null from its factory is
        // passed on, with no fallback.
        if (const auto it = registry().constFind(className); it != registry().constEnd()) {
            QWidget *widget = (*it)(parent);
            if (widget)
                widget->setObjectName(name);
            return widget;
        }
        return QUiLoader::createWidget(className, parent, name);
    }
};

// Qt's loader, when made, loads every widget plugin in the library paths' "designer" folders (the
// Qt Quick one brings the whole QML engine into the process, a third of a window's start-up). The
// program's interface files name only Qt's own widgets and ours, so the paths are empty while it is
// made: the loader of the process, made once, loads none.
RegistryLoader *makeLoader()
{
    const QStringList paths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    auto *made = new RegistryLoader;
    QCoreApplication::setLibraryPaths(paths);
    return made;
}

RegistryLoader *&sharedLoader()
{
    static RegistryLoader *loader = nullptr;
    return loader;
}

} // namespace

void InterfaceLoader::prepare()
{
    if (!sharedLoader())
        sharedLoader() = makeLoader();
}

void InterfaceLoader::registerClass(const QString &className, Factory factory)
{
    registry().insert(className, std::move(factory));
}

QWidget *InterfaceLoader::load(const QString &name, QWidget *parent, QString *errorText)
{
    const QString path = Resources::pathFor(name, {QStringLiteral("ui")});
    if (path.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("no interface file “%1.ui” in %2").arg(name, Resources::directory());
        return nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorText)
            *errorText = file.errorString();
        return nullptr;
    }
    prepare();
    RegistryLoader &loader = *sharedLoader();
    loader.setWorkingDirectory(QDir(Resources::directory()));
    QWidget *root = loader.load(&file, parent);
    if (!root) {
        if (errorText)
            *errorText = loader.errorString();
        return nullptr;
    }
    return root;
}

} // namespace platform::ui
