#include "platform/text/RichText.h"

#include "platform/text/RtfParser.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextImageFormat>
#include <QUrl>

namespace platform::text
{

namespace
{

constexpr double kTwipsPerPoint = 20.0;
const char kCounterProperty[] = "qmAttachmentCounter";

QUrl imageUrlOf(int key)
{
    return QUrl(QStringLiteral("qm-attachment:image/%1").arg(key));
}

// A file that is not a picture shows as a page with a folded corner and its name underneath.
QImage fileIconImage(const QString &name, bool isDirectory)
{
    QFont font;
    font.setPointSizeF(9);
    const QFontMetricsF metrics(font);
    const QString label = metrics.elidedText(name, Qt::ElideMiddle, 160);
    const int width = qMax(40, int(metrics.horizontalAdvance(label)) + 8);
    const int height = 40 + int(metrics.height()) + 4;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF page((width - 28) / 2.0, 2, 28, 36);
    painter.setPen(QPen(QColor(90, 90, 90), 1));
    painter.setBrush(isDirectory ? QColor(120, 170, 230) : QColor(250, 250, 250));
    QPolygonF outline;
    outline << page.topLeft() << QPointF(page.right() - 8, page.top())
            << QPointF(page.right(), page.top() + 8) << page.bottomRight() << page.bottomLeft();
    painter.drawPolygon(outline);
    painter.drawLine(QPointF(page.right() - 8, page.top()), QPointF(page.right() - 8, page.top() + 8));
    painter.drawLine(QPointF(page.right() - 8, page.top() + 8), QPointF(page.right(), page.top() + 8));
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, 40, width, metrics.height() + 4), Qt::AlignHCenter | Qt::AlignTop, label);
    return image;
}

QString splitCamelCase(const QString &s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (i > 0 && s[i].isUpper() && s[i - 1].isLower())
            out.append(QLatin1Char(' '));
        out.append(s[i]);
    }
    return out;
}

