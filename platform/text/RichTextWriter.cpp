#include "platform/text/CodePage.h"
#include "platform/text/RichText.h"
#include "platform/text/RtfParser.h"

#include <QFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>

#include <cmath>
#include <map>

namespace platform::text
{

namespace
{

constexpr double kTwipsPerPoint = 20.0;

int twips(double points)
{
    return int(std::lround(points * kTwipsPerPoint));
}

// What the RTF state holds for the text written so far, so that only changes are written.
struct RunState {
    int font = -1;
    int halfPoints = -1;
    bool bold = false;
    bool italic = false;
    int underline = 0; // 0 none, else the control word index below
    int underlineColor = 0;
    bool strike = false;
    bool doubleStrike = false;
    int foreground = -1;
    int background = 0;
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
        out += "\\uc0\\u" + QByteArray::number(unsigned(unit)) + ' ';
    }
}

const char *const kUnderlineWords[] = {"\\ulnone", "\\ul",   "\\uld",  "\\uldash",
                                       "\\ulwave", "\\uldb", "\\ulth", "\\ulw"};

class Writer
{
  public:
    Writer(const QTextDocument &document, bool rtfd) : document_(document), rtfd_(rtfd)
    {
        colors_.push_back(QColor(255, 255, 255)); // the platform always lists white first
    }

    QByteArray write();
    FileWrapper package;

  private:
    void writeBlock(const QTextBlock &block);
    void writeParagraphHeader(const QTextBlockFormat &format);
    void writeRunFormat(const QTextCharFormat &format);
    void writeText(QStringView text);
    void writeAttachment(const QTextCharFormat &format);
    void writePicture(const FileWrapper &file, const QTextImageFormat &format);
    int fontIndex(const QString &name);
    int colorIndex(const QColor &color);
    QString fontNameOf(const QTextCharFormat &format) const;
    QString memberName(const FileWrapper &file);

