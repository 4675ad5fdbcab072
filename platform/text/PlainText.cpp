#include "platform/text/PlainText.h"

#include "platform/text/FileWrapper.h"
#include "platform/text/RtfParser.h"

namespace platform::text
{

namespace
{

class PlainTextSink final : public rtf::Sink
{
  public:
    QString result;

    void text(const QString &run, const rtf::CharProps &) override { result.append(run); }
    void paragraphEnd(const rtf::ParaProps &) override { result.append(QLatin1Char('\n')); }
    void attachment(const QString &, int, int, const rtf::CharProps &) override
    {
        result.append(QChar(QChar::ObjectReplacementCharacter));
    }
    void picture(const QByteArray &, rtf::PictureKind kind, int, int, const rtf::CharProps &) override
    {
        if (kind != rtf::PictureKind::Other)
            result.append(QChar(QChar::ObjectReplacementCharacter));
    }
    void finish(const rtf::ParaProps &) override {}
};

} // namespace

std::optional<QString> plainTextOfRtf(const QByteArray &rtf)
{
    PlainTextSink sink;
    if (rtf::parse(rtf, sink) != rtf::ParseStatus::Ok)
        return std::nullopt;
    return sink.result;
}

std::optional<QString> plainTextOfData(const QByteArray &data, bool isRTFD)
{
    if (!isRTFD)
        return plainTextOfRtf(data);
    const std::optional<FileWrapper> wrapper = readSerializedFileWrapper(data);
    if (!wrapper || !wrapper->isDirectory)
        return std::nullopt;
    const FileWrapper *text = wrapper->child(QStringLiteral("TXT.rtf"));
    if (!text || text->isDirectory)
        return std::nullopt;
    return plainTextOfRtf(text->contents);
}

} // namespace platform::text
