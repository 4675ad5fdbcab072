/*
 * Turns a QTextDocument into RTF, either as one byte string or as a package whose attachments are
 * separate members beside TXT.rtf. The document tree is walked first: frames lead to tables and
 * blocks, blocks to fragments, and each fragment writes just the format words that differ from the
 * run state left by the one before. The walk also collects the fonts, colours and lists it meets,
 * so the header with their tables is built after the body and put in front of it. Whatever closes
 * an RTF group must also put back the run state saved when it was opened.
 */
#include "platform/text/CodePage.h"
#include "platform/text/RichText.h"
#include "platform/text/RtfParser.h"

#include <QFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <map>

namespace platform::text
{

namespace
{

constexpr double kTwipsPerPoint = 20.0;

// Rounds to the nearest twip rather than cutting, for negative values too: 12.5 points give 250,
// and -18 points give -360.
int twips(double points)
{
    return int(std::lround(points * kTwipsPerPoint));
}

// What the RTF state holds for the text written so far, so that only changes are written.
struct RunState {
    // The -1 values match no real run, so the first run written states its font, size and colour
    // in full. The other fields start at what RTF assumes when nothing is said.
    int font = -1;
    int halfPoints = -1;
    bool bold = false;
    bool italic = false;
    int underline = 0; // 0 none, else the control word index below
    // Colour fields hold numbers from colorIndex, which start at 1; 0 is the default colour.
    int underlineColor = 0;
    bool strike = false;
    bool doubleStrike = false;
    int foreground = -1;
    int background = 0;
    // At most one of this and baselineShift is nonzero, since writeRunFormat keeps a shift only
    // when vertical is 0.
    int vertical = 0; // 1 super, -1 sub
    int baselineShift = 0;
    int expand = 0;
    int capitals = 0; // 1 small caps, 2 all caps
    int strikeColor = 0;
    bool outline = false;
    int strokeWidth = 0;
    int strokeColor = 0;
};

// Text in the platform's escapes: 1252 bytes as \'hh, everything else as \uc0\uN.
void escapeInto(QByteArray &out, QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    // Grows to at least twice the present size, so that a long run of small appends does not
    // reallocate for each of them.
    if (out.capacity() - out.size() < text.size())
        out.reserve(std::max<qsizetype>(out.size() * 2, out.size() + text.size() + 64));
    for (QChar c : text) {
        const char16_t unit = c.unicode();
        switch (unit) {
        case u'\\':
            out += "\\\\";
            continue;
        case u'{':
            out += "\\{";
            continue;
        case u'}':
            out += "\\}";
            continue;
        case u'\t':
            out += '\t';
            continue;
        default:
            break;
        }
        if (unit >= 0x20 && unit < 0x80) {
            out += char(unit);
            continue;
        }
        unsigned char byte = 0;
        if (unit >= 0x80 && encodeCp1252(unit, byte)) {
            out += "\\'";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
            continue;
        }
        // The prefix takes 6 characters, the largest unit (65535) 5 digits and the closing space
        // 1, so 12 of the 16 are used at most.
        char escaped[16] = "\\uc0\\u";
        qsizetype length = 6;
        char digits[6];
        int count = 0;
        // Digits come out lowest first and are turned round by the next loop. The test on count
        // lets a zero unit still give one digit.
        for (unsigned v = unit; v > 0 || count == 0; v /= 10)
            digits[count++] = char('0' + v % 10);
        while (count > 0)
            escaped[length++] = digits[--count];
        escaped[length++] = ' ';
        out.append(escaped, length);
    }
}

// Indexed by RunState::underline, so the order here and the numbers chosen in writeRunFormat must
// change together.
const char *const kUnderlineWords[] = {"\\ulnone", "\\ul",   "\\uld",  "\\uldash",
                                       "\\ulwave", "\\uldb", "\\ulth", "\\ulw"};

// Meant for a single call of write(): the body, the tables and the package are only added to, and
// nothing resets them between calls.
class Writer
{
  public:
    Writer(const QTextDocument &document, bool rtfd) : m_document(document), m_rtfd(rtfd)
    {
        // White is therefore colour 1, and the first other colour met becomes 2.
        m_colors.push_back(QColor(255, 255, 255)); // the platform always lists white first
    }

    QByteArray write();
    // Complete once write() has returned. Members other than TXT.rtf are added only when writing
    // RTFD.
    FileWrapper package;

  private:
    void writeContent(QTextFrame::iterator it, int level);
    void writeTable(const QTextTable &table, int level);
    void writeBlock(const QTextBlock &block, int level);
    static QByteArray paragraphHeader(const QTextBlockFormat &format, int level, int list, int listLevel);
    void writeParagraphHeader(const QTextBlockFormat &format, int level, int list, int listLevel);
    void closeGroups();
    int listIndex(const QTextList *list);
    QByteArray listTable();
    void writeRunFormat(const QTextCharFormat &format);
    void writeText(QStringView text);
    void writeAttachment(const QTextCharFormat &format);
    void writePicture(const FileWrapper &file, const QTextImageFormat &format);
    int fontIndex(const QString &name);
    int colorIndex(const QColor &color);
    QString fontNameOf(const QTextCharFormat &format) const;
    QString memberName(const FileWrapper &file);

