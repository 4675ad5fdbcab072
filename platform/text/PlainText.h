// The character content of stored note data, without building a document.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform::text
{

// The plain text of RTF (isRTFD false) or serialized RTFD (true) data: paragraph ends as "\n",
// attachments as U+FFFC; nullopt when the data is not readable as that kind.
std::optional<QString> plainTextOfData(const QByteArray &data, bool isRTFD);

// The same for RTF text alone (the TXT.rtf of an RTFD, or an RTF entry).
std::optional<QString> plainTextOfRtf(const QByteArray &rtf);

// The same characters appended to text, so that a caller reading many notes reuses one buffer;
// false, with text as it was, when the data is not readable as that kind.
bool appendPlainTextOfData(const QByteArray &data, bool isRTFD, QString &text);

} // namespace platform::text
