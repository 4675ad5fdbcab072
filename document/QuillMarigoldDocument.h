// The per-document controller: one object per open file or new document. It owns the tree of
// secrets, the password held in memory (never written into the file), the page setup and the
// header fields that the file reader restores.
#pragma once

#include "document/DocumentFormat.h"
#include "platform/print/PrintInfo.h"
#include "platform/ui/Document.h"
#include "store/RootSecret.h"

#include <QByteArray>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace platform::ui
{
class Window;
}

class QuillMarigoldDocument : public platform::ui::Document
{
    Q_OBJECT
  public:
    using SplitWidths = std::array<quint16, 2>;

    explicit QuillMarigoldDocument(QObject *parent = nullptr);
    ~QuillMarigoldDocument() override;

    // --- model
    const RootSecret::Ptr &rootSecret() const { return root_secret; }

    // --- password: nothing until the user or the keychain gives one
    const std::optional<QString> &password() const { return m_password; }
    void setPassword(const std::optional<QString> &password) { m_password = password; }

    // --- header fields, as the last read of a file stored them
    quint16 getDocVersion() const { return docVersion; }
    // In the header's coordinates (origin bottom left of the main screen, y up), not yet Qt's.
    QRectF getDocFrame() const { return docFrame; }
    bool isDocFrameValid() const { return docFrameValid; }
    SplitWidths getStoredSplitWidths() const { return splitWidths; }
    // Auto-lock delay in seconds, 0 = never.
    qint32 getLockSeconds() const { return lockSeconds; }
    void setLockSeconds(qint32 seconds) { lockSeconds = seconds; }

    // --- window geometry for the writer
    // The live window's frame in the header's coordinates; zeros without a window.
    QRectF windowFrameInHeaderCoordinates() const;
    // The current widths of the split view's two subviews; 0, 0 without a window.
    SplitWidths getSplitWidths() const;
    // The one selected secret, or null unless exactly one row is selected (none without a window).
    virtual Secret::Ptr selectedSecret() const;

    // --- page setup
    // The document's page setup; on first use the platform's default, stored through
    // setPrintInfo (so it counts as a change) and given the document's margins.
    const platform::print::PrintInfo &printInfo();
    // Stores a copy and counts a change of the document.
    void setPrintInfo(const platform::print::PrintInfo &info);

    // --- file reader and writer (QuillMarigoldLoadSaveDocument.cpp)
    // The whole file, or nothing when it cannot be made (no password, no cipher, no random bytes,
    // a payload too large for the format, a failed encryption); never part of one.
    std::optional<QByteArray> encodeDocument();
    // Reads a whole file. Without a password only the header is read. The header fields are
    // stored as they are read; the tree and the page setup are replaced only after the tree
    // decoded completely.
    ParseResult parseDocument(const QByteArray &data);

  protected:
    // Filled by the window set-up once the interface file is loaded; null before and in tests.
    QPointer<platform::ui::Window> theWindow;

  private:
    RootSecret::Ptr root_secret;
    std::optional<QString> m_password;
    std::optional<platform::print::PrintInfo> m_printInfo;

    quint16 docVersion = 0;
    QRectF docFrame;
    bool docFrameValid = false;
    SplitWidths splitWidths{0, 0};
    qint32 lockSeconds = 0;
};
