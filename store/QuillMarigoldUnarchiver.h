// The unarchiver of a document's tree: carries the document version that decoding depends on,
// and builds only the tree's classes and the Foundation values they hold.
#pragma once

#include "platform/archive/Unarchiver.h"

#include <memory>

class RootSecret;

class QuillMarigoldUnarchiver : public platform::archive::Unarchiver
{
  public:
    QuillMarigoldUnarchiver(const QByteArray &data, quint16 documentVersion);
    // Decodes the archive as `source` gives it (see Unarchiver).
    QuillMarigoldUnarchiver(platform::archive::ByteSource &source, quint16 documentVersion);

    quint16 docVersion() const { return m_version; }
    // The archive's root object, which must be a RootSecret; null when it does not decode.
    std::shared_ptr<RootSecret> decodeRootSecret();

    // Foundation values plus Secret and RootSecret; unknown classes fail.
    static const platform::archive::ClassRegistry &registry();

  private:
    quint16 m_version;
};
