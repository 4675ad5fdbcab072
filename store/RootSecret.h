// The root folder of a document's tree: the document-wide sort mode and the selected secret.
#pragma once

#include "store/Secret.h"

class RootSecret : public Secret
{
  public:
    using Ptr = std::shared_ptr<RootSecret>;

    // A folder with no name, sorted ascending.
    RootSecret();

    const platform::archive::ClassChain &classChain() const override;
    // Writes the selected secret only as a reference to a node the archive holds anyway.
    void encodeWithCoder(platform::archive::Archiver &coder) const override;
    // What encodeWithCoder writes after the folder's fields; selected null for none.
    static void encodeRootFields(platform::archive::Archiver &coder,
                                 const platform::archive::ObjectPtr &selected, qint16 sortMode);
    static Ptr initWithCoder(QuillMarigoldUnarchiver &coder);

    const Secret::Ptr &getSelectedSecret() const { return m_selectedSecret; }
    void setSelectedSecret(const Secret::Ptr &secret) { m_selectedSecret = secret; }
    qint32 getSortMode() const override { return m_sortmode; }
    // Stores the mode as 16 bits; a new value resorts the whole tree, the stored one does nothing.
    void setSortMode(qint32 mode);

    explicit RootSecret(Blank);

  private:
    Secret::Ptr m_selectedSecret;
    qint16 m_sortmode = -1;
};
