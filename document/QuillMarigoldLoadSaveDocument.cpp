// The document file's writer and reader: the document gathers what a save stores from its tree
// and window, and applies what a read found; the bytes are the file format's own.
#include "document/CipherRegistryProvider.h"
#include "document/QuillMarigoldDocument.h"

std::optional<QByteArray> QuillMarigoldDocument::encodeDocument(QString *whyNot)
{
    const std::shared_ptr<DocumentFile::Snapshot> snapshot = snapshotDocument(whyNot);
    return snapshot ? DocumentFile::write(*snapshot, whyNot) : std::nullopt;
}

std::shared_ptr<DocumentFile::Snapshot> QuillMarigoldDocument::snapshotDocument(QString *whyNot)
{
    if (!m_password) {
        if (whyNot)
            *whyNot = QStringLiteral("it has no password");
        return nullptr;
    }
    m_rootSecret->setSelectedSecret(selectedSecret());
    DocumentFile::Contents contents;
    contents.tree = m_rootSecret;
    contents.header.frame = windowFrameInHeaderCoordinates();
    contents.header.splitWidths = getSplitWidths();
    contents.header.lockSeconds = m_lockSeconds;
    contents.printInfo = printInfo();
    return DocumentFile::snapshot(contents, *m_password, whyNot);
}

ReadStatus QuillMarigoldDocument::parseDocument(const QByteArray &data)
{
    DocumentFile::Read read =
        DocumentFile::read(data, m_password, CipherRegistryProvider::cipherDictionary());
    restoreHeader(read.header);
    if (read.tree)
        setRootSecret(std::move(read.tree));
    // The file's own page setup is no change of the document.
    if (read.printInfo)
        m_printInfo = *read.printInfo;
    return read.status;
}
