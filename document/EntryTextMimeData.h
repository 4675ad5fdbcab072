// What the entry text view puts on the clipboard or into a drag: the editor's own formats, the
// selection as RTFD for pasting into another entry with its attachments, and, for a selection
// that is one attachment, the attachment itself: its bytes from memory and, when a receiver asks
// for file names, a file in the program's private temporary directory. That file is written on the
// first such request only and is deleted a while after nothing offers it any more.
#pragma once

#include "base/TemporaryFile.h"
#include "platform/text/FileWrapper.h"

#include <QMimeData>
#include <QPointer>
#include <QTextDocumentFragment>

#include <functional>
#include <memory>
#include <optional>

class EntryTextMimeData : public QMimeData
{
    Q_OBJECT
  public:
    // inherited: the editor's own data for the selection (taken over). temporaryFiles null: the
    // program's shared instance.
    EntryTextMimeData(QMimeData *inherited, const QTextDocumentFragment &selection,
                      std::optional<platform::text::FileWrapper> attachment, TemporaryFile *temporaryFiles,
                      double lifetime);
    ~EntryTextMimeData() override;

    static QString rtfdMimeType();

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

    // Deletes the written file now and writes none later: the document it came from was locked.
    void discardFile();
    // Hears the path of the file once it is written.
    void setWrittenHandler(std::function<void(const QString &path)> written)
    {
        m_written = std::move(written);
    }

  protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

  private:
    QStringList attachmentFormats() const;
    bool writeAttachmentFile() const;

    std::unique_ptr<QMimeData> m_inherited;
    QTextDocumentFragment m_selection;
    std::optional<platform::text::FileWrapper> m_attachment;
    QPointer<TemporaryFile> m_temporaryFiles;
    bool m_useShared;
    double m_lifetime;
    QString m_contentType;
    mutable QString m_path;
    mutable bool m_writeTried = false;
    mutable QByteArray m_rtfd;
    std::function<void(const QString &)> m_written;
};
