// The update server's answer from outside: any bytes must give a reply or nothing, and every version
// it names must order against the others without fault.
#include "app/UpdateReply.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<UpdateReply> reply = parseUpdateReply(bytes);
    if (reply) {
        for (const ReleaseNotesEntry &entry : reply->releaseNotes) {
            const int order = compareVersions(entry.version, reply->latestVersion);
            if (order != -compareVersions(reply->latestVersion, entry.version))
                __builtin_trap();
        }
    }
    // The bytes themselves as a version, against a usual one.
    const QString text = QString::fromUtf8(bytes);
    if (compareVersions(text, QStringLiteral("2.10")) != -compareVersions(QStringLiteral("2.10"), text))
        __builtin_trap();
    return 0;
}