    // Held by reference, so the document must outlive the writer; m_lists likewise keeps pointers
    // to lists the document owns.
    const QTextDocument &m_document;
    bool m_rtfd;
    // The text without the header, which cannot be written until the walk has found the fonts,
    // colours and lists.
    QByteArray m_body;
    // The reverse of m_fonts: maps each name to its position there, which is the number after \f.
    std::map<QString, int> m_fontIndices;
    std::vector<QString> m_fonts;
    std::vector<QColor> m_colors;
    // Must match what a reader would hold at the end of m_body. A change of format written to the
    // body without updating this makes later runs leave out words they need.
    RunState m_state;
    // The last header written, compared as bytes with the next paragraph's to decide whether that
    // one has to be written.
    QByteArray m_paragraphHeader;
    bool m_firstParagraph = true;
    // Asks for the next header even if it equals the last one; set at the start of each table cell
    // and after a table.
    bool m_forceHeader = false;
    // A list's position here plus one is its number in \ls and in the list tables.
    std::vector<const QTextList *> m_lists;
    // Not empty exactly while a destination group is open in m_body; m_href says the same of a
    // link's field.
    QString m_destination;
    // The run state from before the group was opened, which is what a reader returns to at its
    // closing brace.
    RunState m_destinationSaved;
    QString m_href;
    RunState m_linkSaved;
};

// Numbers fonts in order of first use. Positions never change afterwards, as the body already
// refers to them.
int Writer::fontIndex(const QString &name)
{
    auto it = m_fontIndices.find(name);
    if (it != m_fontIndices.end())
        return it->second;
    const int index = int(m_fonts.size());
    m_fonts.push_back(name);
    m_fontIndices.emplace(name, index);
    return index;
}

// Looks the colour up by red, green and blue alone, so colours that differ only in alpha share an
// entry. The result is the position plus one, because entry 0 of the RTF table is the default
// colour.
int Writer::colorIndex(const QColor &color)
{
    const QColor rgb = color.toRgb();
    for (size_t i = 0; i < m_colors.size(); ++i)
        if (m_colors[i].red() == rgb.red() && m_colors[i].green() == rgb.green() &&
            m_colors[i].blue() == rgb.blue())
            return int(i) + 1;
    m_colors.push_back(rgb);
    return int(m_colors.size());
}

// Picks the name for the font table: the name stored on reading if it still fits the family,
// otherwise the family, then the document's default family, then Helvetica.
QString Writer::fontNameOf(const QTextCharFormat &format) const
{
    const QStringList families = format.fontFamilies().toStringList();
    QString family = families.isEmpty() ? format.stringProperty(QTextFormat::FontFamily) : families.first();
    if (family.isEmpty())
        family = m_document.defaultFont().family();
    const QString stored = format.stringProperty(RtfFontNameProperty);
    // The stored name stands as long as the font was not changed since it was read. A face name
    // that says bold or italic while the text no longer is gives way to its family's name, so
    // that the traits written with it decide.
    if (!stored.isEmpty() && (family == stored || family == displayFamilyOfFontName(stored))) {
        // The same weight limit as in writeRunFormat, so that the name chosen and the \b written
        // with it agree.
        const bool bold = format.fontWeight() >= QFont::DemiBold;
        // Cut until no part left says a trait the text lacks, so that the name written reads back
        // to itself (without the spaces before the cut, which the reader trims).
        QString name = stored;
        // Example: for "Foo-Bold-Italic" on text that is bold but upright, the part "Italic" is
        // cut, then "Bold" fits and the loop stops at "Foo-Bold". On plain text both go and "Foo"
        // is left. A dash at position 0 does not count, so a name is not cut to nothing there.
        for (qsizetype dash = name.lastIndexOf(QLatin1Char('-')); dash > 0;
             dash = name.lastIndexOf(QLatin1Char('-'))) {
            const QStringView face = QStringView(name).mid(dash + 1);
            const bool faceBold = face.contains(QLatin1String("Bold"), Qt::CaseInsensitive) ||
                                  face.contains(QLatin1String("Black"), Qt::CaseInsensitive) ||
                                  face.contains(QLatin1String("Heavy"), Qt::CaseInsensitive);
            const bool faceItalic = face.contains(QLatin1String("Italic"), Qt::CaseInsensitive) ||
                                    face.contains(QLatin1String("Oblique"), Qt::CaseInsensitive);
            if (!((faceBold && !bold) || (faceItalic && !format.fontItalic())))
                break;
            name.truncate(dash);
            name = name.trimmed();
        }
        return name;
    }
    return family.isEmpty() ? QStringLiteral("Helvetica") : family;
}

// Works out the complete state the run needs, then writes only the differences from m_state.
// Fields left at their defaults in next thereby switch off what the previous run had on.
void Writer::writeRunFormat(const QTextCharFormat &format)
{
    RunState next;
    next.font = fontIndex(fontNameOf(format));
    // A run without a point size takes the document's default; that is not positive when the
    // default font is sized in pixels, and then 12 is used.
    double size = format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize() : 0;
    if (size <= 0)
        size = m_document.defaultFont().pointSizeF() > 0 ? m_document.defaultFont().pointSizeF() : 12;
    // RTF gives sizes in half points, so 10.5 points become \fs21.
    next.halfPoints = int(std::lround(size * 2));
    next.bold = format.fontWeight() >= QFont::DemiBold;
    next.italic = format.fontItalic();
    switch (format.underlineStyle()) {
    case QTextCharFormat::NoUnderline:
        next.underline = 0;
        break;
    case QTextCharFormat::DotLine:
        next.underline = 2;
        break;
    case QTextCharFormat::DashUnderline:
    case QTextCharFormat::DashDotLine:
    case QTextCharFormat::DashDotDotLine:
        next.underline = 3;
        break;
    case QTextCharFormat::WaveUnderline:
        next.underline = 4;
        break;
    default: {
        const int kept = format.intProperty(RtfUnderlineProperty);
        next.underline = kept == 2 ? 5 : kept == 3 ? 6 : kept == 4 ? 7 : 1;
        break;
    }
    }
    if (format.fontUnderline() && next.underline == 0)
        next.underline = 1;
    // Looked up only when the run is underlined, so that an unused colour is not added to the
    // table.
    if (next.underline && format.hasProperty(QTextFormat::TextUnderlineColor) &&
        format.underlineColor().isValid())
        next.underlineColor = colorIndex(format.underlineColor());
    next.strike = format.fontStrikeOut();
    next.doubleStrike = next.strike && format.boolProperty(RtfDoubleStrikeProperty);
    if (next.strike && format.hasProperty(RtfStrikeColorProperty))
        next.strikeColor = colorIndex(format.colorProperty(RtfStrikeColorProperty));
    next.outline = format.boolProperty(RtfOutlineProperty);
    next.strokeWidth = format.intProperty(RtfStrokeWidthProperty);
    if (format.hasProperty(RtfStrokeColorProperty))
        next.strokeColor = colorIndex(format.colorProperty(RtfStrokeColorProperty));
    // Outline properties kept from reading win over the format's pen; the pen counts only when
    // neither of them is there.
    if (!format.hasProperty(RtfOutlineProperty) && !format.hasProperty(RtfStrokeWidthProperty) &&
        format.hasProperty(QTextFormat::TextOutline) && format.textOutline().style() != Qt::NoPen) {
        // An outline given here rather than read: the platform's hollow outline.
        next.outline = true;
        next.strokeWidth = 60;
    }
    // Without a brush the run asks for colour 0, which takes the text back to the default after a
    // coloured run.
    next.foreground = 0;
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        next.foreground = colorIndex(format.foreground().color());
    if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
        next.background = colorIndex(format.background().color());
    const int shift = format.intProperty(RtfBaselineShiftProperty);
    if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        next.vertical = shift > 0 ? 0 : 1;
    else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
        next.vertical = shift < 0 ? 0 : -1;
    next.baselineShift = next.vertical == 0 ? shift : 0;
    if (format.hasProperty(QTextFormat::FontLetterSpacing) &&
        format.fontLetterSpacingType() == QFont::AbsoluteSpacing)
        next.expand = twips(format.fontLetterSpacing());
    next.capitals = format.fontCapitalization() == QFont::SmallCaps      ? 1
                    : format.fontCapitalization() == QFont::AllUppercase ? 2
                                                                         : 0;

    // Both groups of words end with a space, which closes the last control word; without it the
    // first letters of the text would be read as part of that word.
    QByteArray words;
    if (next.font != m_state.font)
        words += "\\f" + QByteArray::number(next.font);
    if (next.bold != m_state.bold)
        words += next.bold ? "\\b" : "\\b0";
    if (next.italic != m_state.italic)
        words += next.italic ? "\\i" : "\\i0";
    if (next.halfPoints != m_state.halfPoints)
        words += "\\fs" + QByteArray::number(next.halfPoints);
    if (!words.isEmpty())
        words += ' ';
    QByteArray more;
    if (next.foreground != m_state.foreground)
        more += "\\cf" + QByteArray::number(next.foreground);
    if (next.background != m_state.background)
        more += "\\cb" + QByteArray::number(next.background);
    if (next.underline != m_state.underline ||
        (next.underline && next.underlineColor != m_state.underlineColor)) {
        more += kUnderlineWords[next.underline];
        if (next.underline)
            more += "\\ulc" + QByteArray::number(next.underlineColor);
    }
    // Switching off clears the single and the double form together, whichever was on.
    if (next.strike != m_state.strike || next.doubleStrike != m_state.doubleStrike ||
        (next.strike && next.strikeColor != m_state.strikeColor)) {
        if (!next.strike)
            more += "\\strike0\\striked0";
        else
            more += (next.doubleStrike ? "\\striked1\\strikec" : "\\strike\\strikec") +
                    QByteArray::number(next.strikeColor);
    }
    // The three outline values are written together whenever one changes, so a reader never
    // combines a new width with an old colour.
    if (next.outline != m_state.outline || next.strokeWidth != m_state.strokeWidth ||
        next.strokeColor != m_state.strokeColor) {
        more += (next.outline ? "\\outl" : "\\outl0") + QByteArray("\\strokewidth") +
                QByteArray::number(next.strokeWidth) + " \\strokec" + QByteArray::number(next.strokeColor);
    }
    if (next.vertical != m_state.vertical || next.baselineShift != m_state.baselineShift) {
        more += next.vertical > 0 ? "\\super" : next.vertical < 0 ? "\\sub" : "\\nosupersub";
        if (next.baselineShift > 0)
            more += "\\up" + QByteArray::number(next.baselineShift);
        else if (next.baselineShift < 0)
            more += "\\dn" + QByteArray::number(-next.baselineShift);
        else if (m_state.baselineShift != 0 && next.vertical != 0)
            more += "\\up0"; // \super and \sub leave a shift read before them in place
    }
    if (next.expand != m_state.expand)
        more += "\\expndtw" + QByteArray::number(next.expand);
    if (next.capitals != m_state.capitals)
        more += next.capitals == 1 ? "\\scaps" : next.capitals == 2 ? "\\caps" : "\\scaps0\\caps0";
    if (!more.isEmpty())
        words += more + ' ';
    m_body += words;
    // Done after all the comparisons above. The code that opens a group copies this state, and the
    // code that closes it puts the copy back.
    m_state = next;
}

void Writer::writeText(QStringView text)
{
    escapeInto(m_body, text);
}

// Returns either the name of a member identical to the file or a name no member has yet. The
// caller relies on this: if the name is found in the package, there is nothing to add.
QString Writer::memberName(const FileWrapper &file)
{
    // The package holds its names in UTF-8, where a lone surrogate does not survive: the text names
    // the member as the package will, or it would not find it when read back.
    QString name = QString::fromUtf8(file.fileName.toUtf8());
    // TXT.rtf is taken by the text itself, so an attachment of that name must be renamed.
    if (!isSafeFileName(name) || name == QLatin1String("TXT.rtf"))
        name = QStringLiteral("Attachment");
    const FileWrapper *existing = package.child(name);
    if (!existing)
        return name;
    // The same picture used twice is stored once, and both places in the text name the same
    // member.
    if (existing->isDirectory == file.isDirectory && existing->contents == file.contents &&
        existing->children == file.children)
        return name;
    // The number goes before the extension: a second, different photo.png becomes "photo 2.png". A
    // dot in first place does not start an extension, so ".notes" becomes ".notes 2".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = base + QLatin1Char(' ') + QString::number(n) + extension;
        if (!package.child(candidate))
            return candidate;
    }
}

// Puts a picture inline for plain RTF. The kind is told from the first bytes of the contents, not
// from the file name; folders and files that are neither PNG nor JPEG write nothing.
void Writer::writePicture(const FileWrapper &file, const QTextImageFormat &format)
{
    const bool png = file.contents.startsWith("\x89PNG\r\n\x1a\n");
    const bool jpeg = file.contents.startsWith("\xff\xd8\xff");
    if (file.isDirectory || (!png && !jpeg))
        return;
    // The size in twips kept with the attachment comes first; only without it is the size of the
    // image format converted.
    const int width = rtf::boundedStoredTwips(format.hasProperty(AttachmentWidthTwipsProperty)
                                                  ? format.intProperty(AttachmentWidthTwipsProperty)
                                                  : twips(format.width()));
    const int height = rtf::boundedStoredTwips(format.hasProperty(AttachmentHeightTwipsProperty)
                                                   ? format.intProperty(AttachmentHeightTwipsProperty)
                                                   : twips(format.height()));
    m_body += "{\\pict";
    m_body += png ? "\\pngblip" : "\\jpegblip";
    // The newline ends the control word. Without it the hex digits of the picture, which start
    // with 89 for a PNG, would be read as part of the height.
    m_body += "\\picwgoal" + QByteArray::number(width) + "\\pichgoal" + QByteArray::number(height) + '\n';
    m_body += file.contents.toHex();
    m_body += "}";
}

// Chooses among three forms: a stored picture goes back as \pict, plain RTF gets an inline
// picture, and RTFD gets a package member with a reference to it by name.
void Writer::writeAttachment(const QTextCharFormat &format)
{
    const std::optional<FileWrapper> file = attachmentOf(format);
    const QTextImageFormat image = format.toImageFormat();
    if (!file) {
        // 65532 is U+FFFC, the object replacement character, so the place of the attachment stays
        // in the text although there is no file to write.
        m_body += "\\uc0\\u65532 ";
        return;
    }
    if (format.hasProperty(RtfPictureProperty) && !file->isDirectory) {
        // A picture the view cannot draw goes back as it was read, in RTF and RTFD alike.
        const QStringList words = format.stringProperty(RtfPictureProperty).split(QLatin1Char(' '));
        // The property is a list split at spaces: the picture kind, then six numbers. A word that
        // is absent or not a number gives the fallback.
        const auto number = [&](int i, int fallback) {
            bool ok = false;
            const int v = words.value(i).toInt(&ok);
            return ok ? v : fallback;
        };
        // Only letters, digits and the minus sign are kept, so a brace, backslash or space in the
        // stored value cannot break up the group.
        QByteArray kind = words.value(0).toLatin1();
        kind.removeIf([](char c) {
            return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-');
        });
        m_body += "{\\pict";
        if (!kind.isEmpty())
            m_body += "\\" + kind;
        const char *names[] = {"\\picw", "\\pich", "\\picwgoal", "\\pichgoal", "\\picscalex", "\\picscaley"};
        const int defaults[] = {0, 0, 0, 0, 100, 100};
        for (int i = 0; i < 6; ++i) {
            // Word 0 is the kind, hence i + 1. Values equal to the default are left out:
            // "wmetafile8 100 50 0 0 100 100" gives \wmetafile8\picw100\pich50.
            const int v = number(i + 1, defaults[i]);
            if (v != defaults[i])
                m_body += names[i] + QByteArray::number(v);
        }
        // Ends the last control word before the hex data, as in writePicture.
        m_body += '\n';
        m_body += file->contents.toHex();
        m_body += "}";
        return;
    }
    if (!m_rtfd) {
        writePicture(*file, image);
        return;
    }
    // The name must be settled before the member is added, because it is the text's only link to
    // the file.
    const QString name = memberName(*file);
    if (!package.child(name)) {
        FileWrapper member = *file;
        member.fileName = name;
        package.children.push_back(std::move(member));
    }
    // An attachment keeps its stored size until it is resized; an icon is never resized.
    int width = twips(image.width());
    int height = twips(image.height());
    if (format.hasProperty(AttachmentWidthTwipsProperty)) {
        const int storedWidth = format.intProperty(AttachmentWidthTwipsProperty);
        const int storedHeight = format.intProperty(AttachmentHeightTwipsProperty);
        // Compares the size at which the stored one would be shown with the present size. Up to 20
        // twips, one point, counts as unchanged: shown 2000 against 2010 keeps the stored size,
        // while 2000 against 2040 writes the present one. Width and height must both agree.
        const QSizeF shown =
            rtf::shownPictureSize(QSizeF(storedWidth / kTwipsPerPoint, storedHeight / kTwipsPerPoint));
        if (format.boolProperty(AttachmentIconProperty) || (std::abs(twips(shown.width()) - width) <= 20 &&
                                                            std::abs(twips(shown.height()) - height) <= 20)) {
            width = storedWidth;
            height = storedHeight;
        }
    }
    m_body += "{{\\NeXTGraphic ";
    // The name goes through the escapes like ordinary text, so braces, backslashes and letters
    // outside ASCII in it do not disturb the group.
    writeText(name);
    m_body += " \\width" + QByteArray::number(rtf::boundedStoredTwips(width)) + " \\height" +
              QByteArray::number(rtf::boundedStoredTwips(height)) +
              " \\appleattachmentpadding0 \\appleembedtype0 \\appleaqc\n}\xac}";
}

// Writes the header whatever the last one was, and records it. It closes no groups, so a caller
// must do that first, or the paragraph words would land inside a link or note.
void Writer::writeParagraphHeader(const QTextBlockFormat &format, int level, int list, int listLevel)
{
    QByteArray header = paragraphHeader(format, level, list, listLevel);
    m_body += header;
    m_paragraphHeader = std::move(header);
    m_firstParagraph = false;
    m_forceHeader = false;
}

// Depends on nothing but its arguments, as writeBlock compares the result byte by byte with the
// previous header. It starts from \pard, which resets the paragraph, so values at their defaults
// can be left out.
QByteArray Writer::paragraphHeader(const QTextBlockFormat &format, int level, int list, int listLevel)
{
    QByteArray words = "\\pard";
    // Level 0 is text outside tables; a cell of an outer table gets \intbl\itap1, a cell of a
    // table inside it \itap2.
    if (level > 0)
        words += "\\intbl\\itap" + QByteArray::number(level);
    for (const QTextOption::Tab &tab : format.tabPositions()) {
        // The word for the kind must stand before the \tx it belongs to. A left tab is what \tx
        // means by itself.
        switch (tab.type) {
        case QTextOption::LeftTab:
            break;
        case QTextOption::CenterTab:
            words += "\\tqc";
            break;
        case QTextOption::RightTab:
            words += "\\tqr";
            break;
        case QTextOption::DelimiterTab:
            words += "\\tqdec";
            break;
        }
        words += "\\tx" + QByteArray::number(twips(tab.position));
    }
    if (format.leftMargin() != 0)
        words += "\\li" + QByteArray::number(twips(format.leftMargin()));
    if (format.textIndent() != 0)
        words += "\\fi" + QByteArray::number(twips(format.textIndent()));
    if (format.rightMargin() != 0)
        words += "\\ri" + QByteArray::number(twips(format.rightMargin()));
    if (format.topMargin() != 0)
        words += "\\sb" + QByteArray::number(twips(format.topMargin()));
    if (format.bottomMargin() != 0)
        words += "\\sa" + QByteArray::number(twips(format.bottomMargin()));
    if (format.hasProperty(QTextFormat::LineHeightType)) {
        switch (format.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            // With \slmult1, 240 stands for single spacing, hence the factor 2.4: 150 percent
            // gives \sl360. At 100 percent nothing is needed after \pard.
            if (format.lineHeight() != 100)
                words +=
                    "\\sl" + QByteArray::number(int(std::lround(format.lineHeight() * 2.4))) + "\\slmult1";
            break;
        case QTextBlockFormat::MinimumHeight:
            words += "\\sl" + QByteArray::number(twips(format.lineHeight())) + "\\slmult0";
            break;
        case QTextBlockFormat::FixedHeight:
            // A negative \sl means an exact height and a positive one a minimum: 12 points give
            // \sl-240 here and \sl240 in the case above.
            words += "\\sl-" + QByteArray::number(twips(format.lineHeight())) + "\\slmult0";
            break;
        default:
            break;
        }
    }
    words += format.layoutDirection() == Qt::RightToLeft ? "\\rtlpar" : "\\pardirnatural";
    // Alignment is written only if it was set on the block; otherwise the direction of the text
    // decides, which an explicit \ql would override.
    if (format.hasProperty(QTextFormat::BlockAlignment)) {
        const Qt::Alignment a = format.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            words += "\\qc";
        else if (a & Qt::AlignJustify)
            words += "\\qj";
        else if (a & Qt::AlignRight)
            words += "\\qr";
        else if (a & Qt::AlignLeft)
            words += "\\ql";
    }
    words += "\\partightenfactor0\n\n";
    // The number refers to the list override that listTable writes under the same value, so both
    // must come from listIndex.
    if (list > 0)
        words += "\\ls" + QByteArray::number(list) + "\\ilvl" + QByteArray::number(listLevel) + ' ';
    return words;
}

// A link is always opened inside a destination, so it is closed first. Its two braces end \fldrslt
// and \field. With both open, the state left at the end is the one from before the destination.
void Writer::closeGroups()
{
    if (!m_href.isEmpty()) {
        m_body += "}}";
        m_state = m_linkSaved;
        m_href.clear();
    }
    if (!m_destination.isEmpty()) {
        m_body += "}";
        m_state = m_destinationSaved;
        m_destination.clear();
    }
}

// Lists are told apart by pointer: two lists with equal formats still get separate numbers, so
// their counting stays separate.
int Writer::listIndex(const QTextList *list)
{
    for (size_t i = 0; i < m_lists.size(); ++i)
        if (m_lists[i] == list)
            return int(i) + 1;
    m_lists.push_back(list);
    return int(m_lists.size());
}

namespace
{

// Qt counts a list's indent from 1 and RTF its levels from 0: indent 1 is level 0. Values out of
// range are held at the nearest end.
int levelOfList(const QTextList *list)
{
    return std::clamp(list->format().indent() - 1, 0, rtf::kMaxListLevels - 1);
}

// The platform's number format (\levelnfc) and marker of each list style; bullets are 23.
struct ListStyleWords {
    QTextListFormat::Style style;
    int numberFormat;
    const char *marker;
};
// Disc is not listed because wordsOf falls back to it, for styles it does not know as well. Circle
// and square share 23 with it and differ in marker and bullet.
constexpr ListStyleWords kListStyles[] = {
    {QTextListFormat::ListDecimal, 0, "{decimal}"},
    {QTextListFormat::ListUpperRoman, 1, "{upper-roman}"},
    {QTextListFormat::ListLowerRoman, 2, "{lower-roman}"},
    {QTextListFormat::ListUpperAlpha, 3, "{upper-alpha}"},
    {QTextListFormat::ListLowerAlpha, 4, "{lower-alpha}"},
    {QTextListFormat::ListCircle, 23, "{circle}"},
    {QTextListFormat::ListSquare, 23, "{square}"},
};

const ListStyleWords &wordsOf(QTextListFormat::Style style)
{
    static constexpr ListStyleWords disc{QTextListFormat::ListDisc, 23, "{disc}"};
    for (const ListStyleWords &words : kListStyles)
        if (words.style == style)
            return words;
    return disc;
}

int numberFormatOf(QTextListFormat::Style style)
{
    return wordsOf(style).numberFormat;
}

const char *markerOf(QTextListFormat::Style style)
{
    return wordsOf(style).marker;
}

char16_t bulletOf(QTextListFormat::Style style)
{
    return style == QTextListFormat::ListCircle   ? 0x25E6
           : style == QTextListFormat::ListSquare ? 0x25AA
                                                  : 0x2022;
}

// Gives the visible marker that goes into \listtext. For numbered lists Qt supplies the text for
// this block's position in its list.
QString markerTextOf(const QTextList *list, const QTextBlock &block)
{
    if (numberFormatOf(list->format().style()) == 23)
        return QString(QChar(bulletOf(list->format().style())));
    return list->itemText(block);
}

} // namespace

// Writes a definition and an override for each list in m_lists, both numbered by position from 1.
// It must run after the body, since writeBlock is what fills m_lists.
QByteArray Writer::listTable()
{
    QByteArray table = "{\\*\\listtable";
    QByteArray overrides = "{\\*\\listoverridetable";
    for (size_t i = 0; i < m_lists.size(); ++i) {
        const QTextListFormat format = m_lists[i]->format();
        const int id = int(i) + 1;
        const int nfc = numberFormatOf(format.style());
        const bool numbered = nfc != 23;
        QString marker = QString::fromLatin1(markerOf(format.style()));
        // The stored marker is used only while the number format it was read with still holds. A
        // list changed from decimal (0) to upper roman (1) gets a marker built from its present
        // style.
        if (format.hasProperty(RtfListMarkerProperty) &&
            format.intProperty(RtfListNumberFormatProperty) == nfc)
            marker = format.stringProperty(RtfListMarkerProperty);
        else if (numbered)
            marker = format.numberPrefix() + marker + format.numberSuffix();
        const int start =
            format.hasProperty(RtfListStartProperty) ? format.intProperty(RtfListStartProperty) : 1;
        table += "{\\list\\listtemplateid" + QByteArray::number(id) + "\\listhybrid";
        // Levels are known by their order in the list, so a list at level 2 needs entries for 0
        // and 1 before its own; all three carry the same format.
        for (int level = 0; level <= levelOfList(m_lists[i]); ++level) {
            table += "{\\listlevel\\levelnfc" + QByteArray::number(nfc) + "\\levelnfcn" +
                     QByteArray::number(nfc) + "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat" +
                     QByteArray::number(start) + "\\levelspace360\\levelindent0{\\*\\levelmarker ";
            escapeInto(table, marker);
            table += "}{\\leveltext\\leveltemplateid" + QByteArray::number(id * 100 + level + 1);
            QByteArray numbers;
            if (numbered) {
                const QString prefix = format.numberPrefix();
                const QString suffix = format.numberSuffix();
                // The level text starts with its length in one \'hh byte, counting prefix, number
                // and suffix and held to 60. With prefix "(" and suffix ")" at level 0 the length
                // is 3, giving \'03(\'00) and the number's place \'02.
                const qsizetype length = std::min<qsizetype>(prefix.size() + 1 + suffix.size(), 60);
                table += "\\'" + QByteArray::number(int(length), 16).rightJustified(2, '0');
                escapeInto(table, prefix.left(length - 1));
                // The number's place is marked by a byte holding the level itself.
                table += "\\'" + QByteArray::number(level, 16).rightJustified(2, '0');
                // The suffix gets the room left after the prefix and the number: with a prefix of
                // 70 characters the prefix is cut to 59 and the suffix to none, so the text still
                // has the 60 announced.
                escapeInto(table, suffix.left(length - 1 - std::min(prefix.size(), length - 1)));
                numbers = "\\'" + QByteArray::number(int(std::min<qsizetype>(prefix.size() + 1, 60)), 16)
                                      .rightJustified(2, '0');
            } else {
                // A bullet is one character long and holds no number, so \levelnumbers stays
                // empty.
                table += "\\'01";
                escapeInto(table, QString(QChar(bulletOf(format.style()))));
            }
            // Each level sits 720 twips further in, with the marker hanging 360 to the left:
            // \li720 for level 0, \li1440 for level 1.
            table += ";}{\\levelnumbers" + numbers + ";}\\fi-360\\li" +
                     QByteArray::number(720 * (level + 1)) + "\\lin" + QByteArray::number(720 * (level + 1)) +
                     " }";
        }
        table += "{\\listname ;}\\listid" + QByteArray::number(id) + "}";
        overrides += "{\\listoverride\\listid" + QByteArray::number(id) + "\\listoverridecount0\\ls" +
                     QByteArray::number(id) + "}";
    }
    return table + "}\n" + overrides + "}\n";
}

// Writes one paragraph without its ending, which is left to writeContent or to the cell. For each
// fragment the order is groups, run format, list marker, then text.
void Writer::writeBlock(const QTextBlock &block, int level)
{
    const QTextList *list = block.textList();
    const int listNumber = list ? listIndex(list) : 0;
    const int listLevel = list ? levelOfList(list) : 0;
    // A paragraph header is written only where what it says changes, as the platform does.
    const QByteArray header = paragraphHeader(block.blockFormat(), level, listNumber, listLevel);
    if (m_firstParagraph || m_forceHeader || header != m_paragraphHeader) {
        closeGroups();
        m_body += header;
        m_paragraphHeader = header;
        m_firstParagraph = false;
        m_forceHeader = false;
    }
    // The marker waits until the first fragment's format has been written, so that it is shown in
    // it. A paragraph with no fragments gets its marker after the loop.
    bool markerWritten = !list;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        const QString destination = format.stringProperty(RtfDestinationProperty);
        const QString href = format.isAnchor() ? format.anchorHref() : QString();
        // A link lies inside its destination, so a change of destination closes the link too, even
        // if the address stays the same; the step for links below then opens it again in the new
        // place.
        if (destination != m_destination || (href != m_href && !m_href.isEmpty())) {
            if (!m_href.isEmpty()) {
                m_body += "}}";
                m_state = m_linkSaved;
                m_href.clear();
            }
            if (destination != m_destination) {
                if (!m_destination.isEmpty()) {
                    m_body += "}";
                    m_state = m_destinationSaved;
                }
                if (!destination.isEmpty()) {
                    // A note the body does not show goes back into its own destination.
                    m_destinationSaved = m_state;
                    QString word = destination;
                    // A leading star asks for the \* form, by which readers skip a destination
                    // they do not know: "*abc" opens {\*\abc and "abc" opens {\abc.
                    const bool starred = word.startsWith(QLatin1Char('*'));
                    if (starred)
                        word.remove(0, 1);
                    word.removeIf([](QChar c) { return !(c >= QLatin1Char('a') && c <= QLatin1Char('z')); });
                    m_body += starred ? "{\\*\\" : "{\\";
                    m_body += word.toLatin1() + ' ';
                }
                // Keeps the property's full text, not the reduced word, since the next fragment is
                // compared with the property.
                m_destination = destination;
            }
        }
        // An open link with another address has been closed above, so m_href is empty here if the
        // two differ, and no second field is opened inside the first.
        if (href != m_href) {
            if (!href.isEmpty()) {
                m_linkSaved = m_state;
                QString target = href;
                // A quote would end the address inside HYPERLINK "...", so it is written in its
                // percent form.
                target.replace(QLatin1Char('"'), QLatin1String("%22"));
                m_body += "{\\field{\\*\\fldinst{HYPERLINK \"";
                writeText(target);
                m_body += "\"}}{\\fldrslt ";
            }
            m_href = href;
        }
        // Must follow the opening and closing of groups, as both can change the state that the
        // differences are taken from.
        writeRunFormat(format);
        if (!markerWritten) {
            m_body += "{\\listtext\t";
            writeText(markerTextOf(list, block));
            m_body += "\t}";
            markerWritten = true;
        }
        const QString text = fragment.text();
        const bool attachment = format.hasProperty(AttachmentFileProperty);
        qsizetype start = 0;
        // One fragment can hold several attachments of equal format with text between them. Text
        // up to each placeholder goes out first, then the attachment. A placeholder character
        // without a file property is written as plain text.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != QChar(QChar::ObjectReplacementCharacter) || !attachment)
                continue;
            writeText(QStringView(text).mid(start, i - start));
            writeAttachment(format);
            start = i + 1;
        }
        writeText(QStringView(text).mid(start));
    }
    if (!markerWritten) {
        m_body += "{\\listtext\t";
        writeText(markerTextOf(list, block));
        m_body += "\t}";
    }
    // Groups end with the paragraph, so the paragraph break written next stands outside them. A
    // link that runs on into the next paragraph gets a new field there.
    closeGroups();
}

