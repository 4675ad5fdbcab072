// The RTF reader's core: a tokenizer with a property stack that hands runs of text, paragraph
// ends, attachments and pictures to a sink. Used for documents and for plain text alike.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>

#include <algorithm>
#include <map>
#include <vector>

namespace platform::text::rtf
{

enum class Underline { None, Single, Double, Thick, Word, Dotted, Dash, Wave };
enum class Vertical { Normal, Super, Sub };

struct CharProps {
    int font = -1; // key in the font table; -1 means the document's default font
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool doubleStrike = false;
    bool smallCaps = false;
    bool allCaps = false;
    Underline underline = Underline::None;
    int foreground = 0; // colour table index; 0 is the automatic colour
    int background = 0;
    int underlineColor = 0;
    Vertical vertical = Vertical::Normal;
    int baselineShift = 0; // half-points, up positive
    int expandTwips = 0;
    int strikeColor = 0;
    bool outline = false;
    int strokeWidth = 0; // percent of the font size; negative strokes and fills
    int strokeColor = 0;
    QString href;
    // The destination the text was read from when the body does not show it ("footnote",
    // "*annotation", "header", ...); empty for the body.
    QString destination;

    bool operator==(const CharProps &) const = default;
};

enum class TabKind { Left, Center, Right, Decimal };
struct TabStop {
    int twips = 0;
    TabKind kind = TabKind::Left;
    bool operator==(const TabStop &) const = default;
};

enum class Alignment { Natural, Left, Center, Right, Justified };

struct ParaProps {
    Alignment alignment = Alignment::Natural;
    int leftIndent = 0; // twips
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    int lineSpacing = 0; // \sl value
    bool lineMultiple = false;
    bool rightToLeft = false;
    QList<TabStop> tabs; // shared, not copied, by each group and paragraph that keeps them
    TabKind nextTabKind = TabKind::Left;
    bool inTable = false; // \intbl
    int itap = -1;        // \itapN: the table nesting level; -1 unset
    int list = 0;         // \lsN, 0 for none
    int listLevel = 0;    // \ilvlN

    // The table nesting level of the paragraph, 0 outside tables.
    int tableLevel() const;

    bool operator==(const ParaProps &) const = default;
};

enum class BorderStyle { None, Single, Double, Dotted, Dashed, Thick };
struct Border {
    BorderStyle style = BorderStyle::None;
    int widthTwips = 0;
    int color = 0;
    bool operator==(const Border &) const = default;
};
enum class CellAlignment { Top, Center, Bottom };

// A cell of a row definition: what \trowd ... \cellxN says about it.
struct CellDef {
    int right = 0; // \cellx, twips from the left margin
    bool mergeFirst = false, merged = false, verticalMergeFirst = false, verticalMerged = false;
    int background = 0;                // colour index
    int padding[4] = {-1, -1, -1, -1}; // top, left, bottom, right; twips, -1 unset
    Border borders[4];                 // top, left, bottom, right
    CellAlignment alignment = CellAlignment::Top;
    bool operator==(const CellDef &) const = default;
};

struct RowDef {
    int left = 0; // \trleft
    int gap = 0;  // \trgaph
    std::vector<CellDef> cells;
};

constexpr int kMaxTableDepth = 16;
constexpr int kMaxCellsPerRow = 128;
constexpr int kMaxTableColumns = 64;
constexpr int kMaxTableCells = 10000; // per table; longer tables continue in a new one
constexpr int kMaxTables = 2000;      // per document, nested ones included
constexpr int kMaxListLevels = 9;

// A level of a list definition (\listlevel).
struct ListLevel {
    int numberFormat = 23; // \levelnfc: 0 decimal, 1/2 upper/lower roman, 3/4 upper/lower letter, 23 bullet
    int startAt = 1;
    QString marker; // the platform's \levelmarker, e.g. "{disc}" or "{decimal}."
    QString text;   // \leveltext without its length and terminator; characters < 10 are level numbers
    int leftIndent = 0, firstIndent = 0;
};

struct ListDef {
    int id = 0;
    std::vector<ListLevel> levels;
};

struct Font {
    QString name;
    int charset = -1;
    int codePage = 0; // resolved when the table is read
};

struct Tables {
    std::map<int, Font> fonts;
    std::vector<QColor> colors; // index 0 is the automatic colour (invalid QColor)
    int defaultFont = -1;
    int ansiCodePage = 1252;
    std::vector<ListDef> lists;
    std::map<int, int> listOverrides; // \ls number -> \listid

    const Font *font(int key) const;
    QColor color(int index) const;
    // The definition of a list paragraph's level, or null when the paragraph names no known list.
    const ListLevel *listLevel(int ls, int level) const;
};

enum class PictureKind { Png, Jpeg, Other };

// A \pict as read: its bytes and the words that describe them, so that one the view cannot show
// is written back as it was.
struct Picture {
    QByteArray bytes;
    PictureKind kind = PictureKind::Other;
    QByteArray kindWord; // "wmetafile8", "macpict", "emfblip", "dibitmap0", ... (empty for PNG/JPEG)
    int picW = 0, picH = 0, goalW = 0, goalH = 0, scaleX = 100, scaleY = 100;
    int widthTwips = 0, heightTwips = 0; // the shown size
};

class Sink
{
  public:
    virtual ~Sink() = default;
    virtual void text(const QString &run, const CharProps &props) = 0;
    virtual void paragraphEnd(const ParaProps &props) = 0;
    // An attachment of an RTFD document, referenced by its member name as written (it may have
    // spaces of its own at either end); sizes in twips (0 = unset).
    virtual void attachment(const QString &name, int widthTwips, int heightTwips, const CharProps &props) = 0;
    virtual void picture(const Picture &picture, const CharProps &props) = 0;
    // A list item's marker as the writer spelled it ({\listtext}); it belongs to the paragraph it
    // is read in, wherever in it it stands.
    virtual void listMarker(const QString &text, const CharProps &props) = 0;
    // \cell: the paragraph ends and so does the cell at props.tableLevel().
    virtual void cellEnd(const ParaProps &props) = 0;
    // \row or \nestrow: the row at this nesting level ends, as defined.
    virtual void rowEnd(int level, const RowDef &row) = 0;
    // The text ended; props are those of the last, unterminated paragraph.
    virtual void finish(const ParaProps &props) = 0;

    const Tables *tables = nullptr; // set by the parser before the first call
};

enum class ParseStatus { Ok, NotRtf, TooDeep };

// Parses RTF data; the sink sees everything up to the end of the outermost group (or of the data
// when it is truncated). Fails only for data that is not RTF or nests beyond reason.
ParseStatus parse(const QByteArray &data, Sink &sink);

constexpr int kMaxGroupDepth = 400;

// The largest size in twips that a picture or an attachment stores (\picwgoal, \width and their
// heights): what is read is bounded by it and what is written too, so that a size read, written
// and read again stays the same.
constexpr int kMaxStoredTwips = 10000000;
inline int boundedStoredTwips(qint64 twips)
{
    return int(std::clamp<qint64>(twips, 0, kMaxStoredTwips));
}

// The size a picture of a stored size (points) shows at: stored sizes come from outside data, so
// at most a large page's worth.
inline QSizeF shownPictureSize(QSizeF stored)
{
    constexpr double kMaxShownPoints = 5000;
    if (stored.width() > kMaxShownPoints || stored.height() > kMaxShownPoints)
        return stored.scaled(kMaxShownPoints, kMaxShownPoints, Qt::KeepAspectRatio);
    return stored;
}

} // namespace platform::text::rtf
