// The RTF reader's core: a tokenizer with a property stack that hands runs of text, paragraph
// ends, attachments and pictures to a sink. Used for documents and for plain text alike.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QSizeF>
#include <QString>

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
    std::vector<TabStop> tabs;
    TabKind nextTabKind = TabKind::Left;

    bool operator==(const ParaProps &) const = default;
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

    const Font *font(int key) const;
    QColor color(int index) const;
};

enum class PictureKind { Png, Jpeg, Other };

class Sink
{
  public:
    virtual ~Sink() = default;
    virtual void text(const QString &run, const CharProps &props) = 0;
    virtual void paragraphEnd(const ParaProps &props) = 0;
    // An attachment of an RTFD document, referenced by its member name as written (it may have
    // spaces of its own at either end); sizes in twips (0 = unset).
    virtual void attachment(const QString &name, int widthTwips, int heightTwips, const CharProps &props) = 0;
    virtual void picture(const QByteArray &bytes, PictureKind kind, int widthTwips, int heightTwips,
                         const CharProps &props) = 0;
    // The text ended; props are those of the last, unterminated paragraph.
    virtual void finish(const ParaProps &props) = 0;

    const Tables *tables = nullptr; // set by the parser before the first call
};

enum class ParseStatus { Ok, NotRtf, TooDeep };

// Parses RTF data; the sink sees everything up to the end of the outermost group (or of the data
// when it is truncated). Fails only for data that is not RTF or nests beyond reason.
ParseStatus parse(const QByteArray &data, Sink &sink);

constexpr int kMaxGroupDepth = 400;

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