// Used for the whole document and for the contents of one cell; level counts the tables around it.
// Tables lead back here through writeTable, one level deeper.
void Writer::writeContent(QTextFrame::iterator it, int level)
{
    for (; !it.atEnd(); ++it) {
        if (const QTextFrame *frame = it.currentFrame()) {
            if (const auto *table = qobject_cast<const QTextTable *>(frame)) {
                writeTable(*table, level + 1);
                // The paragraph after a table must state its own header, to leave the cell
                // settings behind.
                m_forceHeader = true;
            } else {
                // Frames that are not tables have no form of their own here: their paragraphs are
                // written in line at the same level.
                writeContent(frame->begin(), level);
            }
            continue;
        }
        const QTextBlock block = it.currentBlock();
        QTextFrame::iterator next = it;
        ++next;
        // The empty paragraph that holds a table's place is not a paragraph of the text.
        if (!next.atEnd() && next.currentFrame() && block.text().isEmpty() && !block.textList())
            continue;
        writeBlock(block, level);
        // The last paragraph gets no break: inside a table \cell ends it, and at the end of the
        // document a break would add an empty paragraph.
        if (next.atEnd())
            continue;
        // Before a table the paragraph ends with \par: other readers take the paragraphs that end
        // with a backslash and a newline into the table's first cell.
        QTextFrame::iterator after = next;
        // Looks past an empty paragraph that may only hold the table's place. The loop will drop
        // that one, so the present paragraph is really the last before the table.
        if (!next.currentFrame() && next.currentBlock().text().isEmpty() && !next.currentBlock().textList())
            ++after;
        const bool beforeTable = !after.atEnd() && after.currentFrame();
        m_body += beforeTable ? "\\par\n" : "\\\n";
    }
}