QTextCharFormat charFormatOf(const rtf::CharProps &c, const rtf::Tables &tables)
{
    QTextCharFormat f;
    if (const rtf::Font *font = tables.font(c.font); font && !font->name.isEmpty()) {
        const QString family = displayFamilyOfFontName(font->name);
        f.setFontFamilies(family == font->name ? QStringList{family} : QStringList{family, font->name});
        f.setProperty(RtfFontNameProperty, font->name);
    }
    f.setFontPointSize(c.halfPoints / 2.0);
    f.setFontWeight(c.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(c.italic);
    switch (c.underline) {
    case rtf::Underline::None:
        break;
    case rtf::Underline::Single:
        f.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        break;
    case rtf::Underline::Dotted:
        f.setUnderlineStyle(QTextCharFormat::DotLine);
        break;
    case rtf::Underline::Dash:
        f.setUnderlineStyle(QTextCharFormat::DashUnderline);
        break;
    case rtf::Underline::Wave:
        f.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        break;
    case rtf::Underline::Double:
    case rtf::Underline::Thick:
    case rtf::Underline::Word:
        f.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        f.setProperty(RtfUnderlineProperty, int(c.underline));
        break;
    }
    if (c.underline != rtf::Underline::None && tables.color(c.underlineColor).isValid())
        f.setUnderlineColor(tables.color(c.underlineColor));
    if (c.strike) {
        f.setFontStrikeOut(true);
        if (c.doubleStrike)
            f.setProperty(RtfDoubleStrikeProperty, true);
    }
    if (const QColor fg = tables.color(c.foreground); fg.isValid())
        f.setForeground(fg);
    if (const QColor bg = tables.color(c.background); bg.isValid())
        f.setBackground(bg);
    if (c.vertical == rtf::Vertical::Super)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (c.vertical == rtf::Vertical::Sub)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (c.strike && tables.color(c.strikeColor).isValid())
        f.setProperty(RtfStrikeColorProperty, tables.color(c.strikeColor));
    if (c.outline || c.strokeWidth != 0) {
        const QColor stroke = tables.color(c.strokeColor);
        if (c.outline)
            f.setProperty(RtfOutlineProperty, true);
        if (c.strokeWidth != 0)
            f.setProperty(RtfStrokeWidthProperty, c.strokeWidth);
        if (stroke.isValid())
            f.setProperty(RtfStrokeColorProperty, stroke);
        const QColor fg = tables.color(c.foreground);
        f.setTextOutline(QPen(stroke.isValid() ? stroke : fg.isValid() ? fg : QColor(Qt::black), 1));
    }
    if (c.baselineShift != 0) {
        f.setProperty(RtfBaselineShiftProperty, c.baselineShift);
        if (c.vertical == rtf::Vertical::Normal)
            f.setVerticalAlignment(c.baselineShift > 0 ? QTextCharFormat::AlignSuperScript
                                                       : QTextCharFormat::AlignSubScript);
    }
    if (c.expandTwips != 0) {
        f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        f.setFontLetterSpacing(c.expandTwips / kTwipsPerPoint);
    }
    if (c.smallCaps)
        f.setFontCapitalization(QFont::SmallCaps);
    else if (c.allCaps)
        f.setFontCapitalization(QFont::AllUppercase);
    if (!c.href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(c.href);
    }
    return f;
}

QTextBlockFormat blockFormatOf(const rtf::ParaProps &p)
{
    QTextBlockFormat f;
    switch (p.alignment) {
    case rtf::Alignment::Natural:
        break;
    case rtf::Alignment::Left:
        f.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        break;
    case rtf::Alignment::Center:
        f.setAlignment(Qt::AlignHCenter);
        break;
    case rtf::Alignment::Right:
        f.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        break;
    case rtf::Alignment::Justified:
        f.setAlignment(Qt::AlignJustify);
        break;
    }
    if (p.leftIndent)
        f.setLeftMargin(p.leftIndent / kTwipsPerPoint);
    if (p.rightIndent)
        f.setRightMargin(p.rightIndent / kTwipsPerPoint);
    if (p.firstIndent)
        f.setTextIndent(p.firstIndent / kTwipsPerPoint);
    if (p.spaceBefore)
        f.setTopMargin(p.spaceBefore / kTwipsPerPoint);
    if (p.spaceAfter)
        f.setBottomMargin(p.spaceAfter / kTwipsPerPoint);
    if (p.lineSpacing != 0) {
        if (p.lineMultiple)
            f.setLineHeight(std::abs(p.lineSpacing) * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
        else if (p.lineSpacing > 0)
            f.setLineHeight(p.lineSpacing / kTwipsPerPoint, QTextBlockFormat::MinimumHeight);
        else
            f.setLineHeight(-p.lineSpacing / kTwipsPerPoint, QTextBlockFormat::FixedHeight);
    }
    if (!p.tabs.empty()) {
        QList<QTextOption::Tab> tabs;
        for (const rtf::TabStop &t : p.tabs) {
            QTextOption::Tab tab;
            tab.position = t.twips / kTwipsPerPoint;
            switch (t.kind) {
            case rtf::TabKind::Left:
                tab.type = QTextOption::LeftTab;
                break;
            case rtf::TabKind::Center:
                tab.type = QTextOption::CenterTab;
                break;
            case rtf::TabKind::Right:
                tab.type = QTextOption::RightTab;
                break;
            case rtf::TabKind::Decimal:
                tab.type = QTextOption::DelimiterTab;
                tab.delimiter = QLatin1Char('.');
                break;
            }
            tabs.append(tab);
        }
        f.setTabPositions(tabs);
    }
    if (p.rightToLeft)
        f.setLayoutDirection(Qt::RightToLeft);
    return f;
}

QString safeAttachmentName(QString name)
{
    name.replace(QLatin1Char('/'), QLatin1Char(':'));
    name.remove(QChar(0));
    if (!isSafeFileName(name))
        name = QStringLiteral("Attachment");
    return name;
}

class DocumentSink final : public rtf::Sink
{
  public:
    DocumentSink(QTextDocument &document, const FileWrapper *package)
        : document_(document), cursor_(&document), package_(package)
    {
    }

    void text(const QString &run, const rtf::CharProps &props) override
    {
        if (!(props == lastProps_) || !haveLast_) {
            lastFormat_ = charFormatOf(props, *tables);
            lastProps_ = props;
            haveLast_ = true;
        }
        cursor_.insertText(run, lastFormat_);
    }
    void paragraphEnd(const rtf::ParaProps &props) override
    {
        cursor_.setBlockFormat(blockFormatOf(props));
        cursor_.insertBlock();
    }
    void attachment(const QString &name, int widthTwips, int heightTwips,
                    const rtf::CharProps &props) override
    {
        FileWrapper file;
        file.fileName = safeAttachmentName(name.trimmed());
        if (package_) {
            const FileWrapper *member = package_->child(name);
            if (!member)
                member = package_->child(name.trimmed());
            if (member)
                file = *member;
        }
        insert(file, widthTwips, heightTwips, props);
    }
    void picture(const QByteArray &bytes, rtf::PictureKind kind, int widthTwips, int heightTwips,
                 const rtf::CharProps &props) override
    {
        if (kind == rtf::PictureKind::Other)
            return;
        FileWrapper file;
        file.fileName = QStringLiteral("image%1.%2")
                            .arg(++pictures_)
                            .arg(kind == rtf::PictureKind::Png ? QLatin1String("png") : QLatin1String("jpg"));
        file.contents = bytes;
        insert(file, widthTwips, heightTwips, props);
    }
    void finish(const rtf::ParaProps &props) override { cursor_.setBlockFormat(blockFormatOf(props)); }

  private:
    void insert(const FileWrapper &file, int widthTwips, int heightTwips, const rtf::CharProps &props)
    {
        cursor_.setCharFormat(charFormatOf(props, *tables));
        const QSizeF size = widthTwips > 0 && heightTwips > 0
                                ? QSizeF(widthTwips / kTwipsPerPoint, heightTwips / kTwipsPerPoint)
                                : QSizeF();
        insertAttachment(cursor_, file, size);
        if (widthTwips > 0 && heightTwips > 0) {
            // Keep the stored size so that an untouched attachment is written back as it was.
            QTextCursor last(cursor_);
            last.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
            QTextCharFormat extra;
            extra.setProperty(AttachmentWidthTwipsProperty, widthTwips);
            extra.setProperty(AttachmentHeightTwipsProperty, heightTwips);
            last.mergeCharFormat(extra);
        }
    }

    QTextDocument &document_;
    QTextCursor cursor_;
    const FileWrapper *package_;
    rtf::CharProps lastProps_;
    QTextCharFormat lastFormat_;
    bool haveLast_ = false;
    int pictures_ = 0;
};

bool readInto(const QByteArray &rtfData, QTextDocument &document, const FileWrapper *package)
{
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    document.clear();
    rtf::ParseStatus status;
    {
        DocumentSink sink(document, package);
        QTextCursor batch(&document);
        batch.beginEditBlock();
        status = rtf::parse(rtfData, sink);
        batch.endEditBlock();
    }
    if (status != rtf::ParseStatus::Ok)
        document.clear();
    document.setUndoRedoEnabled(undo);
    return status == rtf::ParseStatus::Ok;
}

} // namespace

QString displayFamilyOfFontName(const QString &fontName)
{
    QString family = fontName.trimmed();
    const qsizetype dash = family.lastIndexOf(QLatin1Char('-'));
    if (dash > 2)
        family = family.left(dash);
    family.replace(QLatin1Char('-'), QLatin1Char(' '));
    if (family.contains(QLatin1Char(' ')))
        return family;
    for (const char *suffix : {"PSMT", "MT", "PS"}) {
        const QLatin1String s(suffix);
        if (family.size() > s.size() + 2 && family.endsWith(s)) {
            family.chop(s.size());
            break;
        }
    }
    return splitCamelCase(family);
}

bool readRtf(const QByteArray &rtf, QTextDocument &document)
{
    return readInto(rtf, document, nullptr);
}

bool appendRtf(const QByteArray &rtf, QTextDocument &document)
{
    QTextDocument piece;
    piece.setDefaultFont(document.defaultFont());
    // The piece numbers its pictures on from the document's, so that their names do not meet.
    const int before = document.property(kCounterProperty).toInt();
    piece.setProperty(kCounterProperty, before);
    if (!readRtf(rtf, piece))
        return false;
    const int after = piece.property(kCounterProperty).toInt();
    for (int key = before + 1; key <= after; ++key)
        document.addResource(QTextDocument::ImageResource, imageUrlOf(key),
                             piece.resource(QTextDocument::ImageResource, imageUrlOf(key)));
    document.setProperty(kCounterProperty, after);
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    end.insertFragment(QTextDocumentFragment(&piece));
    return true;
}

bool readRtfdWrapper(const FileWrapper &rtfd, QTextDocument &document)
{
    const FileWrapper *text = rtfd.isDirectory ? rtfd.child(QStringLiteral("TXT.rtf")) : nullptr;
    if (!text || text->isDirectory) {
        document.clear();
        return false;
    }
    return readInto(text->contents, document, &rtfd);
}

bool readRtfd(const QByteArray &serializedRtfd, QTextDocument &document)
{
    const std::optional<FileWrapper> wrapper = readSerializedFileWrapper(serializedRtfd);
    if (!wrapper) {
        document.clear();
        return false;
    }
    return readRtfdWrapper(*wrapper, document);
}

bool readRtfdPackage(const QString &path, QTextDocument &document)
{
    const std::optional<FileWrapper> wrapper = readFileWrapperFromDisk(path);
    if (!wrapper || !wrapper->isDirectory) {
        document.clear();
        return false;
    }
    return readRtfdWrapper(*wrapper, document);
}

void insertAttachment(QTextCursor &cursor, const FileWrapper &file, QSizeF size)
{
    QTextDocument *document = cursor.document();
    const int key = document->property(kCounterProperty).toInt() + 1;
    document->setProperty(kCounterProperty, key);

    QImage image;
    if (!file.isDirectory)
        image.loadFromData(file.contents);
    const bool isPicture = !image.isNull();
    if (!isPicture)
        image = fileIconImage(file.fileName, file.isDirectory);
    document->addResource(QTextDocument::ImageResource, imageUrlOf(key), image);

    QTextImageFormat format;
    format.merge(cursor.charFormat());
    format.setObjectType(QTextFormat::ImageObject);
    format.setName(imageUrlOf(key).toString());
    if (isPicture && size.isValid() && !size.isEmpty()) {
        const QSizeF shown = rtf::shownPictureSize(size);
        format.setWidth(shown.width());
        format.setHeight(shown.height());
    } else {
        format.setWidth(image.width());
        format.setHeight(image.height());
    }
    format.setProperty(AttachmentKeyProperty, key);
    format.setProperty(AttachmentFileProperty, QVariant::fromValue(file));
    format.setProperty(AttachmentFileNameProperty, file.fileName);
    if (!isPicture)
        format.setProperty(AttachmentIconProperty, true);
    format.clearProperty(QTextFormat::AnchorHref);
    format.clearProperty(QTextFormat::IsAnchor);
    cursor.insertText(QString(QChar(QChar::ObjectReplacementCharacter)), format);
}

std::optional<FileWrapper> attachmentOf(const QTextFormat &format)
{
    const QVariant value = format.property(AttachmentFileProperty);
    if (!value.canConvert<FileWrapper>())
        return std::nullopt;
    return value.value<FileWrapper>();
}

std::optional<FileWrapper> attachmentAt(const QTextDocument &document, int position)
{
    if (position < 0 || position >= document.characterCount() ||
        document.characterAt(position) != QChar(QChar::ObjectReplacementCharacter))
        return std::nullopt;
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    cursor.setPosition(position + 1);
    return attachmentOf(cursor.charFormat());
}

} // namespace platform::text
