// Decompression of payloads taken from document files: never crashes, never answers data whose length
// differs from the stated one, and what it answers compresses back to a stream that reads the same.
#include "store/OxelNSDataCompression.h"

#include <QtEndian>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto inflated = OxelNSDataCompression::uncompressedDataWithData(input);
    if (!inflated)
        return 0;
    if (quint32(inflated->size()) != qFromBigEndian<quint32>(input.constData()))
        std::abort();
    const auto again = OxelNSDataCompression::compressedDataWithData(*inflated, 6);
    if (!again || OxelNSDataCompression::uncompressedDataWithData(*again) != inflated)
        std::abort();
    return 0;
}