    const QTextDocument &document_;
    bool rtfd_;
    QByteArray body_;
    std::map<QString, int> fontIndices_;
    std::vector<QString> fonts_;
    std::vector<QColor> colors_;
    RunState state_;
    QTextBlockFormat paragraphFormat_;
    bool firstParagraph_ = true;
    QString href_;
    RunState linkSaved_;
    bool needSpace_ = false;
};

int Writer::fontIndex(const QString &name)
{
    auto it = fontIndices_.find(name);
    if (it != fontIndices_.end())
        return it->second;
    const int index = int(fonts_.size());
    fonts_.push_back(name);
    fontIndices_.emplace(name, index);
    return index;
}

int Writer::colorIndex(const QColor &color)
{
    const QColor rgb = color.toRgb();
    for (size_t i = 0; i < colors_.size(); ++i)
        if (colors_[i].red() == rgb.red() && colors_[i].green() == rgb.green() &&
            colors_[i].blue() == rgb.blue())
            return int(i) + 1;
    colors_.push_back(rgb);
    return int(colors_.size());
}

QString Writer::fontNameOf(const QTextCharFormat &format) const
{
    const QStringList families = format.fontFamilies().toStringList();
    QString family = families.isEmpty() ? format.stringProperty(QTextFormat::FontFamily) : families.first();
    if (family.isEmpty())
        family = document_.defaultFont().family();
    const QString stored = format.stringProperty(RtfFontNameProperty);
    // The stored name stands as long as the font was not changed since it was read. A face name
    // that says bold or italic while the text no longer is gives way to its family's name, so
    // that the traits written with it decide.
    if (!stored.isEmpty() && (family == stored || family == displayFamilyOfFontName(stored))) {
        const qsizetype dash = stored.lastIndexOf(QLatin1Char('-'));
        const QString face = dash > 0 ? stored.mid(dash + 1) : QString();
        const bool faceBold = face.contains(QLatin1String("Bold"), Qt::CaseInsensitive) ||
                              face.contains(QLatin1String("Black"), Qt::CaseInsensitive) ||
                              face.contains(QLatin1String("Heavy"), Qt::CaseInsensitive);
        const bool faceItalic = face.contains(QLatin1String("Italic"), Qt::CaseInsensitive) ||
                                face.contains(QLatin1String("Oblique"), Qt::CaseInsensitive);
        const bool bold = format.fontWeight() >= QFont::DemiBold;
        if ((faceBold && !bold) || (faceItalic && !format.fontItalic()))
            return stored.left(dash);
        return stored;
    }
    return family.isEmpty() ? QStringLiteral("Helvetica") : family;
}

void Writer::writeRunFormat(const QTextCharFormat &format)
{
    RunState next;
    next.font = fontIndex(fontNameOf(format));
    double size = format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize() : 0;
    if (size <= 0)
        size = document_.defaultFont().pointSizeF() > 0 ? document_.defaultFont().pointSizeF() : 12;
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
    if (!format.hasProperty(RtfOutlineProperty) && !format.hasProperty(RtfStrokeWidthProperty) &&
        format.hasProperty(QTextFormat::TextOutline) && format.textOutline().style() != Qt::NoPen) {
        // An outline given here rather than read: the platform's hollow outline.
        next.outline = true;
        next.strokeWidth = 60;
    }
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

    QByteArray words;
    if (next.font != state_.font)
        words += "\\f" + QByteArray::number(next.font);
    if (next.bold != state_.bold)
        words += next.bold ? "\\b" : "\\b0";
    if (next.italic != state_.italic)
        words += next.italic ? "\\i" : "\\i0";
    if (next.halfPoints != state_.halfPoints)
        words += "\\fs" + QByteArray::number(next.halfPoints);
    if (!words.isEmpty())
        words += ' ';
    QByteArray more;
    if (next.foreground != state_.foreground)
        more += "\\cf" + QByteArray::number(next.foreground);
    if (next.background != state_.background)
        more += "\\cb" + QByteArray::number(next.background);
    if (next.underline != state_.underline ||
        (next.underline && next.underlineColor != state_.underlineColor)) {
        more += kUnderlineWords[next.underline];
        if (next.underline)
            more += "\\ulc" + QByteArray::number(next.underlineColor);
    }
    if (next.strike != state_.strike || next.doubleStrike != state_.doubleStrike ||
        (next.strike && next.strikeColor != state_.strikeColor)) {
        if (!next.strike)
            more += "\\strike0\\striked0";
        else
            more += (next.doubleStrike ? "\\striked1\\strikec" : "\\strike\\strikec") +
                    QByteArray::number(next.strikeColor);
    }
    if (next.outline != state_.outline || next.strokeWidth != state_.strokeWidth ||
        next.strokeColor != state_.strokeColor) {
        more += (next.outline ? "\\outl" : "\\outl0") + QByteArray("\\strokewidth") +
                QByteArray::number(next.strokeWidth) + " \\strokec" + QByteArray::number(next.strokeColor);
    }
    if (next.vertical != state_.vertical || next.baselineShift != state_.baselineShift) {
        more += next.vertical > 0 ? "\\super" : next.vertical < 0 ? "\\sub" : "\\nosupersub";
        if (next.baselineShift > 0)
            more += "\\up" + QByteArray::number(next.baselineShift);
        else if (next.baselineShift < 0)
            more += "\\dn" + QByteArray::number(-next.baselineShift);
        else if (state_.baselineShift != 0 && next.vertical != 0)
            more += "\\up0"; // \super and \sub leave a shift read before them in place
    }
    if (next.expand != state_.expand)
        more += "\\expndtw" + QByteArray::number(next.expand);
    if (next.capitals != state_.capitals)
        more += next.capitals == 1 ? "\\scaps" : next.capitals == 2 ? "\\caps" : "\\scaps0\\caps0";
    if (!more.isEmpty())
        words += more + ' ';
    body_ += words;
    state_ = next;
}

void Writer::writeText(QStringView text)
{
    escapeInto(body_, text);
}

QString Writer::memberName(const FileWrapper &file)
{
    QString name = file.fileName;
    if (!isSafeFileName(name) || name == QLatin1String("TXT.rtf"))
        name = QStringLiteral("Attachment");
    const FileWrapper *existing = package.child(name);
    if (!existing)
        return name;
    if (existing->isDirectory == file.isDirectory && existing->contents == file.contents &&
        existing->children == file.children)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 %2%3").arg(base).arg(n).arg(extension);
        if (!package.child(candidate))
            return candidate;
    }
}

void Writer::writePicture(const FileWrapper &file, const QTextImageFormat &format)
{
    const bool png = file.contents.startsWith("\x89PNG\r\n\x1a\n");
    const bool jpeg = file.contents.startsWith("\xff\xd8\xff");
    if (file.isDirectory || (!png && !jpeg))
        return;
    const int width = format.hasProperty(AttachmentWidthTwipsProperty)
                          ? format.intProperty(AttachmentWidthTwipsProperty)
                          : twips(format.width());
    const int height = format.hasProperty(AttachmentHeightTwipsProperty)
                           ? format.intProperty(AttachmentHeightTwipsProperty)
                           : twips(format.height());
    body_ += "{\\pict";
    body_ += png ? "\\pngblip" : "\\jpegblip";
    body_ += "\\picwgoal" + QByteArray::number(width) + "\\pichgoal" + QByteArray::number(height) + '\n';
    body_ += file.contents.toHex();
    body_ += "}";
}

