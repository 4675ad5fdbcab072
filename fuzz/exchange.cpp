// Exchange property lists from outside: any bytes must import as a tree or as nothing, and what
// imports must export, serialise and enumerate again.
#include "platform/plist/PropertyList.h"
#include "store/SecretEnumerator.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    platform::cf::Owned<platform::cf::TypeRef> list(platform::plist::createWithData(bytes));
    if (!list)
        return 0;
    Secret::Ptr imported = Secret::initWithImporting(list.get());
    if (!imported)
        imported = Secret::initWithImportSecretDictionary(list.get());
    if (!imported)
        return 0;

    SecretEnumerator enumerator;
    enumerator.addSecretsFrom(imported, true, true, false, true);
    enumerator.addSecretsFrom(imported, true, false, true, false);
    platform::cf::Owned<platform::cf::DictionaryRef> exported = imported->exportWithSecretsOfArray(nullptr);
    platform::cf::Owned<platform::cf::DictionaryRef> filtered =
        imported->exportWithSecretsOfArray(enumerator.secretArray());
    if (exported) {
        QByteArray out;
        platform::plist::createData(exported.get(), platform::plist::Format::Xml, &out);
    }
    return 0;
}