namespace
{

// Holds a border between 0 and 1000 twips, that is 50 points.
int borderTwips(double points)
{
    return std::clamp(twips(points), 0, 1000);
}

} // namespace

// Writes each row in two passes over its columns: first the definitions, each ending in \cellx,
// then the contents, each ending in a cell mark.
void Writer::writeTable(const QTextTable &table, int level)
{
    level = std::min(level, rtf::kMaxTableDepth);
    const QTextTableFormat format = table.format();
    const int columns = table.columns();
    // Columns without a width of their own share 8640 twips evenly: 2880 each for three. The lower
    // limit of 1 keeps the right edges rising.
    std::vector<int> widths(size_t(columns), columns > 0 ? std::max(1, 8640 / columns) : 1440);
    const QList<QTextLength> constraints = format.columnWidthConstraints();
    // A fixed width is converted from points and a percentage is taken of 8640, so 25 percent is
    // 2160. Columns beyond the list of constraints keep the even share.
    for (int c = 0; c < columns && c < constraints.size(); ++c) {
        const QTextLength &length = constraints[c];
        if (length.type() == QTextLength::FixedLength)
            widths[size_t(c)] = std::max(1, twips(length.rawValue()));
        else if (length.type() == QTextLength::PercentageLength)
            widths[size_t(c)] = std::max(1, int(std::lround(8640 * length.rawValue() / 100)));
    }
    // Without a stored value the left edge is the negative of the \trgaph108 written with each
    // row.
    const int left =
        format.hasProperty(RtfTableLeftProperty) ? format.intProperty(RtfTableLeftProperty) : -108;
    // Right edges, added up from the left edge, because \cellx takes positions and not widths.
    // Three columns of 2880 from -108 give 2772, 5652 and 8532.
    std::vector<int> bounds;
    int x = left;
    for (int w : widths)
        bounds.push_back(x += w);
    const QByteArray itap = QByteArray::number(level);
    for (int r = 0; r < table.rows(); ++r) {
        QByteArray row = "\\itap" + itap + "\\trowd \\taflags1 \\trgaph108\\trleft" +
                         QByteArray::number(left) +
                         " \\trbrdrt\\brdrnil \\trbrdrl\\brdrnil \\trbrdrr\\brdrnil \n";
        // Steps by the column span, so a cell over several columns gets one definition, ending at
        // the edge of its last column.
        for (int c = 0; c < columns;) {
            const QTextTableCell cell = table.cellAt(r, c);
            const QTextTableCellFormat f = cell.format().toTableCellFormat();
            const int span = std::max(1, cell.columnSpan());
            const auto alignment = f.verticalAlignment();
            row += alignment == QTextCharFormat::AlignMiddle   ? "\\clvertalc "
                   : alignment == QTextCharFormat::AlignBottom ? "\\clvertalb "
                                                               : "\\clvertalt ";
            if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
                row += "\\clcbpat" + QByteArray::number(colorIndex(f.background().color())) + ' ';
            else
                row += "\\clshdrawnil ";
            // cellAt returns the cell that covers the position, so a different starting row means
            // it came down from above. Such a part is marked as merged, and the row where the cell
            // starts as the first of the merge.
            if (cell.row() != r)
                row += "\\clvmrg ";
            else if (cell.rowSpan() > 1)
                row += "\\clvmgf ";
            // Right edge of the last column covered less the left edge of the first: with the
            // edges above, a cell over columns 1 and 2 is 8532 - 2772 = 5760 wide.
            const int width =
                bounds[size_t(std::min(c + span, columns) - 1)] - (c > 0 ? bounds[size_t(c - 1)] : left);
            row += "\\clwWidth" + QByteArray::number(width) + "\\clftsWidth3 ";
            const struct {
                const char *word;
                double width;
                QTextFrameFormat::BorderStyle style;
                QBrush brush;
            } sides[] = {{"\\clbrdrt", f.topBorder(), f.topBorderStyle(), f.topBorderBrush()},
                         {"\\clbrdrl", f.leftBorder(), f.leftBorderStyle(), f.leftBorderBrush()},
                         {"\\clbrdrb", f.bottomBorder(), f.bottomBorderStyle(), f.bottomBorderBrush()},
                         {"\\clbrdrr", f.rightBorder(), f.rightBorderStyle(), f.rightBorderBrush()}};
            for (const auto &side : sides) {
                row += side.word;
                if (side.width <= 0 || side.style == QTextFrameFormat::BorderStyle_None) {
                    row += "\\brdrnil ";
                    continue;
                }
                row += side.style == QTextFrameFormat::BorderStyle_Double   ? "\\brdrdb"
                       : side.style == QTextFrameFormat::BorderStyle_Dotted ? "\\brdrdot"
                       : side.style == QTextFrameFormat::BorderStyle_Dashed ? "\\brdrdash"
                                                                            : "\\brdrs";
                row += "\\brdrw" + QByteArray::number(borderTwips(side.width));
                // A colour first met here can still be added, since the colour table is written
                // after the whole body.
                if (side.brush.style() != Qt::NoBrush)
                    row += "\\brdrcf" + QByteArray::number(colorIndex(side.brush.color()));
                row += ' ';
            }
            const struct {
                const char *word;
                int property;
                double value;
            } paddings[] = {{"\\clpadt", QTextFormat::TableCellTopPadding, f.topPadding()},
                            {"\\clpadl", QTextFormat::TableCellLeftPadding, f.leftPadding()},
                            {"\\clpadb", QTextFormat::TableCellBottomPadding, f.bottomPadding()},
                            {"\\clpadr", QTextFormat::TableCellRightPadding, f.rightPadding()}};
            // Padding that was not set is left out rather than written as 0, so the reader's
            // default applies.
            for (const auto &padding : paddings)
                if (f.hasProperty(padding.property))
                    row += padding.word + QByteArray::number(std::max(0, twips(padding.value))) + ' ';
            // Must come last for the cell: \cellx completes the definition, and words after it
            // belong to the next one.
            row +=
                "\\gaph\\cellx" + QByteArray::number(bounds[size_t(std::min(c + span, columns) - 1)]) + '\n';
            c += span;
        }
        m_body += row;
        // Steps exactly as the pass above did, so that the row has as many cell marks as
        // definitions.
        for (int c = 0; c < columns;) {
            const QTextTableCell cell = table.cellAt(r, c);
            const int span = std::max(1, cell.columnSpan());
            // A cell's first paragraph always states its header, even when the cell before ended
            // with the same one.
            m_forceHeader = true;
            if (cell.row() == r) {
                writeContent(cell.begin(), level);
            } else {
                // The part of a cell from a row above: an empty cell merged into it.
                closeGroups();
                writeParagraphHeader(QTextBlockFormat(), level, 0, 0);
            }
            // Cells and rows of inner tables have their own end marks; \cell and \row would end
            // those of the outermost table.
            m_body += level > 1 ? "\\nestcell " : "\\cell ";
            c += span;
        }
        if (level > 1)
            m_body += "\\nestrow\n";
        else
            m_body += r + 1 == table.rows() ? "\\lastrow\\row\n" : "\\row\n";
    }
    m_forceHeader = true;
}