void Writer::writeAttachment(const QTextCharFormat &format)
{
    const std::optional<FileWrapper> file = attachmentOf(format);
    const QTextImageFormat image = format.toImageFormat();
    if (!file) {
        body_ += "\\uc0\\u65532 ";
        return;
    }
    if (!rtfd_) {
        writePicture(*file, image);
        return;
    }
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
        const QSizeF shown =
            rtf::shownPictureSize(QSizeF(storedWidth / kTwipsPerPoint, storedHeight / kTwipsPerPoint));
        if (format.boolProperty(AttachmentIconProperty) || (std::abs(twips(shown.width()) - width) <= 20 &&
                                                            std::abs(twips(shown.height()) - height) <= 20)) {
            width = storedWidth;
            height = storedHeight;
        }
    }
    body_ += "{{\\NeXTGraphic ";
    writeText(name);
    body_ += " \\width" + QByteArray::number(width) + " \\height" + QByteArray::number(height) +
             " \\appleattachmentpadding0 \\appleembedtype0 \\appleaqc\n}\xac}";
}

void Writer::writeParagraphHeader(const QTextBlockFormat &format)
{
    QByteArray words = "\\pard";
    for (const QTextOption::Tab &tab : format.tabPositions()) {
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
            if (format.lineHeight() != 100)
                words +=
                    "\\sl" + QByteArray::number(int(std::lround(format.lineHeight() * 2.4))) + "\\slmult1";
            break;
        case QTextBlockFormat::MinimumHeight:
            words += "\\sl" + QByteArray::number(twips(format.lineHeight())) + "\\slmult0";
            break;
        case QTextBlockFormat::FixedHeight:
            words += "\\sl-" + QByteArray::number(twips(format.lineHeight())) + "\\slmult0";
            break;
        default:
            break;
        }
    }
    words += format.layoutDirection() == Qt::RightToLeft ? "\\rtlpar" : "\\pardirnatural";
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
    body_ += words;
}

void Writer::writeBlock(const QTextBlock &block)
{
    // A paragraph header is written only where the paragraph's format changes, as the platform does.
    if (firstParagraph_ || block.blockFormat() != paragraphFormat_) {
        if (!href_.isEmpty()) {
            body_ += "}}";
            state_ = linkSaved_;
            href_.clear();
        }
        writeParagraphHeader(block.blockFormat());
        paragraphFormat_ = block.blockFormat();
        firstParagraph_ = false;
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        const QString href = format.isAnchor() ? format.anchorHref() : QString();
        if (href != href_) {
            if (!href_.isEmpty()) {
                body_ += "}}";
                state_ = linkSaved_;
            }
            if (!href.isEmpty()) {
                linkSaved_ = state_;
                QString target = href;
                target.replace(QLatin1Char('"'), QLatin1String("%22"));
                body_ += "{\\field{\\*\\fldinst{HYPERLINK \"";
                writeText(target);
                body_ += "\"}}{\\fldrslt ";
            }
            href_ = href;
        }
        writeRunFormat(format);
        const QString text = fragment.text();
        const bool attachment = format.hasProperty(AttachmentFileProperty);
        qsizetype start = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != QChar(QChar::ObjectReplacementCharacter) || !attachment)
                continue;
            writeText(QStringView(text).mid(start, i - start));
            writeAttachment(format);
            start = i + 1;
        }
        writeText(QStringView(text).mid(start));
    }
    if (!href_.isEmpty()) {
        body_ += "}}";
        state_ = linkSaved_;
        href_.clear();
    }
}

QByteArray Writer::write()
{
    package.isDirectory = true;
    package.children.push_back(FileWrapper{QStringLiteral("TXT.rtf"), false, {}, {}});
    for (QTextBlock block = document_.begin(); block.isValid(); block = block.next()) {
        if (block != document_.begin())
            body_ += "\\\n";
        writeBlock(block);
    }
    if (fonts_.empty())
        fontIndex(QStringLiteral("Helvetica"));

    QByteArray out =
        "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2822\n\\cocoatextscaling0\\cocoaplatform0{\\fonttbl";
    for (size_t i = 0; i < fonts_.size(); ++i) {
        out += "\\f" + QByteArray::number(qulonglong(i)) + "\\fnil\\fcharset0 ";
        QString name = fonts_[i];
        name.remove(QLatin1Char(';'));
        escapeInto(out, name);
        out += ";";
    }
    out += "}\n{\\colortbl;";
    for (const QColor &c : colors_)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
               QByteArray::number(c.blue()) + ";";
    out += "}\n{\\*\\expandedcolortbl;";
    for (size_t i = 0; i < colors_.size(); ++i)
        out += ";";
    out += "}\n\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\n";
    out += body_;
    out += "}";
    package.children.front().contents = out;
    return out;
}

} // namespace

QByteArray writeRtf(const QTextDocument &document)
{
    Writer writer(document, false);
    return writer.write();
}

FileWrapper rtfdWrapperOf(const QTextDocument &document)
{
    Writer writer(document, true);
    writer.write();
    return writer.package;
}

QByteArray writeRtfd(const QTextDocument &document)
{
    return writeSerializedFileWrapper(rtfdWrapperOf(document));
}

bool writeRtfdPackage(const QTextDocument &document, const QString &path)
{
    return writeFileWrapperToDisk(rtfdWrapperOf(document), path);
}

} // namespace platform::text
