#include "platform/text/PlainText.h"

#include "platform/memory/Wipe.h"
#include "platform/text/FileWrapper.h"
#include "platform/text/RtfStructure.h"

#include <algorithm>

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
    explicit PlainTextSink(QString &result) : m_result(result) {}

  protected:
    void bodyParagraph(rtf::Paragraph &&paragraph) override
    {
        append(paragraph);
        m_result.append(QLatin1Char('\n'));
    }
    void bodyTable(rtf::Table &&table) override { appendTable(table); }
    void lastParagraph(rtf::Paragraph &&paragraph) override { append(paragraph); }

  private:
    void append(const rtf::Paragraph &paragraph)
    {
        for (const rtf::Item &item : paragraph.items) {
            if (item.kind == rtf::Item::Kind::Text)
                m_result.append(item.text);
            else
                m_result.append(QChar(QChar::ObjectReplacementCharacter));
        }
    }
    void appendTable(const rtf::Table &table)
    {
        for (const rtf::TableLayout &grid : rtf::layOut(table)) {
            m_result.append(QLatin1Char('\n')); // the paragraph that holds the table's place
            for (const rtf::PlacedCell &cell : grid.cells) {
                bool endsWithTable = true;
                for (const rtf::Cell *content : cell.contents) {
                    for (const rtf::Block &block : content->blocks) {
                        if (block.table) {
                            appendTable(*block.table);
                        } else {
                            append(block.paragraph);
                            m_result.append(QLatin1Char('\n'));
                        }
                        endsWithTable = bool(block.table);
                    }
                }
                if (endsWithTable)
                    m_result.append(QLatin1Char('\n'));
            }
        }
    }

    QString &m_result;
};

// The same characters for text without tables, appended as the parser hands them over: no runs,
// attributes or paragraphs are made. A table's text follows its grid (merged cells joined, short
// rows filled with empty cells), which only the structure knows: at the first paragraph in a table
// the road gives up, and the text is read again through the structure.
class PlainTextRoad final : public rtf::Sink
{
  public:
    explicit PlainTextRoad(QString &result) : m_result(result), m_paragraphStart(result.size()) {}
    bool metTable() const { return m_metTable; }

    void text(const QString &run, const rtf::CharProps &) override
    {
        if (!m_metTable)
            m_result.append(run);
    }
    void attachment(const QString &, int, int, const rtf::CharProps &) override { object(); }
    void picture(const rtf::Picture &, const rtf::CharProps &) override { object(); }
    void listMarker(const QString &text, const rtf::CharProps &) override
    {
        if (!m_metTable)
            m_markers.append(text);
    }
    void paragraphEnd(const rtf::ParaProps &props) override
    {
        if (!endParagraph(props))
            return;
        m_result.append(QLatin1Char('\n'));
        m_paragraphStart = m_result.size();
    }
    void cellEnd(const rtf::ParaProps &) override { m_metTable = true; }
    // Outside tables there is no row to end.
    void rowEnd(int, const rtf::RowDef &) override {}
    void finish(const rtf::ParaProps &props) override { endParagraph(props); }

  private:
    void object()
    {
        if (!m_metTable)
            m_result.append(QChar(QChar::ObjectReplacementCharacter));
    }
    bool endParagraph(const rtf::ParaProps &props)
    {
        if (m_metTable)
            return false;
        if (props.tableLevel() > 0) {
            m_metTable = true;
            return false;
        }
        // A paragraph of a known list shows its marker from the list; any other keeps the marker's
        // text at its start, wherever in the paragraph it was read.
        if (!m_markers.isEmpty()) {
            if (!(tables && tables->listLevel(props.list, props.listLevel)))
                m_result.insert(m_paragraphStart, m_markers);
            m_markers.truncate(0);
        }
        return true;
    }

    QString &m_result;
    qsizetype m_paragraphStart;
    QString m_markers;
    bool m_metTable = false;
};

bool appendPlainTextOfRtf(const QByteArray &rtf, QString &text)
{
    const qsizetype start = text.size();
    // Text is rarely longer than its RTF.
    text.reserve(start + rtf.size());
    PlainTextRoad road(text);
    if (rtf::parse(rtf, road) != rtf::ParseStatus::Ok) {
        platform::memory::wipe(text.data() + start, std::size_t(text.size() - start) * sizeof(QChar));
        text.truncate(start);
        return false;
    }
    if (!road.metTable())
        return true;
    // What the road made stands for a note: overwritten before the structure makes it again.
    platform::memory::wipe(text.data() + start, std::size_t(text.size() - start) * sizeof(QChar));
    text.truncate(start);
    PlainTextSink sink(text);
    rtf::parse(rtf, sink);
    return true;
}

} // namespace

std::optional<QString> plainTextOfRtf(const QByteArray &rtf)
{
    QString text;
    if (!appendPlainTextOfRtf(rtf, text))
        return std::nullopt;
    return text;
}

std::optional<QString> plainTextOfData(const QByteArray &data, bool isRTFD)
{
    QString text;
    if (!appendPlainTextOfData(data, isRTFD, text))
        return std::nullopt;
    return text;
}

bool appendPlainTextOfData(const QByteArray &data, bool isRTFD, QString &text)
{
    if (!isRTFD)
        return appendPlainTextOfRtf(data, text);
    const std::optional<FileWrapper> wrapper = readSerializedFileWrapper(data);
    if (!wrapper || !wrapper->isDirectory)
        return false;
    const FileWrapper *rtf = wrapper->child(QStringLiteral("TXT.rtf"));
    if (!rtf || rtf->isDirectory)
        return false;
    return appendPlainTextOfRtf(rtf->contents, text);
}

} // namespace platform::text
