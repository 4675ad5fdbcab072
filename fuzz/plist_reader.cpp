// Property lists from outside (exchange files, update replies): any bytes must give a value or an error.
#include "platform/plist/PropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    platform::cf::Owned<platform::cf::TypeRef> value(platform::plist::createWithData(bytes));
    if (value) {
        QByteArray out;
        platform::plist::createData(value.get(), platform::plist::Format::Binary, &out);
    }
    return 0;
}
