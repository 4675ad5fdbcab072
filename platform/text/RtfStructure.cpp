/*
 * Collects runs, attachments and pictures into a pending paragraph and, at each paragraph or cell
 * end, files it by table nesting level in a stack of open tables, one entry per level. A table
 * that closes becomes a block in the cell around it, or goes to bodyTable when it is the
 * outermost; paragraphs at level 0 go to bodyParagraph, and the final one to lastParagraph.
 * Separately, layOut turns a collected table into grids of placed cells with spans, working out
 * columns from the right edges of the cells.
 */
#include "platform/text/RtfStructure.h"

#include <algorithm>

namespace platform::text::rtf
{

namespace
{

constexpr int kDefaultCellWidth = 1440;

// One cell of a row after horizontal merges are resolved. The pointers lead into the Table being
// laid out, so it must stay alive and unchanged while they are used.
struct RowCell {
    int right = 0;
    CellDef def;
    std::vector<const Cell *> contents;
};

// A merged-away cell holds its place with one empty paragraph; only other content is kept.
bool holdsOnlyItsPlace(const Cell &cell)
{
    return cell.blocks.empty() || (cell.blocks.size() == 1 && !cell.blocks.front().table &&
                                   cell.blocks.front().paragraph.items.empty());
}

std::vector<RowCell> cellsOf(const Row &row)
{
    std::vector<RowCell> cells;
    int previous = row.def.left;
    for (size_t i = 0; i < row.cells.size(); ++i) {
        const CellDef def = i < row.def.cells.size() ? row.def.cells[i] : CellDef();
        // A cell without a definition gets the default width: after an edge at 1000 its own lands
        // at 2440.
        int right = i < row.def.cells.size() ? def.right : previous + kDefaultCellWidth;
        // Edges must rise strictly within a row, or a cell would have no column of its own: an
        // edge of 500 after one at 1000 becomes 1001.
        right = std::max(right, previous + 1);
        previous = right;
        if (def.merged && !def.mergeFirst && !cells.empty()) {
            // The old form of a merge: the cell joins the one before it.
            cells.back().right = right;
            if (!holdsOnlyItsPlace(row.cells[i]))
                cells.back().contents.push_back(&row.cells[i]);
            continue;
        }
        cells.push_back(RowCell{right, def, {&row.cells[i]}});
    }
    return cells;
}

} // namespace

// Works in two passes: first the edges of all rows are gathered, since any row can split the
// columns of another, then each row is placed on that grid. A table without rows gives an empty
// result.
std::vector<TableLayout> layOut(const Table &table)
{
    std::vector<std::vector<RowCell>> rows;
    rows.reserve(table.rows.size());
    std::vector<int> bounds;
    int left = 0;
    size_t widest = 1;
    for (const Row &row : table.rows) {
        rows.push_back(cellsOf(row));
        widest = std::max(widest, rows.back().size());
        if (rows.size() == 1 || row.def.left < left)
            left = row.def.left;
        for (const RowCell &cell : rows.back())
            bounds.push_back(cell.right);
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    // Rows whose cells share no boundaries would make a grid of slivers: one column per cell then.
    const bool uniform = bounds.empty() || bounds.size() > size_t(kMaxTableColumns);
    const int columns = uniform ? int(widest) : int(bounds.size());

    TableLayout current;
    std::vector<TableLayout> out;
    auto startChunk = [&] {
        current = TableLayout();
        current.columns = columns;
        current.left = left;
        if (uniform) {
            current.columnWidths.assign(size_t(columns), kDefaultCellWidth);
        } else {
            int previous = std::min(left, bounds.front() - 1);
            for (int b : bounds) {
                current.columnWidths.push_back(b - previous);
                previous = b;
            }
        }
    };
    startChunk();
    // Rows per grid, so that the cell count stays within the bound: 3 columns allow 3333 rows, or
    // 9999 cells.
    const int rowsPerChunk = std::max(1, kMaxTableCells / std::max(1, columns));
    std::vector<int> above(size_t(columns), -1); // the cell whose span ends at the row above
    for (const std::vector<RowCell> &row : rows) {
        if (current.rows == rowsPerChunk) {
            out.push_back(std::move(current));
            startChunk();
            // The entries are indexes into the cells of the finished grid and mean nothing in the
            // new one. A vertical merge that crosses the break therefore starts again as a cell of
            // its own.
            std::fill(above.begin(), above.end(), -1);
        }
        const int r = current.rows++;
        std::vector<int> next(size_t(columns), -1);
        int column = 0;
        for (size_t i = 0; i < row.size() && column < columns; ++i) {
            const RowCell &cell = row[i];
            int last = column;
            if (!uniform) {
                // The cell reaches to the column that ends at its own edge. With bounds 1000, 2000
                // and 3000, a row's only cell ending at 3000 gets last = 2 and a span of 3.
                last = int(std::lower_bound(bounds.begin(), bounds.end(), cell.right) - bounds.begin());
                last = std::clamp(last, column, columns - 1);
            }
            const int span = last - column + 1;
            const int up = above[size_t(column)];
            // A continued cell joins the one above only if both start at the same column and cover
            // the same number of columns. Otherwise it is placed as an ordinary cell, so its
            // content is kept and the grid stays rectangular.
            if (cell.def.verticalMerged && !cell.def.verticalMergeFirst && up >= 0 &&
                current.cells[size_t(up)].column == column && current.cells[size_t(up)].columnSpan == span) {
                PlacedCell &origin = current.cells[size_t(up)];
                ++origin.rowSpan;
                for (const Cell *content : cell.contents)
                    if (!holdsOnlyItsPlace(*content))
                        origin.contents.push_back(content);
                for (int c = column; c <= last; ++c)
                    next[size_t(c)] = up;
            } else {
                current.cells.push_back(PlacedCell{r, column, 1, span, cell.def, cell.contents});
                for (int c = column; c <= last; ++c)
                    next[size_t(c)] = int(current.cells.size()) - 1;
            }
            column = last + 1;
        }
        // A row with fewer cells than the grid has columns ends in empty cells.
        for (int c = column; c < columns; ++c) {
            if (next[size_t(c)] >= 0)
                continue;
            current.cells.push_back(PlacedCell{r, c, 1, 1, CellDef(), {}});
            next[size_t(c)] = int(current.cells.size()) - 1;
        }
        above = std::move(next);
    }
    if (current.rows > 0)
        out.push_back(std::move(current));
    return out;
}

int StructureSink::levelOf(const ParaProps &props)
{
    return std::clamp(props.tableLevel(), 0, kMaxTableDepth);
}

void StructureSink::text(const QString &run, const CharProps &props)
{
    Item item;
    item.text = run;
    item.props = props;
    m_pending.items.push_back(std::move(item));
}

void StructureSink::attachment(const QString &name, int widthTwips, int heightTwips, const CharProps &props)
{
    Item item;
    item.kind = Item::Kind::Attachment;
    item.text = name;
    item.props = props;
    item.widthTwips = widthTwips;
    item.heightTwips = heightTwips;
    m_pending.items.push_back(std::move(item));
}

void StructureSink::picture(const Picture &picture, const CharProps &props)
{
    Item item;
    item.kind = Item::Kind::Picture;
    item.props = props;
    item.picture = picture;
    m_pending.items.push_back(std::move(item));
}

void StructureSink::listMarker(const QString &text, const CharProps &props)
{
    Item item;
    item.text = text;
    item.props = props;
    m_markers.push_back(std::move(item));
}

// Hands over the pending paragraph and its markers and leaves both empty, so it may be called only
// once per paragraph.
Paragraph StructureSink::take(const ParaProps &props)
{
    Paragraph paragraph = std::move(m_pending);
    m_pending = Paragraph();
    paragraph.props = props;
    // A paragraph of a known list shows its marker from the list; any other keeps the text. One
    // without a marker of its own shows none: it is not an item.
    if (m_markers.empty())
        paragraph.props.list = 0;
    else if (!(tables && tables->listLevel(props.list, props.listLevel)))
        paragraph.items.insert(paragraph.items.begin(), std::make_move_iterator(m_markers.begin()),
                               std::make_move_iterator(m_markers.end()));
    m_markers.clear();
    return paragraph;
}

void StructureSink::endCell(Open &open)
{
    if (int(open.row.cells.size()) < kMaxCellsPerRow) {
        open.row.cells.push_back(std::move(open.cell));
    } else {
        // Cells past the bound keep their text in the row's last cell.
        std::vector<Block> &last = open.row.cells.back().blocks;
        last.insert(last.end(), std::make_move_iterator(open.cell.blocks.begin()),
                    std::make_move_iterator(open.cell.blocks.end()));
    }
    open.cell = Cell();
}

// Needs at least one open table. An unfinished cell and row are completed first, so text at the
// end of a broken table is kept.
void StructureSink::closeInnermost()
{
    Open &open = m_open.back();
    if (!open.cell.blocks.empty())
        endCell(open);
    if (!open.row.cells.empty()) {
        // A row that never ended keeps the definition in force, that of the row before it.
        if (!open.table.rows.empty())
            open.row.def = open.table.rows.back().def;
        open.table.rows.push_back(std::move(open.row));
    }
    // Moved out before the pop, which destroys the entry that open refers to.
    Table table = std::move(open.table);
    m_open.pop_back();
    if (table.rows.empty())
        return;
    if (m_open.empty()) {
        bodyTable(std::move(table));
        return;
    }
    Block block;
    block.table = std::make_unique<Table>(std::move(table));
    m_open.back().cell.blocks.push_back(std::move(block));
}

void StructureSink::place(Paragraph &&paragraph, int level)
{
    // Deeper tables close first, so a nested table lands in the outer cell ahead of the paragraph
    // that follows it.
    while (int(m_open.size()) > level)
        closeInnermost();
    while (int(m_open.size()) < level) {
        // Past the bound on tables, a paragraph goes to the innermost table still open (or to the
        // body) so that its text is kept.
        if (m_tablesOpened >= kMaxTables)
            break;
        m_open.emplace_back();
        // Closing a table does not lower this count: the bound is on all tables opened, not on
        // those open at once.
        ++m_tablesOpened;
    }
    level = int(m_open.size());
    if (level == 0) {
        bodyParagraph(std::move(paragraph));
        return;
    }
    Block block;
    block.paragraph = std::move(paragraph);
    m_open.back().cell.blocks.push_back(std::move(block));
}

void StructureSink::paragraphEnd(const ParaProps &props)
{
    place(take(props), levelOf(props));
}

void StructureSink::cellEnd(const ParaProps &props)
{
    // A cell end outside any table counts as level 1 and opens a table.
    const int level = std::max(1, levelOf(props));
    place(take(props), level);
    // The stack can be empty here only when the bound on tables kept place from opening one.
    if (!m_open.empty())
        endCell(m_open.back());
}

void StructureSink::rowEnd(int level, const RowDef &row)
{
    level = std::clamp(level, 1, kMaxTableDepth);
    if (int(m_open.size()) < level)
        return; // no table is open at that level
    while (int(m_open.size()) > level)
        closeInnermost();
    Open &open = m_open.back();
    // Content after the last cell end becomes a cell of its own.
    if (!open.cell.blocks.empty())
        endCell(open);
    if (open.row.cells.empty())
        return;
    open.row.def = row;
    open.table.rows.push_back(std::move(open.row));
    open.row = Row();
}

void StructureSink::finish(const ParaProps &props)
{
    const int level = levelOf(props);
    if (level > 0 || !m_open.empty()) {
        // Data that ends inside a table: what was read stays in its cell.
        if (level > 0)
            place(take(props), level);
        while (!m_open.empty())
            closeInnermost();
        // Taken after the tables have closed, so they reach the body before it. If the last
        // paragraph went into a cell, an empty one ends the body instead.
        lastParagraph(level > 0 ? Paragraph() : take(props));
        return;
    }
    lastParagraph(take(props));
}

} // namespace platform::text::rtf