// Puts an empty TXT.rtf first in the package, walks the document, then builds the header and fills
// that member. The order matters: the tables can be written only when the body has named all it
// uses.
QByteArray Writer::write()
{
    package.isDirectory = true;
    package.children.push_back(FileWrapper{QStringLiteral("TXT.rtf"), false, {}, {}});
    writeContent(m_document.rootFrame()->begin(), 0);
    // A document without any text fragment names no font, and the font table should still hold
    // one.
    if (m_fonts.empty())
        fontIndex(QStringLiteral("Helvetica"));

    QByteArray out =
        "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2822\n\\cocoatextscaling0\\cocoaplatform0{\\fonttbl";
    // The number written is the position in m_fonts, the same one the body's \f words use.
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        out += "\\f" + QByteArray::number(qulonglong(i)) + "\\fnil\\fcharset0 ";
        QString name = m_fonts[i];
        // A semicolon ends an entry of the font table, so it cannot be part of a name.
        name.remove(QLatin1Char(';'));
        escapeInto(out, name);
        out += ";";
    }
    // The semicolon right after \colortbl is the empty entry 0, the default colour. This is why
    // colorIndex counts from 1.
    out += "}\n{\\colortbl;";
    for (const QColor &c : m_colors)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
               QByteArray::number(c.blue()) + ";";
    // One empty entry for colour 0 and one for each colour after it, to keep this table in step
    // with the one above.
    out += "}\n{\\*\\expandedcolortbl;";
    for (size_t i = 0; i < m_colors.size(); ++i)
        out += ";";
    out += "}\n";
    if (!m_lists.empty())
        out += listTable();
    // The page is 595 by 842 points with margins of 72, whatever page size the document has.
    out += "\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\n";
    out += m_body;
    out += "}";
    package.children.front().contents = out;
    return out;
}

} // namespace

// Has no package to put files in: pictures go inline, and attachments that cannot be written as
// \pict are left out.
QByteArray writeRtf(const QTextDocument &document)
{
    Writer writer(document, false);
    return writer.write();
}

// The bytes returned by write() can be ignored, since the package holds them as TXT.rtf.
FileWrapper rtfdWrapperOf(const QTextDocument &document)
{
    Writer writer(document, true);
    writer.write();
    return writer.package;
}

// The package as one run of bytes, for places that cannot take a folder.
QByteArray writeRtfd(const QTextDocument &document)
{
    return writeSerializedFileWrapper(rtfdWrapperOf(document));
}

// The result is that of writing the package to disk; building it reports no failure of its own.
bool writeRtfdPackage(const QTextDocument &document, const QString &path)
{
    return writeFileWrapperToDisk(rtfdWrapperOf(document), path);
}

} // namespace platform::text
