#include "document/QuillMarigoldDocument.h"

#include "document/QuillMarigoldOutlineView.h"
#include "document/QuillMarigoldWindow.h"
#include "platform/ui/InterfaceLoader.h"

#include <QTimer>

namespace
{

// The classes that the interface file names; registered before the first window loads.
void registerInterfaceClasses()
{
    static const bool registered = [] {
        platform::ui::InterfaceLoader::registerClass<QuillMarigoldWindow>(
            QStringLiteral("QuillMarigoldWindow"));
        platform::ui::InterfaceLoader::registerClass<QuillMarigoldOutlineView>(
            QStringLiteral("QuillMarigoldOutlineView"));
        return true;
    }();
    (void)registered;
}

} // namespace

QuillMarigoldDocument::QuillMarigoldDocument(QObject *parent)
    : platform::ui::Document(parent), root_secret(std::make_shared<RootSecret>())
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

const platform::print::PrintInfo &QuillMarigoldDocument::printInfo()
{
    if (!m_printInfo) {
        setPrintInfo(platform::print::PrintInfo());
        m_printInfo->setLeftMargin(48);
        m_printInfo->setRightMargin(48);
        m_printInfo->setTopMargin(60);
        m_printInfo->setBottomMargin(60);
        m_printInfo->setVerticallyCentered(false);
    }
    return *m_printInfo;
}

void QuillMarigoldDocument::setPrintInfo(const platform::print::PrintInfo &info)
{
    m_printInfo = info;
    updateChangeCount(platform::ui::ChangeKind::Done);
}

void QuillMarigoldDocument::setLocked(bool isLocked)
{
    if (locked == isLocked)
        return;
    locked = isLocked;
    Q_EMIT lockedChanged(locked);
}
