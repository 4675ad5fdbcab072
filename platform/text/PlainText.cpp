#include "platform/text/PlainText.h"

#include "platform/text/FileWrapper.h"
#include "platform/text/RtfStructure.h"

namespace platform::text
{

namespace
{

// The characters as the document holds them: each paragraph ends with "\n" but the last; a table
// starts with "\n" (the empty paragraph that holds its place); a cell ends with "\n" (after its
// last paragraph, or on its own when it is empty or ends with a table).
class PlainTextSink final : public rtf::StructureSink
{
  public:
    QString result;

  protected:
    void bodyParagraph(rtf::Paragraph &&paragraph) override
    {
        append(paragraph);
        result.append(QLatin1Char('\n'));
    }
    void bodyTable(rtf::Table &&table) override { appendTable(table); }
    void lastParagraph(rtf::Paragraph &&paragraph) override { append(paragraph); }

  private:
    void append(const rtf::Paragraph &paragraph)
    {
        for (const rtf::Item &item : paragraph.items) {
            if (item.kind == rtf::Item::Kind::Text)
                result.append(item.text);
            else
                result.append(QChar(QChar::ObjectReplacementCharacter));
        }
    }
    void appendTable(const rtf::Table &table)
    {
        for (const rtf::TableLayout &grid : rtf::layOut(table)) {
            result.append(QLatin1Char('\n')); // the paragraph that holds the table's place
            for (const rtf::PlacedCell &cell : grid.cells) {
                bool endsWithTable = true;
                for (const rtf::Cell *content : cell.contents) {
                    for (const rtf::Block &block : content->blocks) {
                        if (block.table) {
                            appendTable(*block.table);
                        } else {
                            append(block.paragraph);
                            result.append(QLatin1Char('\n'));
                        }
                        endsWithTable = bool(block.table);
                    }
                }
                if (endsWithTable)
                    result.append(QLatin1Char('\n'));
            }
        }
    }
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
