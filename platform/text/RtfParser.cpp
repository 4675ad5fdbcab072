/*
 * Turns RTF bytes into calls on a Sink: text runs, paragraph, cell and row ends, pictures,
 * attachments and list markers. Parser::run() splits the data into braces, control words and plain
 * bytes, and a stack of State gives formatting and destination the scope of their group. Bytes
 * wait in m_bytes until they are decoded with the current code page, pass through text(), which
 * routes them by destination, and gather in m_run while the formatting stays the same. Hence
 * pending bytes are flushed before state changes, and the run before the paragraph, cell or
 * picture event that follows it. Fonts, colours and lists collect in Tables, which the sink can
 * consult while the parse runs.
 */
#include "platform/text/RtfParser.h"

#include "platform/cf/HexDigit.h"
#include "platform/memory/Wipe.h"
#include "platform/text/CodePage.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace platform::text::rtf
{

// An explicit itap wins over inTable, even when it is 0: a paragraph with inTable set and itap 0
// is at level 0. A negative itap means that no level was given, and inTable alone then counts as
// level 1.
int ParaProps::tableLevel() const
{
    return itap >= 0 ? itap : inTable ? 1 : 0;
}

// Resolves in two steps: the paragraph's number ls leads through listOverrides to a list id, and
// the id to a ListDef. Null means no list, an unknown number, or no definition with levels. The
// pointer goes into the lists vector, so it lasts only until that vector or its levels change.
const ListLevel *Tables::listLevel(int ls, int level) const
{
    if (ls <= 0)
        return nullptr;
    const auto overridden = listOverrides.find(ls);
    if (overridden == listOverrides.end())
        return nullptr;
    for (const ListDef &list : lists) {
        // A definition without levels is passed over, which also keeps the upper bound of the
        // clamp below from becoming -1. With three levels, a requested level 7 gives the last one,
        // index 2.
        if (list.id != overridden->second || list.levels.empty())
            continue;
        return &list.levels[size_t(std::clamp(level, 0, int(list.levels.size()) - 1))];
    }
    return nullptr;
}

// A negative key asks for the default font. If that one is not in the table either, the result is
// null and the caller needs its own fallback.
const Font *Tables::font(int key) const
{
    auto it = fonts.find(key < 0 ? defaultFont : key);
    return it == fonts.end() ? nullptr : &it->second;
}

// Index 0 gives an invalid QColor whatever the table holds there, as does an index outside the
// table, so callers tell "no colour of its own" by isValid().
QColor Tables::color(int index) const
{
    if (index <= 0 || index >= int(colors.size()))
        return QColor();
    return colors[size_t(index)];
}

namespace
{

// Where the text of a group goes. Nested groups inherit it through the copied State, so a skipped
// group stays skipped at every depth inside it.
enum class Dest {
    Text,
    Skip,
    FontTable,
    ColorTable,
    FieldInstruction,
    Picture,
    AttachmentName,
    ListTable,
    ListOverrideTable,
    LevelText,
    LevelMarker,
    ListText,
};

// Bounds both the stored list definitions and the stored overrides, so that hostile or broken data
// cannot grow the tables without end.
constexpr int kMaxLists = 1000;
constexpr int kMaxListString = 64;

enum class Word {
    // destinations
    FontTable,
    ColorTable,
    SkipDest,
    Pict,
    NeXTGraphic,
    Field,
    FieldInstruction,
    FieldResult,
    ShapePicture,
    NestedTableProps,
    ListTable,
    ListOverrideTable,
    Note,
    FootnoteMark,
    // document
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCodePage,
    DefaultFont,
    UnicodeSkip,
    Unicode,
    Bin,
    // characters
    Plain,
    FontNum,
    FontSize,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    UnderlineDotted,
    UnderlineDash,
    UnderlineDouble,
    UnderlineThick,
    UnderlineWord,
    UnderlineWave,
    UnderlineColor,
    Strike,
    StrikeDouble,
    Foreground,
    Background,
    Super,
    Sub,
    NoSuperSub,
    Up,
    Down,
    Expand,
    ExpandTwips,
    StrikeColor,
    Outline,
    StrokeWidth,
    StrokeColor,
    SmallCaps,
    Caps,
    // paragraphs
    Pard,
    AlignNatural,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    LeftIndent,
    RightIndent,
    FirstIndent,
    SpaceBefore,
    SpaceAfter,
    LineSpacing,
    LineMultiple,
    Tab,
    TabRight,
    TabCenter,
    TabDecimal,
    TabBar,
    RightToLeft,
    LeftToRight,
    // tables
    InTable,
    Itap,
    RowDefaults,
    RowGap,
    RowLeft,
    CellX,
    CellMergeFirst,
    CellMerged,
    CellVerticalMergeFirst,
    CellVerticalMerged,
    CellBackground,
    // The four padding words must stay adjacent and in this order: controlWord() subtracts
    // CellPadTop to get the index into CellDef::padding.
    CellPadTop,
    CellPadLeft,
    CellPadBottom,
    CellPadRight,
    CellAlignTop,
    CellAlignCenter,
    CellAlignBottom,
    // The order top, left, bottom, right is the index into CellDef::borders, got by subtracting
    // CellBorderTop.
    CellBorderTop,
    CellBorderLeft,
    CellBorderBottom,
    CellBorderRight,
    OtherBorder,
    // From here to BorderNone the order must match the styles array in controlWord(), which is
    // indexed by the distance from BorderSingle.
    BorderSingle,
    BorderDouble,
    BorderDotted,
    BorderDashed,
    BorderThick,
    BorderNone,
    BorderWidth,
    BorderColor,
    NestRow,
    // lists
    List,
    ListLevelDef,
    LevelNumberFormat,
    LevelStartAt,
    LevelText,
    LevelMarker,
    ListId,
    ListOverride,
    ListStyle,
    ListLevelNumber,
    ListText,
    // special characters
    Par,
    Line,
    TabChar,
    Cell,
    Row,
    EmDash,
    EnDash,
    EmSpace,
    EnSpace,
    QmSpace,
    Bullet,
    LQuote,
    RQuote,
    LDblQuote,
    RDblQuote,
    Zwj,
    Zwnj,
    LtrMark,
    RtlMark,
    // tables of the header
    Red,
    Green,
    Blue,
    FontCharset,
    FontCodePage,
    // pictures and attachments
    PngBlip,
    JpegBlip,
    OtherBlip,
    PicW,
    PicH,
    PicWGoal,
    PicHGoal,
    PicScaleX,
    PicScaleY,
    Width,
    Height,
};

// The map is built on first use, which C++ makes thread-safe for a local static, and is only read
// afterwards. Its keys view string literals, so they stay valid, and a lookup with a view into the
// data allocates nothing. Matching is case-sensitive, as NeXTGraphic shows.
const std::unordered_map<std::string_view, Word> &words()
{
    static const std::unordered_map<std::string_view, Word> map = {
        {"fonttbl", Word::FontTable},
        {"colortbl", Word::ColorTable},
        {"stylesheet", Word::SkipDest},
        {"info", Word::SkipDest},
        {"rsidtbl", Word::SkipDest},
        {"revtbl", Word::SkipDest},
        {"xmlnstbl", Word::SkipDest},
        {"generator", Word::SkipDest},
        {"themedata", Word::SkipDest},
        {"colorschememapping", Word::SkipDest},
        {"latentstyles", Word::SkipDest},
        {"datastore", Word::SkipDest},
        {"filetbl", Word::SkipDest},
        {"pgdsctbl", Word::SkipDest},
        {"nonshppict", Word::SkipDest},
        {"objdata", Word::SkipDest},
        {"pntxta", Word::SkipDest},
        {"pntxtb", Word::SkipDest},
        {"comment", Word::SkipDest},
        {"private", Word::SkipDest},
        {"atnid", Word::SkipDest},
        {"atnauthor", Word::SkipDest},
        {"userprops", Word::SkipDest},
        {"docvar", Word::SkipDest},
        {"pict", Word::Pict},
        {"nonesttables", Word::SkipDest},
        {"levelnumbers", Word::SkipDest},
        {"listname", Word::SkipDest},
        {"nesttableprops", Word::NestedTableProps},
        {"listtable", Word::ListTable},
        {"listoverridetable", Word::ListOverrideTable},
        {"footnote", Word::Note},
        {"annotation", Word::Note},
        {"header", Word::Note},
        {"headerl", Word::Note},
        {"headerr", Word::Note},
        {"headerf", Word::Note},
        {"footer", Word::Note},
        {"footerl", Word::Note},
        {"footerr", Word::Note},
        {"footerf", Word::Note},
        {"chftn", Word::FootnoteMark},
        {"intbl", Word::InTable},
        {"itap", Word::Itap},
        {"trowd", Word::RowDefaults},
        {"trgaph", Word::RowGap},
        {"trleft", Word::RowLeft},
        {"cellx", Word::CellX},
        {"clmgf", Word::CellMergeFirst},
        {"clmrg", Word::CellMerged},
        {"clvmgf", Word::CellVerticalMergeFirst},
        {"clvmrg", Word::CellVerticalMerged},
        {"clcbpat", Word::CellBackground},
        {"clpadt", Word::CellPadTop},
        {"clpadl", Word::CellPadLeft},
        {"clpadb", Word::CellPadBottom},
        {"clpadr", Word::CellPadRight},
        {"clvertalt", Word::CellAlignTop},
        {"clvertalc", Word::CellAlignCenter},
        {"clvertalb", Word::CellAlignBottom},
        {"clbrdrt", Word::CellBorderTop},
        {"clbrdrl", Word::CellBorderLeft},
        {"clbrdrb", Word::CellBorderBottom},
        {"clbrdrr", Word::CellBorderRight},
        {"trbrdrt", Word::OtherBorder},
        {"trbrdrl", Word::OtherBorder},
        {"trbrdrb", Word::OtherBorder},
        {"trbrdrr", Word::OtherBorder},
        {"trbrdrh", Word::OtherBorder},
        {"trbrdrv", Word::OtherBorder},
        {"brdrt", Word::OtherBorder},
        {"brdrl", Word::OtherBorder},
        {"brdrb", Word::OtherBorder},
        {"brdrr", Word::OtherBorder},
        {"box", Word::OtherBorder},
        {"brdrs", Word::BorderSingle},
        {"brdrdb", Word::BorderDouble},
        {"brdrdot", Word::BorderDotted},
        {"brdrdash", Word::BorderDashed},
        {"brdrth", Word::BorderThick},
        {"brdrnil", Word::BorderNone},
        {"brdrnone", Word::BorderNone},
        {"brdrw", Word::BorderWidth},
        {"brdrcf", Word::BorderColor},
        {"list", Word::List},
        {"listlevel", Word::ListLevelDef},
        {"levelnfc", Word::LevelNumberFormat},
        {"levelnfcn", Word::LevelNumberFormat},
        {"levelstartat", Word::LevelStartAt},
        {"leveltext", Word::LevelText},
        {"levelmarker", Word::LevelMarker},
        {"listid", Word::ListId},
        {"listoverride", Word::ListOverride},
        {"ls", Word::ListStyle},
        {"ilvl", Word::ListLevelNumber},
        {"listtext", Word::ListText},
        {"NeXTGraphic", Word::NeXTGraphic},
        {"field", Word::Field},
        {"fldinst", Word::FieldInstruction},
        {"fldrslt", Word::FieldResult},
        {"shppict", Word::ShapePicture},
        {"ansi", Word::Ansi},
        {"mac", Word::Mac},
        {"pc", Word::Pc},
        {"pca", Word::Pca},
        {"ansicpg", Word::AnsiCodePage},
        {"deff", Word::DefaultFont},
        {"uc", Word::UnicodeSkip},
        {"u", Word::Unicode},
        {"bin", Word::Bin},
        {"plain", Word::Plain},
        {"f", Word::FontNum},
        {"fs", Word::FontSize},
        {"b", Word::Bold},
        {"i", Word::Italic},
        {"ul", Word::Underline},
        {"ulnone", Word::UnderlineNone},
        {"uld", Word::UnderlineDotted},
        {"uldash", Word::UnderlineDash},
        {"uldashd", Word::UnderlineDash},
        {"uldashdd", Word::UnderlineDash},
        {"uldb", Word::UnderlineDouble},
        {"ulth", Word::UnderlineThick},
        {"ulw", Word::UnderlineWord},
        {"ulwave", Word::UnderlineWave},
        {"ulc", Word::UnderlineColor},
        {"strike", Word::Strike},
        {"striked", Word::StrikeDouble},
        {"cf", Word::Foreground},
        {"cb", Word::Background},
        {"highlight", Word::Background},
        {"chcbpat", Word::Background},
        {"super", Word::Super},
        {"sub", Word::Sub},
        {"nosupersub", Word::NoSuperSub},
        {"up", Word::Up},
        {"dn", Word::Down},
        {"expnd", Word::Expand},
        {"expndtw", Word::ExpandTwips},
        {"strikec", Word::StrikeColor},
        {"outl", Word::Outline},
        {"strokewidth", Word::StrokeWidth},
        {"strokec", Word::StrokeColor},
        {"scaps", Word::SmallCaps},
        {"caps", Word::Caps},
        {"pard", Word::Pard},
        {"ql", Word::AlignLeft},
        {"qc", Word::AlignCenter},
        {"qr", Word::AlignRight},
        {"qj", Word::AlignJustify},
        {"qnatural", Word::AlignNatural},
        {"qd", Word::AlignJustify},
        {"li", Word::LeftIndent},
        {"lin", Word::LeftIndent},
        {"ri", Word::RightIndent},
        {"rin", Word::RightIndent},
        {"fi", Word::FirstIndent},
        {"sb", Word::SpaceBefore},
        {"sa", Word::SpaceAfter},
        {"sl", Word::LineSpacing},
        {"slmult", Word::LineMultiple},
        {"tx", Word::Tab},
        {"tqr", Word::TabRight},
        {"tqc", Word::TabCenter},
        {"tqdec", Word::TabDecimal},
        {"tb", Word::TabBar},
        {"rtlpar", Word::RightToLeft},
        {"ltrpar", Word::LeftToRight},
        {"par", Word::Par},
        {"sect", Word::Par},
        {"page", Word::Par},
        {"line", Word::Line},
        {"tab", Word::TabChar},
        {"cell", Word::Cell},
        {"nestcell", Word::Cell},
        {"row", Word::Row},
        {"nestrow", Word::NestRow},
        {"emdash", Word::EmDash},
        {"endash", Word::EnDash},
        {"emspace", Word::EmSpace},
        {"enspace", Word::EnSpace},
        {"qmspace", Word::QmSpace},
        {"bullet", Word::Bullet},
        {"lquote", Word::LQuote},
        {"rquote", Word::RQuote},
        {"ldblquote", Word::LDblQuote},
        {"rdblquote", Word::RDblQuote},
        {"zwj", Word::Zwj},
        {"zwnj", Word::Zwnj},
        {"ltrmark", Word::LtrMark},
        {"rtlmark", Word::RtlMark},
        {"red", Word::Red},
        {"green", Word::Green},
        {"blue", Word::Blue},
        {"fcharset", Word::FontCharset},
        {"cpg", Word::FontCodePage},
        {"pngblip", Word::PngBlip},
        {"jpegblip", Word::JpegBlip},
        {"emfblip", Word::OtherBlip},
        {"wmetafile", Word::OtherBlip},
        {"macpict", Word::OtherBlip},
        {"dibitmap", Word::OtherBlip},
        {"wbitmap", Word::OtherBlip},
        {"pmmetafile", Word::OtherBlip},
        {"picw", Word::PicW},
        {"pich", Word::PicH},
        {"picwgoal", Word::PicWGoal},
        {"pichgoal", Word::PicHGoal},
        {"picscalex", Word::PicScaleX},
        {"picscaley", Word::PicScaleY},
        {"width", Word::Width},
        {"height", Word::Height},
    };
    return map;
}

// What a group can change and its closing brace restores. pushGroup() copies the enclosing State
// and popGroup() drops the copy, so a field added here is inherited by nested groups unless
// pushGroup() resets it.
struct State {
    CharProps chr;
    ParaProps para;
    int uc = 1;
    Dest dest = Dest::Text;
    // True in the group whose own word chose the destination, false in groups that merely inherit
    // it. popGroup() relies on this to run the closing work once, at the right brace.
    bool ownsDest = false;
    // No control word or text has been seen yet in the group. \* leaves it set, so that the word
    // after the star still counts as the first.
    bool fresh = true;
    // A \* was just read. The next control word takes the mark and clears it.
    bool star = false;
    // An attachment's name group has closed inside this group, and the character that stands for
    // the attachment has not arrived yet.
    bool attachmentPending = false;
    QString attachmentName;
    int attachmentWidth = 0;
    int attachmentHeight = 0;
};

// One open field. The instruction gathers while \fldinst is read, href is worked out when that
// group closes, and \fldrslt then takes it for its text.
struct FieldState {
    // Stack size when \field was read. popGroup() drops the entry when the group at that depth
    // closes.
    size_t depth = 0;
    QString instruction;
    QString href;
};

bool isParagraphBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
}

// These two noncharacters are what QTextDocument uses inside itself for the start and end of a
// frame.
bool isFrameMarker(QChar c)
{
    return c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1;
}

// The target of a HYPERLINK field instruction: its first argument, quoted or not; "\l" names an
// anchor in the same document.
QString hyperlinkTarget(const QString &instruction)
{
    QString s = instruction.trimmed();
    if (!s.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return QString();
    // 9 is the length of "HYPERLINK". From here on s is the unread rest, trimmed after each step,
    // and each pass of the loop takes at least one character from it.
    s = s.mid(9).trimmed();
    bool anchor = false;
    QString target;
    while (!s.isEmpty()) {
        if (s.startsWith(QLatin1Char('\\'))) {
            // A lone backslash at the end gives a null switch, and mid(2) then leaves nothing,
            // which ends the loop.
            const QChar sw = s.size() > 1 ? s.at(1) : QChar();
            s = s.mid(2).trimmed();
            if (sw == QLatin1Char('l'))
                anchor = true;
            else if (sw == QLatin1Char('o') || sw == QLatin1Char('t') || sw == QLatin1Char('m')) {
                // these switches take an argument that is not the target
                if (s.startsWith(QLatin1Char('"'))) {
                    // The switch's argument is dropped whole. Without a closing quote it reaches
                    // to the end, so the rest of the instruction is dropped with it.
                    const qsizetype close = s.indexOf(QLatin1Char('"'), 1);
                    s = close < 0 ? QString() : s.mid(close + 1).trimmed();
                } else {
                    const qsizetype space = s.indexOf(QLatin1Char(' '));
                    s = space < 0 ? QString() : s.mid(space + 1).trimmed();
                }
            }
            continue;
        }
        QString arg;
        if (s.startsWith(QLatin1Char('"'))) {
            const qsizetype close = s.indexOf(QLatin1Char('"'), 1);
            // An unclosed quote still yields a target: everything after the opening quote is
            // taken.
            arg = close < 0 ? s.mid(1) : s.mid(1, close - 1);
            s = close < 0 ? QString() : s.mid(close + 1).trimmed();
        } else {
            const qsizetype space = s.indexOf(QLatin1Char(' '));
            arg = space < 0 ? s : s.left(space);
            s = space < 0 ? QString() : s.mid(space + 1).trimmed();
        }
        // A later plain argument does not replace the first one; only an anchor adds to it.
        // HYPERLINK "a.html" \l "top" first sets a.html, then joins it to a.html#top, while
        // HYPERLINK \l "top" gives #top. The anchor ends the search.
        if (target.isEmpty() || anchor) {
            target = anchor && !target.isEmpty() ? target + QLatin1Char('#') + arg
                     : anchor                    ? QLatin1Char('#') + arg
                                                 : arg;
            if (anchor)
                break;
        }
    }
    return target;
}

// Emptied for the next text, overwritten first: what they held was a note's text. One that a sink
// shares is the sink's to keep.
template <class Buffer> void empty(Buffer &buffer)
{
    if (!buffer.isDetached()) {
        buffer = Buffer();
        return;
    }
    platform::memory::wipe(buffer);
    // truncate(0) keeps the allocation, unlike assigning an empty buffer, so the next fill can
    // reuse the capacity.
    buffer.truncate(0);
}

// The buffers a parse fills and empties again and again, kept from one parse to the next on the
// thread: a reader of many notes on several threads then allocates little, and seldom waits for
// the allocator's lock that another thread holds.
struct Buffers {
    std::vector<State> stack;
    QString run;
    QString chunk;
    QByteArray bytes;
};

// A buffer that grew past this for one large note is let go of rather than kept for the next.
constexpr qsizetype kKeptBufferBytes = 256 * 1024;

// The limit is in bytes, so the capacity is multiplied by the element size: a QString of 131072
// characters is exactly at the limit and kept, one more character of capacity releases it. data()
// stands inside sizeof and is not evaluated, so it cannot detach the buffer.
template <class Buffer> void keepOrRelease(Buffer &buffer)
{
    if (buffer.capacity() * qsizetype(sizeof(*buffer.data())) > kKeptBufferBytes)
        buffer = Buffer();
}

// One set for each thread, so no locking is needed. A running parser swaps the buffers into its
// own members and back.
thread_local Buffers t_buffers;
thread_local bool t_buffersLent = false; // to a parse still running (a sink's own parse makes its own)

class Parser
{
  public:
    // The parser keeps pointers into the data and a reference to the sink, so both must outlive
    // it. The sink gets a pointer to m_tables, which is a member, so that pointer is good only as
    // long as this parser.
    Parser(const QByteArray &data, Sink &sink)
        : m_p(data.constData()), m_end(data.constData() + data.size()), m_sink(sink)
    {
        m_sink.tables = &m_tables;
        // Gives the table its entry 0 for data without a \colortbl, which clears it and supplies
        // its own entries.
        m_tables.colors.push_back(QColor());
        // A sink may start another parse on the same thread from one of its callbacks. That inner
        // parser finds the buffers lent, works with its own empty members and leaves the thread's
        // set alone.
        if (!t_buffersLent) {
            t_buffersLent = true;
            m_borrowed = true;
            swapBuffers();
        }
    }
    // The order matters: contents are emptied and oversized buffers released before the swap, so
    // what returns to the thread holds no text, and the lent flag drops only once the buffers are
    // back. Clearing the stack vector keeps its capacity for the next parse.
    ~Parser()
    {
        if (!m_borrowed)
            return;
        m_stack.clear();
        empty(m_run);
        empty(m_chunk);
        empty(m_bytes);
        keepOrRelease(m_run);
        keepOrRelease(m_chunk);
        keepOrRelease(m_bytes);
        swapBuffers();
        t_buffersLent = false;
    }
    Parser(const Parser &) = delete;
    Parser &operator=(const Parser &) = delete;

    ParseStatus run();

  private:
    // The same exchange serves both ways: the constructor takes the thread's buffers with it and
    // the destructor returns them.
    void swapBuffers()
    {
        m_stack.swap(t_buffers.stack);
        m_run.swap(t_buffers.run);
        m_chunk.swap(t_buffers.chunk);
        m_bytes.swap(t_buffers.bytes);
    }
    // Needs a non-empty stack, which run() ensures by pushing the root State before it reads a
    // token. The reference dies with the next push or pop.
    State &state() { return m_stack.back(); }

    bool pushGroup();
    void popGroup();
    void controlWord(std::string_view name, bool hasParam, int param);
    void controlSymbol(char c);
    void plainBytes(const char *s, qsizetype n);
    void hexByte(unsigned char b);
    void text(QStringView s);
    void flushBytes();
    void flushRun();
    void appendRun(QStringView s);
    void breakParagraph();
    void paragraphEnd();
    void setDest(Dest dest);
    int codePage() const;
    void commitFont();
    // Text inside a note stays in Dest::Text and is told apart by the name of the note in its
    // character properties.
    bool inNote() { return !state().chr.destination.isEmpty(); }
    // Row definition words may come before \intbl or \itap, when the paragraph's level is still 0;
    // they then count for level 1. The clamp also keeps the result a valid index into m_rowDefs.
    int definitionLevel() { return std::clamp(state().para.tableLevel(), 1, kMaxTableDepth); }
    ListLevel &listLevel();
    void cellEnd();
    void rowEnd(int level);

    const char *m_p;
    const char *m_end;
    Sink &m_sink;
    Tables m_tables;
    std::vector<State> m_stack;
    // Text waiting for the sink, all of it with the formatting in m_runProps, which means
    // something only while this is not empty.
    QString m_run;
    CharProps m_runProps;
    // Bytes still in the document's code page. They are held until a control word or a brace, so
    // that a character written as two bytes, such as \'82\'a0 in Shift-JIS, is decoded whole.
    QByteArray m_bytes;
    // Text as decoded, before it goes where the destination takes it: one buffer for the whole
    // data, since each allocation of a busy reader on several threads may wait for the others.
    QString m_chunk;
    bool m_borrowed = false;
    int m_skip = 0;
    CodePageDecoder m_decoder;
    // The root group's paragraph properties, saved at its close for Sink::finish().
    ParaProps m_finalPara;
    bool m_done = false;

    // Stays negative until the font table gives a \f number; commitFont() stores nothing before
    // that.
    int m_fontKey = -1;
    Font m_font;
    bool m_fontOpen = false;
    // -1 means that the component was not given, which keeps a colour entry without components
    // apart from black.
    int m_red = -1, m_green = -1, m_blue = -1;

    // Open fields, the innermost last, since a field's result may hold another field.
    std::vector<FieldState> m_fields;

    // Indexed by table level from 1, slot 0 stays unused. A definition lasts until the next \trowd
    // at its level, so a row that brings none ends with the previous one.
    RowDef m_rowDefs[kMaxTableDepth + 1];
    // The cell being described. Its properties come first and \cellx, which gives the right edge,
    // stores it and starts the next.
    CellDef m_cellDef;
    // The side that border words apply to, 0 to 3 for top, left, bottom and right, or -1 when they
    // belong to something other than a cell and are ignored.
    int m_borderSide = -1;
    int m_footnotes = 0;

    QString m_listText;
    int m_overrideListId = 0;
    // While this or m_listOverflow is set, level words write to m_scratchLevel, so that they are
    // parsed without touching a stored list.
    bool m_listScratch = false;
    bool m_listOverflow = false;
    ListLevel m_scratchLevel;

    QByteArray m_pict;
    QByteArray m_pictWord;
    // The first hex digit of a picture byte that waits for the second, or -1.
    int m_nibble = -1;
    PictureKind m_pictKind = PictureKind::Other;
    int m_picW = 0, m_picH = 0, m_picWGoal = 0, m_picHGoal = 0, m_picScaleX = 100, m_picScaleY = 100;

    QString m_attachmentName;
    // Set by the first word after the name, such as \width; text that follows in the group is no
    // longer part of it.
    bool m_attachmentNameDone = false;
    int m_attachmentWidth = 0, m_attachmentHeight = 0;
};

// Picks the code page for the bytes at hand: in the font table that of the font being read,
// elsewhere that of the current font, and the document's own when the font is unknown. The answer
// depends on the current State, which is why flushBytes() must run before the font or the group
// changes.
int Parser::codePage() const
{
    const State &s = m_stack.back();
    if (s.dest == Dest::FontTable) {
        const int cp = m_font.codePage ? m_font.codePage : codePageOfCharset(m_font.charset);
        return cp ? cp : m_tables.ansiCodePage;
    }
    if (const Font *f = m_tables.font(s.chr.font))
        return f->codePage;
    return m_tables.ansiCodePage;
}

// text() gets a view of m_chunk, so the chunk is emptied only after it returns. Both users of
// m_chunk leave it empty, so each finds it empty.
void Parser::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    m_decoder.decode(codePage(), m_bytes, m_chunk);
    empty(m_bytes);
    text(m_chunk);
    empty(m_chunk);
}

// Hands the gathered run to the sink. Callers do this before they report an event that must come
// after the text.
void Parser::flushRun()
{
    if (m_run.isEmpty())
        return;
    m_sink.text(m_run, m_runProps);
    empty(m_run);
}

// Joins text of equal formatting into one run however many pieces it came in. "ab" and "cd" both
// in bold reach the sink as "abcd"; if \b0 stands between them, the first append sees different
// properties and sends "ab" alone.
void Parser::appendRun(QStringView s)
{
    if (s.isEmpty())
        return;
    const CharProps &chr = state().chr;
    if (!m_run.isEmpty() && !(m_runProps == chr))
        flushRun();
    if (m_run.isEmpty())
        m_runProps = chr;
    m_run.append(s);
}

void Parser::breakParagraph()
{
    // A note the body does not show keeps its paragraphs as lines of its one run.
    if (inNote()) {
        appendRun(QStringView(u"\u2028"));
        return;
    }
    // The last run goes out first, so the sink has the whole text of the paragraph when it learns
    // of its end.
    flushRun();
    m_sink.paragraphEnd(state().para);
}

// Pending bytes are flushed before the destination is looked at, since they belong to the cell
// that ends. In a note the cell becomes a line separator, as a paragraph does.
void Parser::cellEnd()
{
    flushBytes();
    if (state().dest != Dest::Text)
        return;
    if (inNote()) {
        appendRun(QStringView(u"\u2028"));
        return;
    }
    flushRun();
    m_sink.cellEnd(state().para);
}

// The level must be between 1 and kMaxTableDepth, as it indexes m_rowDefs; both callers see to
// that. Rows inside a note are dropped, because its cells were already turned into lines.
void Parser::rowEnd(int level)
{
    flushBytes();
    if (state().dest != Dest::Text || inNote())
        return;
    flushRun();
    m_sink.rowEnd(level, m_rowDefs[level]);
}

// The level that list words now write to: the last level of the last list, or the scratch level
// when there is none or the limits are reached. The reference holds until another list or level is
// added.
ListLevel &Parser::listLevel()
{
    if (m_listScratch || m_listOverflow || m_tables.lists.empty() || m_tables.lists.back().levels.empty())
        return m_scratchLevel;
    return m_tables.lists.back().levels.back();
}

void Parser::paragraphEnd()
{
    flushBytes();
    if (state().dest != Dest::Text)
        return;
    breakParagraph();
}

// Stores the font being read and starts afresh. The code page is settled here for good: the font's
// own number first, then the one of its charset, then the document's. An \ansicpg that comes later
// therefore does not alter fonts already stored. A repeated font number replaces the earlier
// entry.
void Parser::commitFont()
{
    if (m_fontOpen && m_fontKey >= 0) {
        // Control characters name no font (and a family name cannot hold them).
        m_font.name.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
        m_font.name = m_font.name.trimmed();
        int cp = m_font.codePage ? m_font.codePage : codePageOfCharset(m_font.charset);
        m_font.codePage = cp ? cp : m_tables.ansiCodePage;
        m_tables.fonts[m_fontKey] = m_font;
    }
    m_fontOpen = false;
    m_font = Font();
}

void Parser::text(QStringView s)
{
    if (s.isEmpty())
        return;
    State &st = state();
    switch (st.dest) {
    case Dest::Text: {
        qsizetype from = 0;
        if (st.attachmentPending) {
            // The character after the attachment's name group stands for the attachment itself.
            flushRun();
            // Cleared before the sink is called, so popGroup() does not report the attachment a
            // second time.
            st.attachmentPending = false;
            m_sink.attachment(st.attachmentName, st.attachmentWidth, st.attachmentHeight, st.chr);
            from = 1;
        }
        // A line feed, carriage return or paragraph separator that arrives as a character (\u13,
        // \'0d) ends the paragraph, as it does in the document; the frame markers of a document
        // cannot stand as text.
        QStringView rest = QStringView(s).mid(from);
        // Cuts the text at breaks and frame markers. For "ab", a carriage return and "cd" it
        // appends "ab", ends the paragraph and appends "cd"; the cut character itself is dropped
        // or replaced.
        while (!rest.isEmpty()) {
            qsizetype cut = 0;
            while (cut < rest.size() && !isParagraphBreak(rest[cut]) && !isFrameMarker(rest[cut]))
                ++cut;
            appendRun(rest.left(cut));
            if (cut == rest.size())
                break;
            if (isFrameMarker(rest[cut]))
                appendRun(QStringView(u"\uFFFD"));
            else
                breakParagraph();
            rest = rest.mid(cut + 1);
        }
        return;
    }
    case Dest::FontTable:
        // A ';' ends a font name. "Arial;" appends five characters and commits; a name without ';'
        // stays open for the next piece, and is committed by the next \f or the end of the table.
        while (!s.isEmpty()) {
            const qsizetype end = s.indexOf(QLatin1Char(';'));
            if (end != 0) {
                m_fontOpen = true;
                m_font.name.append(s.left(end < 0 ? s.size() : end));
            }
            if (end < 0)
                break;
            commitFont();
            s = s.mid(end + 1);
        }
        return;
    case Dest::ColorTable:
        for (QChar c : s) {
            if (c != QLatin1Char(';'))
                continue;
            // Each ';' closes one entry. The usual leading ';' has no components and gives an
            // invalid colour, the automatic one. With only \red200 before it the entry is (200, 0,
            // 0), since the bound lifts the missing -1 values to 0.
            if (m_red < 0 && m_green < 0 && m_blue < 0)
                m_tables.colors.push_back(QColor());
            else
                m_tables.colors.push_back(
                    QColor(qBound(0, m_red, 255), qBound(0, m_green, 255), qBound(0, m_blue, 255)));
            m_red = m_green = m_blue = -1;
        }
        return;
    case Dest::FieldInstruction:
        // The size is checked before a piece is added, so this stops endless growth but does not
        // cut exactly at the limit.
        if (!m_fields.empty() && m_fields.back().instruction.size() < 65536)
            m_fields.back().instruction.append(s);
        return;
    case Dest::AttachmentName:
        if (!m_attachmentNameDone && m_attachmentName.size() < 4096)
            m_attachmentName.append(s);
        return;
    case Dest::ListText:
        // The marker is text of its paragraph, so it can neither end the paragraph nor hold a
        // frame marker.
        for (QChar c : s) {
            if (m_listText.size() >= kMaxListString)
                break;
            if (!isParagraphBreak(c))
                m_listText.append(isFrameMarker(c) ? QChar(QChar::ReplacementCharacter) : c);
        }
        return;
    case Dest::LevelText:
    case Dest::LevelMarker: {
        QString &target = st.dest == Dest::LevelText ? listLevel().text : listLevel().marker;
        if (target.size() < kMaxListString)
            target.append(s.left(kMaxListString - target.size()));
        return;
    }
    // Loose characters between the words of these groups carry no content. Picture data does not
    // come this way: plainBytes() takes it directly.
    case Dest::ListTable:
    case Dest::ListOverrideTable:
    case Dest::Picture:
    case Dest::Skip:
        return;
    }
}

void Parser::plainBytes(const char *s, qsizetype n)
{
    if (m_skip > 0) {
        const qsizetype dropped = std::min<qsizetype>(m_skip, n);
        m_skip -= int(dropped);
        s += dropped;
        n -= dropped;
        if (n == 0)
            return;
    }
    State &st = state();
    st.fresh = false;
    if (st.dest == Dest::Skip)
        return;
    if (st.dest == Dest::Picture) {
        // Characters that are not hex digits are passed over, and a half byte is kept between
        // calls, because line breaks split the digits into pieces. "4" followed by "f" gives 4 <<
        // 4 | 15, the byte 0x4F.
        for (qsizetype i = 0; i < n; ++i) {
            const int v = platform::cf::hexDigitValue(s[i]);
            if (v < 0)
                continue;
            if (m_nibble < 0)
                m_nibble = v;
            else {
                m_pict.append(char(m_nibble << 4 | v));
                m_nibble = -1;
            }
        }
        return;
    }
    // Plain ASCII skips the decoder, but only if no bytes are waiting. Otherwise the order would
    // break, and so would double-byte characters: in Shift-JIS \'83 followed by the letter A is
    // one character, with 0x41 as its second byte.
    bool ascii = m_bytes.isEmpty();
    for (qsizetype i = 0; ascii && i < n; ++i)
        ascii = static_cast<unsigned char>(s[i]) < 0x80;
    if (ascii) {
        m_chunk.append(QLatin1StringView(s, n));
        text(m_chunk);
        empty(m_chunk);
    } else {
        m_bytes.append(s, n);
    }
}

// A \'xx counts as one fallback character. The byte is only stored here, since its partner may be
// in the next token. Pictures take no bytes in this form.
void Parser::hexByte(unsigned char b)
{
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    state().fresh = false;
    if (state().dest == Dest::Skip || state().dest == Dest::Picture)
        return;
    m_bytes.append(char(b));
}

// Opens a group with a copy of the current State. The waiting bytes go out first, and a brace ends
// the fallback skip. False means the depth limit is reached and no State was pushed, which ends
// the parse.
bool Parser::pushGroup()
{
    flushBytes();
    m_skip = 0;
    if (m_stack.size() >= size_t(kMaxGroupDepth))
        return false;
    State next = m_stack.back();
    // These belong to one group alone and must not be inherited: a nested group would otherwise
    // close its parent's destination or report its parent's attachment.
    next.ownsDest = false;
    next.fresh = true;
    next.star = false;
    next.attachmentPending = false;
    next.attachmentName.clear();
    m_stack.push_back(std::move(next));
    return true;
}

// Closes a group in a fixed order: bytes are decoded under the inner State, the destination's
// closing work is done, a waiting attachment is reported, the group's field ends, and only then
// does the State go. What the outer group needs is handed over last.
void Parser::popGroup()
{
    flushBytes();
    m_skip = 0;
    State &st = state();
    if (st.ownsDest) {
        switch (st.dest) {
        case Dest::FontTable:
            commitFont();
            break;
        case Dest::FieldInstruction:
            // Worked out here because the \fldrslt group, which uses the href, follows the
            // instruction group.
            if (!m_fields.empty())
                m_fields.back().href = hyperlinkTarget(m_fields.back().instruction);
            break;
        case Dest::Picture:
            // A picture counts only when its enclosing group holds text; one inside another
            // destination is read and dropped.
            if (m_stack.size() >= 2 && m_stack[m_stack.size() - 2].dest == Dest::Text) {
                flushRun();
                // The goal size wins, and 15 twips for each unit of picW or picH stand in when it
                // is missing. With picW 200, no goal and a scale of 50, the width is 200 * 15 * 50
                // / 100 = 1500 twips. The 64-bit type is needed: 1000000 * 15 * 1000 does not fit
                // in 32 bits.
                const qint64 w = m_picWGoal ? m_picWGoal : qint64(m_picW) * 15;
                const qint64 h = m_picHGoal ? m_picHGoal : qint64(m_picH) * 15;
                Picture picture;
                picture.bytes = m_pict;
                picture.kind = m_pictKind;
                picture.kindWord = m_pictWord;
                picture.picW = m_picW;
                picture.picH = m_picH;
                picture.goalW = m_picWGoal;
                picture.goalH = m_picHGoal;
                picture.scaleX = m_picScaleX;
                picture.scaleY = m_picScaleY;
                picture.widthTwips = boundedStoredTwips(w * qBound(1, m_picScaleX, 1000) / 100);
                picture.heightTwips = boundedStoredTwips(h * qBound(1, m_picScaleY, 1000) / 100);
                // The picture takes the formatting of the text around it, so the link or note it
                // stands in is kept.
                m_sink.picture(picture, m_stack[m_stack.size() - 2].chr);
            }
            m_pict.clear();
            break;
        case Dest::ListText:
            // Reported with the marker group's own formatting, and with the note name of the group
            // around it.
            if (m_stack.size() >= 2 && m_stack[m_stack.size() - 2].dest == Dest::Text) {
                CharProps props = st.chr;
                props.destination = m_stack[m_stack.size() - 2].chr.destination;
                m_sink.listMarker(m_listText, props);
            }
            m_listText.clear();
            break;
        case Dest::LevelText: {
            // The first character counts the characters of the text; a ';' ends it.
            QString &text = listLevel().text;
            // For \'02\'00.; the text arrives as U+0002, U+0000, a full stop and ';'. The count 2
            // keeps the two characters in the middle and drops the ';'. A count beyond the end is
            // cut to what is there.
            if (!text.isEmpty()) {
                const int length = std::min<int>(text.at(0).unicode(), int(text.size()) - 1);
                text = text.mid(1, length);
            }
            break;
        }
        default:
            break;
        }
    }
    // The group ends before a character arrived to stand for the attachment, so it is reported now
    // rather than lost with the State.
    if (st.attachmentPending) {
        flushRun();
        m_sink.attachment(st.attachmentName, st.attachmentWidth, st.attachmentHeight, st.chr);
    }
    // Read before the pop, which leaves st dangling.
    const bool attachmentNameEnds = st.ownsDest && st.dest == Dest::AttachmentName;
    if (!m_fields.empty() && m_fields.back().depth == m_stack.size())
        m_fields.pop_back();
    // The root State stays on the stack, because the final flushes in run() still call state().
    // m_done stops the loop, so whatever follows the last brace is ignored.
    if (m_stack.size() == 1) {
        m_finalPara = st.para;
        m_done = true;
        return;
    }
    m_stack.pop_back();
    if (attachmentNameEnds) {
        State &outer = state();
        // Only a group of text can wait for the attachment's character; in another destination the
        // name is dropped.
        outer.attachmentPending = outer.dest == Dest::Text;
        // The name is written followed by one space before \width; spaces of its own stay, since
        // the package's member is found by the exact name.
        outer.attachmentName = m_attachmentName;
        if (outer.attachmentName.endsWith(QLatin1Char(' ')))
            outer.attachmentName.chop(1);
        outer.attachmentWidth = m_attachmentWidth;
        outer.attachmentHeight = m_attachmentHeight;
    }
}

// Sets destination and ownership together; setting dest alone would leave out the closing work in
// popGroup().
void Parser::setDest(Dest dest)
{
    state().dest = dest;
    state().ownsDest = true;
}

void Parser::controlSymbol(char c)
{
    // The star changes nothing but its own mark: it neither uses up the fallback skip nor ends the
    // group's fresh state.
    if (c == '*') {
        state().star = true;
        return;
    }
    if (c == '\'') {
        // Both digits are checked against the end of the data. \'e9 gives 14 << 4 | 9, the byte
        // 0xE9; if either is not a hex digit, only the symbol is dropped and reading goes on after
        // the quote.
        const int hi = m_p < m_end ? platform::cf::hexDigitValue(*m_p) : -1;
        const int lo = m_p + 1 < m_end ? platform::cf::hexDigitValue(m_p[1]) : -1;
        if (hi >= 0 && lo >= 0) {
            m_p += 2;
            hexByte(static_cast<unsigned char>(hi << 4 | lo));
        }
        return;
    }
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    switch (c) {
    // Sent as bytes, without a flush, since they may complete a character: in Shift-JIS 0x5C, the
    // backslash, can be a second byte.
    case '\\':
    case '{':
    case '}': {
        const char literal[1] = {c};
        plainBytes(literal, 1);
        return;
    }
    // A backslash before a line break means \par. With a CR LF pair the LF is then a bare line
    // break, which run() drops, so one paragraph ends.
    case '\n':
    case '\r':
        state().fresh = false;
        paragraphEnd();
        return;
    default:
        break;
    }
    // What follows is already Unicode and bypasses the decoder, so earlier bytes must go out first
    // to stay in order.
    flushBytes();
    state().fresh = false;
    switch (c) {
    case '~':
        text(u"\u00A0");
        break;
    case '-':
        text(u"\u00AD");
        break;
    case '_':
        text(u"\u2011");
        break;
    case '\t':
        text(QStringLiteral("\t"));
        break;
    default:
        break;
    }
}

// Works in stages, and their order matters: unknown words, \bin, the fallback skip, skipped
// groups, words that open a destination, words the current destination takes for itself, and
// finally document, character, paragraph and table words. A word that an earlier stage consumes
// does not reach the later ones.
void Parser::controlWord(std::string_view name, bool hasParam, int param)
{
    const auto &map = words();
    const auto it = map.find(name);
    State &st = state();
    // Both marks are noted before they are cleared, because the decision to skip an optional
    // destination needs what was true when the word came.
    const bool atStart = st.fresh;
    const bool starred = st.star;
    st.star = false;
    st.fresh = false;

    // An unknown word right after \* at the start of a group names a destination this reader
    // lacks, so the whole group is skipped. Elsewhere just the word is ignored and the text after
    // it is kept.
    if (it == map.end()) {
        if (starred && atStart)
            setDest(Dest::Skip);
        else if (m_skip > 0)
            --m_skip;
        return;
    }
    const Word word = it->second;

    // Handled before the skip and the destination are considered, because the bytes may hold
    // braces and backslashes: they must be stepped over even in a skipped group, or the group
    // structure would be lost.
    if (word == Word::Bin) {
        // Raw bytes follow; they never count as text here, and never run past the data.
        flushBytes();
        const qsizetype count = std::min<qsizetype>(hasParam && param > 0 ? param : 0, m_end - m_p);
        if (st.dest == Dest::Picture && m_skip == 0)
            m_pict.append(m_p, count);
        m_p += count;
        if (m_skip > 0)
            --m_skip;
        return;
    }
    if (m_skip > 0 && word != Word::Unicode) {
        --m_skip;
        return;
    }
    if (st.dest == Dest::Skip)
        return;

    if (word != Word::Unicode)
        flushBytes();

    const int value = hasParam ? param : 0;
    // Toggle words: \b and \b1 turn bold on, \b0 turns it off.
    const bool on = !hasParam || param != 0;

    switch (word) {
    case Word::FontTable:
        setDest(Dest::FontTable);
        m_fontOpen = false;
        return;
    case Word::ColorTable:
        setDest(Dest::ColorTable);
        // The table's own entries replace the one from the constructor; its leading ';' then
        // becomes entry 0.
        m_tables.colors.clear();
        m_red = m_green = m_blue = -1;
        return;
    case Word::SkipDest:
        setDest(Dest::Skip);
        return;
    case Word::Pict:
        // The picture fields are shared by all pictures of the data, so each \pict must reset
        // them, or a size or scale would leak from the one before.
        setDest(Dest::Picture);
        m_pict.clear();
        m_pictWord.clear();
        m_nibble = -1;
        m_pictKind = PictureKind::Other;
        m_picW = m_picH = m_picWGoal = m_picHGoal = 0;
        m_picScaleX = m_picScaleY = 100;
        return;
    case Word::NeXTGraphic:
        setDest(Dest::AttachmentName);
        m_attachmentName.clear();
        m_attachmentNameDone = false;
        m_attachmentWidth = m_attachmentHeight = 0;
        return;
    case Word::Field:
        if (m_fields.size() < size_t(kMaxGroupDepth))
            m_fields.push_back(FieldState{m_stack.size(), QString(), QString()});
        return;
    case Word::FieldInstruction:
        // An instruction without an open field has nowhere to go and is skipped.
        setDest(m_fields.empty() ? Dest::Skip : Dest::FieldInstruction);
        return;
    case Word::FieldResult:
        // The link is a character property of this group, so nested groups inherit it and the
        // closing brace ends it. Without a usable target the result stays plain text.
        if (!m_fields.empty() && st.dest == Dest::Text && !m_fields.back().href.isEmpty())
            st.chr.href = m_fields.back().href;
        return;
    // They return before the check on starred words below. In {\*\shppict{\pict ...}} the outer
    // group therefore stays Dest::Text, which popGroup() requires of a picture's parent.
    case Word::ShapePicture:
    case Word::NestedTableProps:
        return; // a picture's modern form, a nested row's definition: read what they hold
    case Word::ListTable:
        setDest(Dest::ListTable);
        m_listScratch = true;
        return;
    case Word::ListOverrideTable:
        setDest(Dest::ListOverrideTable);
        return;
    case Word::ListText:
        setDest(Dest::ListText);
        m_listText.clear();
        return;
    case Word::Note:
        // A note keeps the text destination and is marked by name, with a star in front if it was
        // starred: {\*\annotation gives "*annotation", {\footnote gives "footnote". Outside text
        // it is skipped.
        if (st.dest == Dest::Text) {
            if (name == "footnote")
                ++m_footnotes;
            st.chr.destination = (starred ? QStringLiteral("*") : QString()) + QLatin1String(name);
        } else {
            setDest(Dest::Skip);
        }
        return;
    default:
        break;
    }
    if (starred && atStart && st.dest == Dest::Text) {
        // An optional destination that happens to reuse an ordinary word: skip it.
        setDest(Dest::Skip);
        return;
    }

    switch (st.dest) {
    case Dest::FontTable:
        switch (word) {
        case Word::FontNum:
            // A font whose name lacked the ';' is stored before the next number replaces it.
            if (m_fontOpen && !m_font.name.trimmed().isEmpty())
                commitFont();
            m_fontKey = value;
            m_fontOpen = true;
            m_font = Font();
            return;
        case Word::FontCharset:
            m_font.charset = value;
            return;
        case Word::FontCodePage:
            m_font.codePage = value;
            return;
        case Word::Unicode:
        case Word::UnicodeSkip:
            break;
        default:
            return;
        }
        break;
    case Dest::ColorTable:
        switch (word) {
        case Word::Red:
            m_red = value;
            return;
        case Word::Green:
            m_green = value;
            return;
        case Word::Blue:
            m_blue = value;
            return;
        default:
            return;
        }
    case Dest::Picture:
        switch (word) {
        case Word::PngBlip:
            m_pictKind = PictureKind::Png;
            m_pictWord.clear();
            return;
        case Word::JpegBlip:
            m_pictKind = PictureKind::Jpeg;
            m_pictWord.clear();
            return;
        case Word::OtherBlip:
            m_pictKind = PictureKind::Other;
            // The format's name is kept with its number, so \wmetafile8 is passed on as
            // "wmetafile8".
            m_pictWord = QByteArray(name.data(), qsizetype(name.size()));
            if (hasParam)
                m_pictWord += QByteArray::number(param);
            return;
        case Word::PicW:
            m_picW = qBound(0, value, 1000000);
            return;
        case Word::PicH:
            m_picH = qBound(0, value, 1000000);
            return;
        case Word::PicWGoal:
            m_picWGoal = boundedStoredTwips(value);
            return;
        case Word::PicHGoal:
            m_picHGoal = boundedStoredTwips(value);
            return;
        case Word::PicScaleX:
            m_picScaleX = value;
            return;
        case Word::PicScaleY:
            m_picScaleY = value;
            return;
        default:
            return;
        }
    case Dest::ListTable:
        switch (word) {
        case Word::List:
            // Past the limit lists are still parsed, but their words go to the scratch level and
            // their id is ignored, so the last stored list is not altered.
            m_listOverflow = m_tables.lists.size() >= size_t(kMaxLists);
            if (!m_listOverflow)
                m_tables.lists.emplace_back();
            m_listScratch = true;
            return;
        case Word::ListLevelDef:
            m_listScratch = m_listOverflow || m_tables.lists.empty() ||
                            m_tables.lists.back().levels.size() >= size_t(kMaxListLevels);
            if (m_listScratch)
                m_scratchLevel = ListLevel();
            else
                m_tables.lists.back().levels.emplace_back();
            return;
        case Word::LevelNumberFormat:
            listLevel().numberFormat = qBound(0, value, 255);
            return;
        case Word::LevelStartAt:
            listLevel().startAt = qBound(0, value, 1000000);
            return;
        // Inside the list table an indent belongs to the level, not to the paragraph.
        case Word::LeftIndent:
            listLevel().leftIndent = qBound(-1000000, value, 1000000);
            return;
        case Word::FirstIndent:
            listLevel().firstIndent = qBound(-1000000, value, 1000000);
            return;
        case Word::LevelText:
            setDest(Dest::LevelText);
            listLevel().text.clear();
            return;
        case Word::LevelMarker:
            setDest(Dest::LevelMarker);
            listLevel().marker.clear();
            return;
        case Word::ListId:
            if (!m_listOverflow && !m_tables.lists.empty())
                m_tables.lists.back().id = value;
            return;
        default:
            return;
        }
    case Dest::ListOverrideTable:
        switch (word) {
        case Word::ListOverride:
            m_overrideListId = 0;
            return;
        case Word::ListId:
            m_overrideListId = value;
            return;
        case Word::ListStyle:
            // The id comes before the number: \listoverride\listid77\ls3 stores 77 under 3, and
            // Tables::listLevel() later goes from 3 to 77. When the table is full, numbers already
            // in it can still be changed.
            if (m_tables.listOverrides.size() < size_t(kMaxLists) || m_tables.listOverrides.count(value))
                m_tables.listOverrides[value] = m_overrideListId;
            return;
        default:
            return;
        }
    case Dest::LevelText:
    case Dest::LevelMarker:
        if (word != Word::Unicode && word != Word::UnicodeSkip)
            return;
        break;
    case Dest::AttachmentName:
        if (word == Word::Unicode || word == Word::UnicodeSkip)
            break; // part of the name
        m_attachmentNameDone = true;
        if (word == Word::Width)
            m_attachmentWidth = boundedStoredTwips(value);
        else if (word == Word::Height)
            m_attachmentHeight = boundedStoredTwips(value);
        return;
    case Dest::FieldInstruction:
        if (word != Word::Unicode && word != Word::UnicodeSkip)
            return;
        break;
    default:
        break;
    }

    CharProps &c = st.chr;
    ParaProps &para = st.para;
    switch (word) {
    case Word::Ansi:
        // Windows numbers of the code pages. They serve text whose font is not in the table, and
        // fonts stored from now on that name no code page.
        m_tables.ansiCodePage = 1252;
        break;
    case Word::Mac:
        m_tables.ansiCodePage = 10000;
        break;
    case Word::Pc:
        m_tables.ansiCodePage = 437;
        break;
    case Word::Pca:
        m_tables.ansiCodePage = 850;
        break;
    case Word::AnsiCodePage:
        if (value > 0)
            m_tables.ansiCodePage = value;
        break;
    case Word::DefaultFont:
        m_tables.defaultFont = value;
        break;
    case Word::UnicodeSkip:
        st.uc = qBound(0, value, 10);
        break;
    case Word::Unicode: {
        flushBytes();
        const int unit = value < 0 ? value + 65536 : value;
        if (unit >= 0 && unit <= 0xFFFF) {
            const char16_t character = char16_t(unit);
            text(QStringView(&character, 1));
        }
        m_skip = st.uc;
        break;
    }
    case Word::Plain: {
        // The link and the note name describe where the text stands, not how it looks, so \plain
        // must not remove them.
        const QString href = c.href;
        const QString destination = c.destination;
        c = CharProps();
        c.href = href;
        c.destination = destination;
        break;
    }
    case Word::FontNum:
        c.font = value;
        break;
    case Word::FontSize:
        // In half-points: 24 is 12 points, used when the size is missing or not positive.
        c.halfPoints = hasParam && value > 0 ? qMin(value, 3276) : 24;
        break;
    case Word::Bold:
        c.bold = on;
        break;
    case Word::Italic:
        c.italic = on;
        break;
    case Word::Underline:
        c.underline = on ? Underline::Single : Underline::None;
        break;
    case Word::UnderlineNone:
        c.underline = Underline::None;
        break;
    case Word::UnderlineDotted:
        c.underline = on ? Underline::Dotted : Underline::None;
        break;
    case Word::UnderlineDash:
        c.underline = on ? Underline::Dash : Underline::None;
        break;
    case Word::UnderlineDouble:
        c.underline = on ? Underline::Double : Underline::None;
        break;
    case Word::UnderlineThick:
        c.underline = on ? Underline::Thick : Underline::None;
        break;
    case Word::UnderlineWord:
        c.underline = on ? Underline::Word : Underline::None;
        break;
    case Word::UnderlineWave:
        c.underline = on ? Underline::Wave : Underline::None;
        break;
    case Word::UnderlineColor:
        c.underlineColor = value;
        break;
    case Word::Strike:
        // \strike makes the line single even after \striked, and \striked0 clears both flags.
        c.strike = on;
        c.doubleStrike = false;
        break;
    case Word::StrikeDouble:
        c.strike = on;
        c.doubleStrike = on;
        break;
    case Word::Foreground:
        c.foreground = value;
        break;
    case Word::Background:
        c.background = value;
        break;
    case Word::Super:
        c.vertical = Vertical::Super;
        break;
    case Word::Sub:
        c.vertical = Vertical::Sub;
        break;
    case Word::NoSuperSub:
        c.vertical = Vertical::Normal;
        c.baselineShift = 0;
        break;
    case Word::Up:
        c.baselineShift = hasParam ? qBound(-1000, value, 1000) : 6;
        break;
    case Word::Down:
        c.baselineShift = -(hasParam ? qBound(-1000, value, 1000) : 6);
        break;
    case Word::Expand:
        // \expnd counts quarter-points, and one is 5 twips: \expnd4 gives 20 twips, a full point.
        // \expndtw is in twips already.
        c.expandTwips = qBound(-100000, value, 100000) * 5;
        break;
    case Word::StrikeColor:
        c.strikeColor = value;
        break;
    case Word::Outline:
        c.outline = on;
        break;
    case Word::StrokeWidth:
        c.strokeWidth = qBound(-1000, value, 1000);
        break;
    case Word::StrokeColor:
        c.strokeColor = value;
        break;
    case Word::ExpandTwips:
        c.expandTwips = qBound(-100000, value, 100000);
        break;
    case Word::SmallCaps:
        c.smallCaps = on;
        break;
    case Word::Caps:
        c.allCaps = on;
        break;
    case Word::Pard:
        // Resets table membership, tabs and list along with the layout, so a table paragraph needs
        // its \intbl again after \pard.
        para = ParaProps();
        break;
    case Word::AlignNatural:
        para.alignment = Alignment::Natural;
        break;
    case Word::AlignLeft:
        para.alignment = Alignment::Left;
        break;
    case Word::AlignCenter:
        para.alignment = Alignment::Center;
        break;
    case Word::AlignRight:
        para.alignment = Alignment::Right;
        break;
    case Word::AlignJustify:
        para.alignment = Alignment::Justified;
        break;
    case Word::LeftIndent:
        para.leftIndent = qBound(-1000000, value, 1000000);
        break;
    case Word::RightIndent:
        para.rightIndent = qBound(-1000000, value, 1000000);
        break;
    case Word::FirstIndent:
        para.firstIndent = qBound(-1000000, value, 1000000);
        break;
    case Word::SpaceBefore:
        para.spaceBefore = qBound(0, value, 1000000);
        break;
    case Word::SpaceAfter:
        para.spaceAfter = qBound(0, value, 1000000);
        break;
    case Word::LineSpacing:
        para.lineSpacing = qBound(-1000000, value, 1000000);
        break;
    case Word::LineMultiple:
        para.lineMultiple = on;
        break;
    case Word::TabRight:
        para.nextTabKind = TabKind::Right;
        break;
    case Word::TabCenter:
        para.nextTabKind = TabKind::Center;
        break;
    case Word::TabDecimal:
        para.nextTabKind = TabKind::Decimal;
        break;
    case Word::Tab:
    case Word::TabBar:
        // The kind applies to one stop only: \tqr\tx2880\tx4320 gives a right tab at 2880 and a
        // left one at 4320. Stops past the limit are dropped, and the kind is reset even then.
        if (para.tabs.size() < 256)
            para.tabs.push_back(TabStop{qBound(0, value, 1000000), para.nextTabKind});
        para.nextTabKind = TabKind::Left;
        break;
    case Word::RightToLeft:
        para.rightToLeft = true;
        break;
    case Word::LeftToRight:
        para.rightToLeft = false;
        break;
    case Word::Par:
        paragraphEnd();
        break;
    case Word::Cell:
        cellEnd();
        break;
    case Word::Row:
        rowEnd(1);
        break;
    case Word::NestRow:
        // A nested row is at level 2 or deeper, whatever the paragraph says, so it cannot use the
        // outer row's definition.
        rowEnd(std::clamp(para.tableLevel(), 2, kMaxTableDepth));
        break;
    case Word::InTable:
        para.inTable = true;
        break;
    case Word::Itap:
        para.itap = qBound(0, value, kMaxTableDepth);
        break;
    case Word::RowDefaults:
        // Starts the row of the current level over and drops cell properties left from an
        // unfinished cell; definitions at other levels stay.
        m_rowDefs[definitionLevel()] = RowDef();
        m_cellDef = CellDef();
        m_borderSide = -1;
        break;
    case Word::RowGap:
        m_rowDefs[definitionLevel()].gap = qBound(-100000, value, 100000);
        break;
    case Word::RowLeft:
        m_rowDefs[definitionLevel()].left = qBound(-1000000, value, 1000000);
        break;
    case Word::CellX: {
        std::vector<CellDef> &cells = m_rowDefs[definitionLevel()].cells;
        // In \clcbpat2\cellx3000\cellx6000 the first cell gets background 2 and right edge 3000,
        // the second has default properties and right edge 6000. A cell past the limit is dropped,
        // but its properties are still reset so that they do not pass to the next.
        m_cellDef.right = qBound(-1000000, value, 1000000);
        if (cells.size() < size_t(kMaxCellsPerRow))
            cells.push_back(m_cellDef);
        m_cellDef = CellDef();
        m_borderSide = -1;
        break;
    }
    case Word::CellMergeFirst:
        m_cellDef.mergeFirst = true;
        break;
    case Word::CellMerged:
        m_cellDef.merged = true;
        break;
    case Word::CellVerticalMergeFirst:
        m_cellDef.verticalMergeFirst = true;
        break;
    case Word::CellVerticalMerged:
        m_cellDef.verticalMerged = true;
        break;
    case Word::CellBackground:
        m_cellDef.background = value;
        break;
    case Word::CellPadTop:
    case Word::CellPadLeft:
    case Word::CellPadBottom:
    case Word::CellPadRight:
        m_cellDef.padding[int(word) - int(Word::CellPadTop)] = qBound(0, value, 100000);
        break;
    case Word::CellAlignTop:
        m_cellDef.alignment = CellAlignment::Top;
        break;
    case Word::CellAlignCenter:
        m_cellDef.alignment = CellAlignment::Center;
        break;
    case Word::CellAlignBottom:
        m_cellDef.alignment = CellAlignment::Bottom;
        break;
    case Word::CellBorderTop:
    case Word::CellBorderLeft:
    case Word::CellBorderBottom:
    case Word::CellBorderRight:
        m_borderSide = int(word) - int(Word::CellBorderTop);
        // Naming a side starts its border over, so a repeated description replaces the earlier
        // one.
        m_cellDef.borders[m_borderSide] = Border();
        break;
    case Word::OtherBorder:
        // Row and paragraph borders are not kept. Without this, the style and width after them
        // would change the cell side named last.
        m_borderSide = -1;
        break;
    case Word::BorderSingle:
    case Word::BorderDouble:
    case Word::BorderDotted:
    case Word::BorderDashed:
    case Word::BorderThick:
    case Word::BorderNone:
        if (m_borderSide >= 0) {
            const BorderStyle styles[] = {BorderStyle::Single, BorderStyle::Double, BorderStyle::Dotted,
                                          BorderStyle::Dashed, BorderStyle::Thick,  BorderStyle::None};
            m_cellDef.borders[m_borderSide].style = styles[int(word) - int(Word::BorderSingle)];
        }
        break;
    case Word::BorderWidth:
        if (m_borderSide >= 0)
            m_cellDef.borders[m_borderSide].widthTwips = qBound(0, value, 1000);
        break;
    case Word::BorderColor:
        if (m_borderSide >= 0)
            m_cellDef.borders[m_borderSide].color = value;
        break;
    case Word::ListStyle:
        // 0 takes the paragraph out of a list, as Tables::listLevel() finds nothing for it.
        para.list = qBound(0, value, 1000000);
        break;
    case Word::ListLevelNumber:
        para.listLevel = qBound(0, value, kMaxListLevels - 1);
        break;
    case Word::FootnoteMark:
        // In the body the mark stands before its \footnote group, which raises the count, so it
        // shows the count plus one; inside the note the count is already raised. For the first
        // note both give 1.
        text(QString::number(inNote() ? m_footnotes : m_footnotes + 1));
        break;
    case Word::Line:
        // A line separator is not a paragraph break to text(), so the line stays within its run
        // and paragraph.
        text(u"\u2028");
        break;
    case Word::TabChar:
        text(QStringLiteral("\t"));
        break;
    case Word::EmDash:
        text(u"\u2014");
        break;
    case Word::EnDash:
        text(u"\u2013");
        break;
    case Word::EmSpace:
        text(u"\u2003");
        break;
    case Word::EnSpace:
        text(u"\u2002");
        break;
    case Word::QmSpace:
        text(u"\u2005");
        break;
    case Word::Bullet:
        text(u"\u2022");
        break;
    case Word::LQuote:
        text(u"\u2018");
        break;
    case Word::RQuote:
        text(u"\u2019");
        break;
    case Word::LDblQuote:
        text(u"\u201C");
        break;
    case Word::RDblQuote:
        text(u"\u201D");
        break;
    case Word::Zwj:
        text(u"\u200D");
        break;
    case Word::Zwnj:
        text(u"\u200C");
        break;
    case Word::LtrMark:
        text(u"\u200E");
        break;
    case Word::RtlMark:
        text(u"\u200F");
        break;
    default:
        break;
    }
}

// Reads tokens until the root group closes or the data ends. NotRtf leaves the sink without
// events. TooDeep can come after some were sent, and finish() is not called then, so a sink must
// not take partial events for a complete document.
ParseStatus Parser::run()
{
    while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\r' || *m_p == '\n'))
        ++m_p;
    if (m_end - m_p < 5 || std::string_view(m_p, 5) != "{\\rtf")
        return ParseStatus::NotRtf;
    // The first brace is consumed and its State pushed by hand, because pushGroup() copies an
    // existing one. \rtf itself is then read as an unknown word and ignored.
    ++m_p;
    m_stack.push_back(State());

    while (m_p < m_end && !m_done) {
        const char c = *m_p;
        if (c == '{') {
            ++m_p;
            if (!pushGroup())
                return ParseStatus::TooDeep;
        } else if (c == '}') {
            ++m_p;
            popGroup();
        } else if (c == '\\') {
            ++m_p;
            if (m_p >= m_end)
                break;
            const char n = *m_p;
            if ((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z')) {
                const char *nameStart = m_p;
                while (m_p < m_end && ((*m_p >= 'a' && *m_p <= 'z') || (*m_p >= 'A' && *m_p <= 'Z')))
                    ++m_p;
                // A longer name is consumed whole but cut for the lookup. It matches nothing, as
                // the known words are all shorter than 32 letters.
                const std::string_view name(nameStart, size_t(std::min<qsizetype>(m_p - nameStart, 32)));
                bool hasParam = false;
                bool negative = false;
                qint64 param = 0;
                // A minus belongs to the word only if a digit follows; otherwise it is left as
                // text.
                if (m_p < m_end && *m_p == '-' && m_p + 1 < m_end && m_p[1] >= '0' && m_p[1] <= '9') {
                    negative = true;
                    ++m_p;
                }
                while (m_p < m_end && *m_p >= '0' && *m_p <= '9') {
                    hasParam = true;
                    // Further digits are read but no longer added, so the value cannot overflow 64
                    // bits, and the clamp below brings it into the range of an int.
                    if (param < 100000000000LL)
                        param = param * 10 + (*m_p - '0');
                    ++m_p;
                }
                // One space ends the control word and is part of it; a second one is text.
                if (m_p < m_end && *m_p == ' ')
                    ++m_p;
                if (negative)
                    param = -param;
                param = std::clamp<qint64>(param, INT32_MIN, INT32_MAX);
                controlWord(name, hasParam, int(param));
            } else {
                ++m_p;
                controlSymbol(n);
            }
        } else if (c == '\r' || c == '\n') {
            ++m_p;
        } else {
            const char *start = m_p;
            while (m_p < m_end && *m_p != '{' && *m_p != '}' && *m_p != '\\' && *m_p != '\r' && *m_p != '\n')
                ++m_p;
            plainBytes(start, m_p - start);
        }
    }
    flushBytes();
    if (!m_done) {
        // Truncated data: close what is open so that pending pictures and attachments are kept.
        while (!m_done && !m_stack.empty())
            popGroup();
    }
    // Text after the last paragraph end goes out before finish(), which brings the properties of
    // that open paragraph.
    flushRun();
    m_sink.finish(m_finalPara);
    return ParseStatus::Ok;
}

} // namespace

// Runs synchronously: the sink's methods are called on this thread before it returns. The parser
// and its tables live only for this call.
ParseStatus parse(const QByteArray &data, Sink &sink)
{
    Parser parser(data, sink);
    return parser.run();
}

} // namespace platform::text::rtf
