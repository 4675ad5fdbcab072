// RTF parser on arbitrary bytes, without a document: every event the parser hands over keeps the
// bounds its readers rely on, the work is in proportion to the input, and the paragraphs and
// tables gathered from the events (as the document's reader gathers them) are well formed and
// neither lose nor invent a character. The document built from RTF is fuzzed by
// fuzz_rtf_document, which is far slower per input.
#include "platform/text/RtfStructure.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace
{

namespace rtf = platform::text::rtf;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool isNoteDestination(const QString &destination)
{
    static const QStringList names = {QStringLiteral("footnote"), QStringLiteral("annotation"),
                                      QStringLiteral("header"),   QStringLiteral("headerl"),
                                      QStringLiteral("headerr"),  QStringLiteral("headerf"),
                                      QStringLiteral("footer"),   QStringLiteral("footerl"),
                                      QStringLiteral("footerr"),  QStringLiteral("footerf")};
    if (destination.isEmpty())
        return true;
    return names.contains(destination.startsWith(QLatin1Char('*')) ? destination.mid(1) : destination);
}

// Characters that the document turns into paragraph breaks or frames: text that holds them would
// read differently as plain text and as a document.
bool breaksStructure(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
           c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1;
}

bool holdsNoBreak(const QString &s)
{
    return std::none_of(s.begin(), s.end(), breaksStructure);
}

void checkChar(const rtf::CharProps &c)
{
    check(c.halfPoints >= 1 && c.halfPoints <= 3276);
    check(c.baselineShift >= -1000 && c.baselineShift <= 1000);
    check(c.expandTwips >= -500000 && c.expandTwips <= 500000);
    check(c.strokeWidth >= -1000 && c.strokeWidth <= 1000);
    check(c.href.size() <= 65536);
    check(isNoteDestination(c.destination));
}

void checkPara(const rtf::ParaProps &p)
{
    check(p.tableLevel() >= 0 && p.tableLevel() <= rtf::kMaxTableDepth);
    check(p.tabs.size() <= 256);
    check(p.list >= 0 && p.listLevel >= 0 && p.listLevel < rtf::kMaxListLevels);
    check(p.spaceBefore >= 0 && p.spaceAfter >= 0);
}

// Checks each event as the parser hands it over, then gathers it into paragraphs and tables as
// the document's reader does, and checks what that gathering yields.
class CheckingSink final : public rtf::StructureSink
{
  public:
    qsizetype events = 0;
    qsizetype characters = 0; // of text runs, list markers and attachment names
    qsizetype textCharacters = 0;
    qsizetype objects = 0;
    qsizetype markerCharacters = 0;
    qsizetype pictureBytes = 0;
    qsizetype shown = 0; // characters and objects of the gathered paragraphs
    int tablesShown = 0;
    bool finished = false;

    void text(const QString &run, const rtf::CharProps &props) override
    {
        // A run continues while the properties stay: two in a row differ.
        check(!lastWasText_ || !(props == lastProps_));
        event();
        check(!run.isEmpty() && holdsNoBreak(run));
        checkChar(props);
        characters += run.size();
        textCharacters += run.size();
        lastWasText_ = true;
        lastProps_ = props;
        StructureSink::text(run, props);
    }
    void paragraphEnd(const rtf::ParaProps &props) override
    {
        event();
        checkPara(props);
        StructureSink::paragraphEnd(props);
    }
    void attachment(const QString &name, int widthTwips, int heightTwips,
                    const rtf::CharProps &props) override
    {
        event();
        check(name.size() <= 4096);
        check(widthTwips >= 0 && widthTwips <= 10000000 && heightTwips >= 0 && heightTwips <= 10000000);
        checkChar(props);
        characters += name.size();
        ++objects;
        StructureSink::attachment(name, widthTwips, heightTwips, props);
    }
    void picture(const rtf::Picture &picture, const rtf::CharProps &props) override
    {
        event();
        check(picture.widthTwips >= 0 && picture.heightTwips >= 0);
        check(picture.kind == rtf::PictureKind::Other || picture.kindWord.isEmpty());
        const QSizeF shownSize =
            rtf::shownPictureSize(QSizeF(picture.widthTwips, picture.heightTwips) / 20.0);
        check(shownSize.width() <= 5000 && shownSize.height() <= 5000);
        checkChar(props);
        pictureBytes += picture.bytes.size();
        ++objects;
        StructureSink::picture(picture, props);
    }
    void listMarker(const QString &text, const rtf::CharProps &props) override
    {
        event();
        check(text.size() <= 64 && holdsNoBreak(text));
        checkChar(props);
        characters += text.size();
        markerCharacters += text.size();
        StructureSink::listMarker(text, props);
    }
    void cellEnd(const rtf::ParaProps &props) override
    {
        event();
        checkPara(props);
        StructureSink::cellEnd(props);
    }
    void rowEnd(int level, const rtf::RowDef &row) override
    {
        event();
        check(level >= 1 && level <= rtf::kMaxTableDepth);
        check(row.cells.size() <= size_t(rtf::kMaxCellsPerRow));
        StructureSink::rowEnd(level, row);
    }
    void finish(const rtf::ParaProps &props) override
    {
        event();
        checkPara(props);
        finished = true;
        checkTables();
        StructureSink::finish(props);
    }

  protected:
    void bodyParagraph(rtf::Paragraph &&paragraph) override { gather(paragraph); }
    void bodyTable(rtf::Table &&table) override { gather(table, 1); }
    void lastParagraph(rtf::Paragraph &&paragraph) override { gather(paragraph); }

  private:
    void event()
    {
        check(tables && !finished);
        ++events;
        lastWasText_ = false;
    }
    void checkTables() const
    {
        check(tables->lists.size() <= 1000 && tables->listOverrides.size() <= 1000);
        for (const rtf::ListDef &list : tables->lists) {
            check(list.levels.size() <= size_t(rtf::kMaxListLevels));
            for (const rtf::ListLevel &level : list.levels)
                check(level.text.size() <= 64 && level.marker.size() <= 64);
        }
        for (const auto &[key, font] : tables->fonts) {
            check(font.name == font.name.trimmed());
            check(std::none_of(font.name.begin(), font.name.end(),
                               [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }));
        }
    }
    void gather(const rtf::Paragraph &paragraph)
    {
        checkPara(paragraph.props);
        for (const rtf::Item &item : paragraph.items) {
            if (item.kind != rtf::Item::Kind::Text) {
                ++shown;
                continue;
            }
            check(holdsNoBreak(item.text));
            shown += item.text.size();
        }
    }
    // A table as the document builds it: grids of bounded size whose cells, in row-major order,
    // cover every position once, holding paragraphs and tables nested no deeper than the bound.
    void gather(const rtf::Table &table, int depth)
    {
        check(depth <= rtf::kMaxTableDepth && ++tablesShown <= rtf::kMaxTables && !table.rows.empty());
        for (const rtf::TableLayout &grid : rtf::layOut(table)) {
            check(grid.rows >= 1 && grid.columns >= 1 && grid.columns <= rtf::kMaxCellsPerRow);
            check(grid.rows * grid.columns <= rtf::kMaxTableCells);
            check(grid.columnWidths.size() == size_t(grid.columns));
            check(
                std::all_of(grid.columnWidths.begin(), grid.columnWidths.end(), [](int w) { return w > 0; }));
            std::vector<bool> covered(size_t(grid.rows * grid.columns));
            std::pair<int, int> previous{-1, -1};
            for (const rtf::PlacedCell &cell : grid.cells) {
                check(std::pair(cell.row, cell.column) > previous);
                previous = {cell.row, cell.column};
                check(cell.row >= 0 && cell.column >= 0 && cell.rowSpan >= 1 && cell.columnSpan >= 1 &&
                      cell.row + cell.rowSpan <= grid.rows && cell.column + cell.columnSpan <= grid.columns);
                for (int r = cell.row; r < cell.row + cell.rowSpan; ++r)
                    for (int c = cell.column; c < cell.column + cell.columnSpan; ++c) {
                        const size_t at = size_t(r * grid.columns + c);
                        check(!covered[at]);
                        covered[at] = true;
                    }
                for (const rtf::Cell *content : cell.contents)
                    for (const rtf::Block &block : content->blocks) {
                        if (block.table)
                            gather(*block.table, depth + 1);
                        else
                            gather(block.paragraph);
                    }
            }
            check(std::all_of(covered.begin(), covered.end(), [](bool b) { return b; }));
        }
    }

    bool lastWasText_ = false;
    rtf::CharProps lastProps_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    CheckingSink sink;
    const rtf::ParseStatus status = rtf::parse(input, sink);
    if (status == rtf::ParseStatus::NotRtf)
        check(sink.events == 0);
    if (status != rtf::ParseStatus::Ok)
        return 0;
    check(sink.finished);

    // Bounded work: every event and character comes from bytes of the input.
    check(sink.events <= qsizetype(size));
    check(sink.characters <= 2 * qsizetype(size));
    check(sink.pictureBytes <= qsizetype(size));

    // Paragraphs, cells and tables hold every character of the runs and each attachment and
    // picture; list markers the text keeps are the only characters they may add.
    const qsizetype read = sink.textCharacters + sink.objects;
    check(sink.shown >= read && sink.shown <= read + sink.markerCharacters);
    return 0;
}
