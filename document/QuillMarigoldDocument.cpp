#include "document/QuillMarigoldDocument.h"

#include "platform/ui/Window.h"

#include <QGuiApplication>
#include <QScreen>

QuillMarigoldDocument::QuillMarigoldDocument(QObject *parent)
    : platform::ui::Document(parent), root_secret(std::make_shared<RootSecret>())
{
}

QuillMarigoldDocument::~QuillMarigoldDocument() = default;

QRectF QuillMarigoldDocument::windowFrameInHeaderCoordinates() const
{
    if (!theWindow)
        return {};
    const QRect frame = theWindow->frameGeometry();
    // The platform's y axis runs up from the bottom of the main screen.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int screenBottom = screen ? screen->geometry().bottom() + 1 : 0;
    return QRectF(frame.x(), screenBottom - (frame.y() + frame.height()), frame.width(), frame.height());
}

QuillMarigoldDocument::SplitWidths QuillMarigoldDocument::getSplitWidths() const
{
    return {0, 0};
}

Secret::Ptr QuillMarigoldDocument::selectedSecret() const
{
    return nullptr;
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
