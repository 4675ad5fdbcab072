/*
 * Decodes a document's tree of secrets while keeping the document version within reach of every
 * tree object. The registry binds both tree classes to a decoder that recovers this unarchiver
 * from the base reference, so that initWithCoder can ask it for docVersion(); with any other
 * unarchiver decoding fails.
 */
#include "store/QuillMarigoldUnarchiver.h"

#include "platform/archive/Foundation.h"
#include "store/RootSecret.h"

using namespace platform::archive;

namespace
{

template <typename T> DecodeFunction treeDecoder()
{
    return [](Unarchiver &coder, const ClassChainPtr &) -> ObjectPtr {
        auto *treeCoder = dynamic_cast<QuillMarigoldUnarchiver *>(&coder);
        if (!treeCoder) {
            coder.fail(QStringLiteral("a tree of secrets needs its document version to decode"));
            return nullptr;
        }
        return T::initWithCoder(*treeCoder);
    };
}

} // namespace

QuillMarigoldUnarchiver::QuillMarigoldUnarchiver(const QByteArray &data, quint16 documentVersion)
    : Unarchiver(data, registry()), m_version(documentVersion)
{
}

QuillMarigoldUnarchiver::QuillMarigoldUnarchiver(ByteSource &source, quint16 documentVersion)
    : Unarchiver(source, registry()), m_version(documentVersion)
{
}

const ClassRegistry &QuillMarigoldUnarchiver::registry()
{
    // Built once on first use and shared by every instance afterwards.
    static const ClassRegistry registry = [] {
        ClassRegistry r;
        registerFoundationClasses(r);
        r.registerClass("Secret", treeDecoder<Secret>());
        r.registerClass("RootSecret", treeDecoder<RootSecret>());
        r.setAcceptsUnknownClasses(false);
        return r;
    }();
    return registry;
}

std::shared_ptr<RootSecret> QuillMarigoldUnarchiver::decodeRootSecret()
{
    static const ClassFilter rootFilter{{"RootSecret"}, nullptr};
    ObjectPtr root = decodeObject(&rootFilter);
    // Leaving here keeps the message below for an object that did decode but is of another class.
    if (failed() || !root)
        return nullptr;
    auto tree = std::dynamic_pointer_cast<RootSecret>(root);
    if (!tree)
        fail(QStringLiteral("the archive does not hold a tree of secrets"));
    return tree;
}
