// Opening a document file as a user does: the document opens locked, its sheet takes the
// password, the file is read, and the outline lays out its first row.
#pragma once

#include "document/CipherRegistryProvider.h"
#include "document/PasswordPanel.h"
#include "document/QuillMarigoldDocument.h"
#include "document/QuillMarigoldOutlineView.h"
#include "platform/ui/DocumentController.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace qmbench
{

// Before the application is made: the offscreen platform unless another is asked for, without its
// message at every open that it cannot raise a window.
inline void useOffscreenPlatform()
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (!message.contains(QLatin1String("does not support raise")))
            std::fprintf(stderr, "%s%s\n", type == QtWarningMsg ? "warning: " : "", qPrintable(message));
    });
}

// The document controller makes QuillMarigold documents, which read with the standard ciphers.
inline void setUpDocumentController()
{
    cipherregistryprovider::setCipherDictionary(standardCipherDictionary());
    platform::ui::DocumentController::shared().setDocumentFactory([] { return new QuillMarigoldDocument; });
    platform::ui::DocumentController::shared().setDefaultType(QStringLiteral("QuillMarigold Document"));
}

// The open document at its first row, or null; *fromPassword (when given) gets the seconds from
// the sheet's OK to the first row.
inline QuillMarigoldDocument *openToFirstRow(const QString &path, const QString &password,
                                             double *fromPassword = nullptr)
{
    auto *document = qobject_cast<QuillMarigoldDocument *>(
        platform::ui::DocumentController::shared().openDocument(path, true));
    if (!document)
        return nullptr;
    PasswordPanel *panel = nullptr;
    while (!(panel = qobject_cast<PasswordPanel *>(document->window()->attachedSheet())))
        QCoreApplication::processEvents();
    panel->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(password);
    const auto ok = std::chrono::steady_clock::now();
    panel->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
    QuillMarigoldOutlineView *outline = document->outlineView();
    while (outline->visualRect(outline->model()->index(0, 0)).isEmpty())
        QCoreApplication::processEvents();
    if (fromPassword)
        *fromPassword = std::chrono::duration<double>(std::chrono::steady_clock::now() - ok).count();
    return document;
}

} // namespace qmbench
