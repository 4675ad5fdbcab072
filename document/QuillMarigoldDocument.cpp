#include "document/QuillMarigoldDocument.h"

#include "document/QuillMarigoldOutlineView.h"
#include "document/QuillMarigoldWindow.h"
#include "platform/ui/InterfaceLoader.h"

#include <QTimer>

namespace {

// The classes that the interface file names; registered before the first window loads.
void registerInterfaceClasses()
{
    static const bool registered = [] {
        platform::ui::InterfaceLoader::registerClass<QuillMarigoldWindow>(QStringLiteral("QuillMarigoldWindow"));
        platform::ui::InterfaceLoader::registerClass<QuillMarigoldOutlineView>(
            QStringLiteral("QuillMarigoldOutlineView"));
        return true;
    }();
    (void)registered;
}

} // namespace

QuillMarigoldDocument::QuillMarigoldDocument() : root_secret(std::make_shared<RootSecret>())
{
    registerInterfaceClasses();
    auto &center = platform::ui::NotificationCenter::defaultCenter();
    center.addObserver(this, QStringLiteral("PrefsChanged"), nullptr,
                       [this](const platform::ui::Notification &n) { prefsChanged(n); });
    center.addObserver(this, QStringLiteral("UpdateAction"), nullptr,
                       [this](const platform::ui::Notification &n) { updateAction(n); });
}

QuillMarigoldDocument::~QuillMarigoldDocument()
{
    delete autoSaveTimer.data();
    delete lockTimer.data();
    platform::ui::NotificationCenter::defaultCenter().removeObserver(this);
}
