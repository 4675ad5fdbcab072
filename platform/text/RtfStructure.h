// The block structure of RTF text: paragraphs, tables of rows of cells (which hold paragraphs and
// tables), and the list markers that belong to paragraphs. StructureSink gathers what the parser
// hands over into that structure, so that every reader of RTF (the document and the plain text)
// lays out the same tables from the same events.
#pragma once

#include "platform/text/RtfParser.h"

#include <memory>
#include <vector>

namespace platform::text::rtf
{

struct Item {
    enum class Kind { Text, Attachment, Picture };
    Kind kind = Kind::Text;
    QString text; // the run, or the attachment's member name
    CharProps props;
    int widthTwips = 0, heightTwips = 0; // an attachment's stored size
    Picture picture;
};

struct Table;

struct Paragraph {
    std::vector<Item> items;
    ParaProps props;
};

// A paragraph, or a table when table is set.
struct Block {
    Paragraph paragraph;
    std::unique_ptr<Table> table;
};

struct Cell {
    std::vector<Block> blocks;
};

struct Row {
    std::vector<Cell> cells;
    RowDef def;
};

struct Table {
    std::vector<Row> rows;
};

// A cell in the grid of a laid-out table; contents holds the cell and the cells merged into it.
struct PlacedCell {
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
    CellDef def;
    std::vector<const Cell *> contents;
};

// A table as a grid: column widths from the cells' boundaries, merged cells as spans. Cells are
// in row-major order of their first grid position.
struct TableLayout {
    int rows = 0;
    int columns = 0;
    int left = 0;                  // twips
    std::vector<int> columnWidths; // twips
    std::vector<PlacedCell> cells;
};

// The grids of a table: more than one when it is longer than one table may be.
std::vector<TableLayout> layOut(const Table &table);

class StructureSink : public Sink
{
  public:
    void text(const QString &run, const CharProps &props) override;
    void attachment(const QString &name, int widthTwips, int heightTwips, const CharProps &props) override;
    void picture(const Picture &picture, const CharProps &props) override;
    void listMarker(const QString &text, const CharProps &props) override;
    void paragraphEnd(const ParaProps &props) override;
    void cellEnd(const ParaProps &props) override;
    void rowEnd(int level, const RowDef &row) override;
    void finish(const ParaProps &props) override;

  protected:
    // A paragraph of the body outside tables, ended.
    virtual void bodyParagraph(Paragraph &&paragraph) = 0;
    // A table of the body, complete.
    virtual void bodyTable(Table &&table) = 0;
    // The last paragraph of the body, not ended.
    virtual void lastParagraph(Paragraph &&paragraph) = 0;

  private:
    struct Open {
        Table table;
        Row row;
        Cell cell;
    };
    Paragraph take(const ParaProps &props);
    void place(Paragraph &&paragraph, int level);
    void endCell(Open &open);
    void closeInnermost();
    static int levelOf(const ParaProps &props);

    Paragraph m_pending;
    std::vector<Item> m_markers;
    std::vector<Open> m_open;
    int m_tablesOpened = 0;
};

} // namespace platform::text::rtf
