/*
 * Fills a QTextDocument from RTF or RTFD and reads attachments and plain text back out of it. The
 * read functions first find the RTF bytes, then readInto parses them into a DocumentSink, which
 * turns paragraphs, tables, lists and pictures into cursor edits, with helpers translating
 * attributes into Qt formats. An attachment becomes one object character whose format carries the
 * file and names an image resource. A counter kept on the document numbers these resources, so
 * every insertion must draw its key from it. Decoded pictures and file icons are shared between
 * documents through two caches behind one mutex.
 */
#include "platform/text/RichText.h"

#include "platform/text/RtfStructure.h"

#include <QCache>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <functional>
#include <map>

namespace platform::text
{

// DocumentSink calls this before its definition further down. It stays outside the unnamed
// namespace so that both places name the same function.
void insertPlaceholder(QTextCursor &cursor, const FileWrapper &file, QSizeF size, const QString &picture);

namespace
{

constexpr double kTwipsPerPoint = 20.0;
// Dynamic property of the document that holds the last attachment key given out.
const char kCounterProperty[] = "qmAttachmentCounter";

// The one place that builds a picture's name: the resource is stored under it and the image format
// refers to it, so both must use this function with the same key.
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
    // Elided in the middle so that the start of the name and its extension both stay visible.
    const QString label = metrics.elidedText(name, Qt::ElideMiddle, 160);
    // The label gets 4 pixels of air on each side, and a short name still leaves room for the
    // page. A label 100 wide gives an image of 108, with the page starting at (108 - 28) / 2 = 40.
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

// Puts a space only where a capital follows a small letter: "LucidaGrande" becomes "Lucida
// Grande", while a run of capitals stays together.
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

// Translates what Qt can draw and keeps the rest as properties, so that writing can give back what
// was read. A colour the tables answer with an invalid QColor is left unset, which lets the view's
// own colour show.
QTextCharFormat charFormatOf(const rtf::CharProps &c, const rtf::Tables &tables)
{
    QTextCharFormat f;
    if (const rtf::Font *font = tables.font(c.font); font && !font->name.isEmpty()) {
        const QString family = displayFamilyOfFontName(font->name);
        // The stored name follows as a second choice, for systems that know the font only under
        // that name.
        f.setFontFamilies(family == font->name ? QStringList{family} : QStringList{family, font->name});
        f.setProperty(RtfFontNameProperty, font->name);
    }
    // Stored in half-points: 25 gives 12.5 points.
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
        // Qt draws these three as a single line, so the real kind is kept beside it.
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
        // The outline takes the stroke colour, else the text colour, else black, as a pen needs
        // some colour.
        f.setTextOutline(QPen(stroke.isValid() ? stroke : fg.isValid() ? fg : QColor(Qt::black), 1));
    }
    if (c.baselineShift != 0) {
        f.setProperty(RtfBaselineShiftProperty, c.baselineShift);
        // An explicit superscript or subscript wins over the shift. Otherwise the sign picks the
        // nearest thing Qt draws, and the exact amount survives only in the property.
        if (c.vertical == rtf::Vertical::Normal)
            f.setVerticalAlignment(c.baselineShift > 0 ? QTextCharFormat::AlignSuperScript
                                                       : QTextCharFormat::AlignSubScript);
    }
    if (c.expandTwips != 0) {
        f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        f.setFontLetterSpacing(c.expandTwips / kTwipsPerPoint);
    }
    // Qt holds a single capitalization, so small caps win when both are set.
    if (c.smallCaps)
        f.setFontCapitalization(QFont::SmallCaps);
    else if (c.allCaps)
        f.setFontCapitalization(QFont::AllUppercase);
    if (!c.href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(c.href);
    }
    if (!c.destination.isEmpty())
        f.setProperty(RtfDestinationProperty, c.destination);
    return f;
}

// Zero values are left unset, which means the same in Qt and keeps the formats small. Lengths are
// divided by 20, so an indent of 720 twips becomes 36 points.
QTextBlockFormat blockFormatOf(const rtf::ParaProps &p)
{
    QTextBlockFormat f;
    switch (p.alignment) {
    case rtf::Alignment::Natural:
        break;
    case rtf::Alignment::Left:
        // Without AlignAbsolute Qt would mirror left and right in a right-to-left paragraph.
        // Natural sets nothing, so there the direction decides.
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
        // A multiple counts 240 as one line, so 360 gives 150 percent. Otherwise the sign chooses:
        // 280 is a minimum height of 14 points and -280 a fixed height of 14. Zero leaves Qt's
        // normal spacing.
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

// Makes a stored name fit to be one path component: "a/b.txt" becomes "a:b.txt". A name that is
// still unusable, such as an empty one or "..", becomes "Attachment"; names are not made unique.
QString safeAttachmentName(QString name)
{
    name.replace(QLatin1Char('/'), QLatin1Char(':'));
    name.remove(QChar(0));
    if (!isSafeFileName(name))
        name = QStringLiteral("Attachment");
    return name;
}

QTextFrameFormat::BorderStyle borderStyleOf(rtf::BorderStyle style)
{
    switch (style) {
    case rtf::BorderStyle::None:
        return QTextFrameFormat::BorderStyle_None;
    case rtf::BorderStyle::Double:
        return QTextFrameFormat::BorderStyle_Double;
    case rtf::BorderStyle::Dotted:
        return QTextFrameFormat::BorderStyle_Dotted;
    case rtf::BorderStyle::Dashed:
        return QTextFrameFormat::BorderStyle_Dashed;
    case rtf::BorderStyle::Single:
    case rtf::BorderStyle::Thick:
        break;
    }
    return QTextFrameFormat::BorderStyle_Solid;
}

// The padding and borders arrays share one order of sides: 0 top, 1 left, 2 bottom, 3 right.
QTextTableCellFormat cellFormatOf(const rtf::CellDef &def, const rtf::Tables &tables)
{
    QTextTableCellFormat f;
    if (const QColor background = tables.color(def.background); background.isValid())
        f.setBackground(background);
    const double padding[4] = {def.padding[0] / kTwipsPerPoint, def.padding[1] / kTwipsPerPoint,
                               def.padding[2] / kTwipsPerPoint, def.padding[3] / kTwipsPerPoint};
    // A negative padding means that none was given, so the table's own padding applies; zero is a
    // real value and is set.
    if (def.padding[0] >= 0)
        f.setTopPadding(padding[0]);
    if (def.padding[1] >= 0)
        f.setLeftPadding(padding[1]);
    if (def.padding[2] >= 0)
        f.setBottomPadding(padding[2]);
    if (def.padding[3] >= 0)
        f.setRightPadding(padding[3]);
    if (def.alignment == rtf::CellAlignment::Center)
        f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    else if (def.alignment == rtf::CellAlignment::Bottom)
        f.setVerticalAlignment(QTextCharFormat::AlignBottom);
    for (int side = 0; side < 4; ++side) {
        const rtf::Border &b = def.borders[side];
        if (b.style == rtf::BorderStyle::None)
            continue;
        // A border without a width counts as 20 twips, one point. Thick has no style of its own in
        // Qt and is drawn solid at double width: 30 twips give 3 points instead of 1.5.
        const double width = (b.widthTwips > 0 ? b.widthTwips : 20) / kTwipsPerPoint *
                             (b.style == rtf::BorderStyle::Thick ? 2 : 1);
        const QColor colour = tables.color(b.color);
        const QBrush brush(colour.isValid() ? colour : QColor(Qt::black));
        const auto style = borderStyleOf(b.style);
        switch (side) {
        case 0:
            f.setTopBorder(width);
            f.setTopBorderBrush(brush);
            f.setTopBorderStyle(style);
            break;
        case 1:
            f.setLeftBorder(width);
            f.setLeftBorderBrush(brush);
            f.setLeftBorderStyle(style);
            break;
        case 2:
            f.setBottomBorder(width);
            f.setBottomBorderBrush(brush);
            f.setBottomBorderStyle(style);
            break;
        default:
            f.setRightBorder(width);
            f.setRightBorderBrush(brush);
            f.setRightBorderStyle(style);
            break;
        }
    }
    return f;
}

// Chooses in order of precision: a marker word that names a shape, then the number format, then
// the bullet character in the level's text. What matches none of them shows as a disc.
QTextListFormat::Style listStyleOf(const rtf::ListLevel &level)
{
    const QString marker = level.marker;
    if (marker.contains(QLatin1String("{circle}")) || marker.contains(QLatin1String("{hyphen}")))
        return QTextListFormat::ListCircle;
    if (marker.contains(QLatin1String("{square}")) || marker.contains(QLatin1String("{box}")))
        return QTextListFormat::ListSquare;
    switch (level.numberFormat) {
    case 0:
        return QTextListFormat::ListDecimal;
    case 1:
        return QTextListFormat::ListUpperRoman;
    case 2:
        return QTextListFormat::ListLowerRoman;
    case 3:
        return QTextListFormat::ListUpperAlpha;
    case 4:
        return QTextListFormat::ListLowerAlpha;
    default:
        break;
    }
    if (level.text.contains(QChar(0x25E6)))
        return QTextListFormat::ListCircle;
    if (level.text.contains(QChar(0x25AA)) || level.text.contains(QChar(0x25A0)))
        return QTextListFormat::ListSquare;
    return QTextListFormat::ListDisc;
}

QTextListFormat listFormatOf(const rtf::ListLevel &level, int levelNumber)
{
    QTextListFormat f;
    f.setStyle(listStyleOf(level));
    // Qt counts indents from 1, levels here from 0.
    f.setIndent(levelNumber + 1);
    if (int(f.style()) >= int(QTextListFormat::ListUpperRoman) || f.style() == QTextListFormat::ListDecimal ||
        f.style() == QTextListFormat::ListLowerAlpha || f.style() == QTextListFormat::ListUpperAlpha) {
        // The level's text around its own number: "(%1)" gives "(" and ")".
        const QString &text = level.text;
        // In the level's text a character with a code below 10 stands for the number of the level
        // with that code. At level 0 the text "(", U+0000, ")" puts this at 1, with "(" before it
        // and ")" after. It stays -1 when the own number does not occur, and then no prefix or
        // suffix is set.
        qsizetype number = -1;
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i].unicode() < 10 && text[i].unicode() == char16_t(levelNumber)) {
                number = i;
                break;
            }
        if (number >= 0) {
            QString prefix = text.left(number);
            QString suffix = text.mid(number + 1);
            // Drops the places of other levels' numbers, which Qt's fixed prefix and suffix cannot
            // fill in.
            auto printable = [](QString s) {
                s.removeIf([](QChar c) { return c.unicode() < 10; });
                return s;
            };
            f.setNumberPrefix(printable(prefix));
            f.setNumberSuffix(printable(suffix));
        }
    }
    if (!level.marker.isEmpty())
        f.setProperty(RtfListMarkerProperty, level.marker);
    // Kept even when the style already shows it, because several formats fall back to the same Qt
    // style.
    f.setProperty(RtfListNumberFormatProperty, level.numberFormat);
    if (level.startAt != 1)
        f.setProperty(RtfListStartProperty, level.startAt);
    return f;
}

// Compares beginnings, so a kind word with a number behind it, such as "wmetafile8", still
// matches. An unknown kind becomes "dat".
QString pictureExtension(const QByteArray &kindWord)
{
    if (kindWord.startsWith("wmetafile"))
        return QStringLiteral("wmf");
    if (kindWord.startsWith("emfblip"))
        return QStringLiteral("emf");
    if (kindWord.startsWith("macpict"))
        return QStringLiteral("pict");
    if (kindWord.startsWith("dibitmap") || kindWord.startsWith("wbitmap"))
        return QStringLiteral("bmp");
    return QStringLiteral("dat");
}

// Receives the finished blocks in document order and writes them at m_cursor. Between calls the
// cursor stands in an empty block, ready for the next one: a paragraph opens that block itself, a
// table leaves the cursor behind it. package is borrowed and must outlive the sink; it is null for
// RTF without files.
class DocumentSink final : public rtf::StructureSink
{
  public:
    DocumentSink(QTextDocument &document, const FileWrapper *package)
        : m_cursor(&document), m_package(package)
    {
    }

  protected:
    void bodyParagraph(rtf::Paragraph &&paragraph) override
    {
        insertParagraph(m_cursor, paragraph);
        // Opens the block for whatever follows. lastParagraph does not do this, or each document
        // would end with one empty paragraph too many.
        m_cursor.insertBlock();
    }
    void bodyTable(rtf::Table &&table) override
    {
        // Items after a table start a new list and do not continue the one before it.
        m_lists.clear();
        insertTable(m_cursor, table);
    }
    void lastParagraph(rtf::Paragraph &&paragraph) override { insertParagraph(m_cursor, paragraph); }

  private:
    void insertParagraph(QTextCursor &cursor, const rtf::Paragraph &paragraph)
    {
        // A new block begins with the format of the one before it. Setting the whole format, not
        // merging it, keeps the earlier margins and tabs from leaking into this paragraph.
        cursor.setBlockFormat(blockFormatOf(paragraph.props));
        for (const rtf::Item &item : paragraph.items) {
            switch (item.kind) {
            case rtf::Item::Kind::Text:
                cursor.insertText(item.text, charFormat(item.props));
                break;
            case rtf::Item::Kind::Attachment:
                insertAttachmentItem(cursor, item);
                break;
            case rtf::Item::Kind::Picture:
                insertPictureItem(cursor, item);
                break;
            }
        }
        const rtf::ListLevel *level = tables->listLevel(paragraph.props.list, paragraph.props.listLevel);
        if (!level) {
            m_lists.clear();
            return;
        }
        // Items of one list and level join one list until a paragraph outside any list; a
        // shallower item ends the deeper lists, so that their numbering starts again.
        const int depth = paragraph.props.listLevel;
        // Only the level is compared, so deeper lists with other list numbers end too. For levels
        // 0, 1, 0, 1 the third item erases the level 1 entry, and the fourth starts a new list.
        for (auto it = m_lists.begin(); it != m_lists.end();)
            it = it->first.second > depth ? m_lists.erase(it) : std::next(it);
        const std::pair<int, int> key{paragraph.props.list, depth};
        const auto found = m_lists.find(key);
        // The document owns its lists and may delete one; the QPointer is then null and a new list
        // is made in its place.
        if (found != m_lists.end() && found->second) {
            found->second->add(cursor.block());
        } else {
            m_lists[key] = cursor.createList(listFormatOf(*level, depth));
        }
    }

    // Joins the blocks of all stored cells that were merged into this one, as if they came from a
    // single cell. The pointers refer into the parsed table, which must stay alive during the
    // call.
    void insertContent(QTextCursor &cursor, const std::vector<const rtf::Cell *> &contents)
    {
        std::vector<const rtf::Block *> blocks;
        for (const rtf::Cell *cell : contents)
            for (const rtf::Block &block : cell->blocks)
                blocks.push_back(&block);
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (blocks[i]->table) {
                insertTable(cursor, *blocks[i]->table);
                continue;
            }
            insertParagraph(cursor, blocks[i]->paragraph);
            // Opens a block only when another one follows, so the cell gets no empty paragraph at
            // its end. After a nested table none is needed, as insertTable already leaves the
            // cursor in the next block.
            if (i + 1 < blocks.size())
                cursor.insertBlock();
        }
    }

    // Inserts at the cursor's empty block and leaves the cursor in the block after the tables.
    void insertTable(QTextCursor &cursor, const rtf::Table &table)
    {
        // One stored table can yield several grids. Each goes into the block left behind the
        // previous one.
        for (const rtf::TableLayout &grid : rtf::layOut(table)) {
            QTextTableFormat format;
            format.setBorder(0);
            format.setBorderCollapse(true);
            format.setCellSpacing(0);
            format.setCellPadding(0);
            QList<QTextLength> widths;
            for (int w : grid.columnWidths)
                widths.append(QTextLength(QTextLength::FixedLength, w / kTwipsPerPoint));
            format.setColumnWidthConstraints(widths);
            format.setProperty(RtfTableLeftProperty, grid.left);
            format.setAlignment(Qt::AlignLeft);
            QTextTable *qtable = cursor.insertTable(grid.rows, grid.columns, format);
            // All merges come before any text, because merging cells also joins their contents.
            // After it the top left position stands for the whole merged area.
            for (const rtf::PlacedCell &cell : grid.cells)
                if (cell.rowSpan > 1 || cell.columnSpan > 1)
                    qtable->mergeCells(cell.row, cell.column, cell.rowSpan, cell.columnSpan);
            for (const rtf::PlacedCell &cell : grid.cells) {
                // Looked up afresh for each cell, since the text put into earlier cells has moved
                // the positions of later ones.
                QTextTableCell qcell = qtable->cellAt(cell.row, cell.column);
                qcell.setFormat(cellFormatOf(cell.def, *tables));
                QTextCursor inCell = qcell.firstCursorPosition();
                // Lists do not run from one cell into the next.
                m_lists.clear();
                insertContent(inCell, cell.contents);
            }
            m_lists.clear();
            // The position after the table's last one is the start of the block behind it.
            cursor.setPosition(qtable->lastPosition() + 1);
        }
    }

    // Neighbouring runs often share their attributes, so the last translation is kept. The
    // reference is valid only until the next call, and only props are compared, so the cache
    // relies on the font and colour tables not changing between runs.
    const QTextCharFormat &charFormat(const rtf::CharProps &props)
    {
        // m_haveLast covers the first run: its props may equal the default ones although no format
        // has been made yet.
        if (!(props == m_lastProps) || !m_haveLast) {
            m_lastFormat = charFormatOf(props, *tables);
            m_lastProps = props;
            m_haveLast = true;
        }
        return m_lastFormat;
    }

    void insertAttachmentItem(QTextCursor &cursor, const rtf::Item &item)
    {
        FileWrapper file;
        // Used when the package is absent or lacks the file: the attachment then keeps its name
        // but has no contents, and shows as an icon.
        file.fileName = safeAttachmentName(item.text.trimmed());
        if (m_package) {
            // The exact name is tried first, so a member whose name really begins or ends with a
            // space is still found.
            const FileWrapper *member = m_package->child(item.text);
            if (!member)
                member = m_package->child(item.text.trimmed());
            if (member)
                file = *member;
        }
        insert(cursor, file, item.widthTwips, item.heightTwips, item.props);
    }

    void insertPictureItem(QTextCursor &cursor, const rtf::Item &item)
    {
        const rtf::Picture &picture = item.picture;
        FileWrapper file;
        const QString extension = picture.kind == rtf::PictureKind::Png ? QStringLiteral("png")
                                  : picture.kind == rtf::PictureKind::Jpeg
                                      ? QStringLiteral("jpg")
                                      : pictureExtension(picture.kindWord);
        // Embedded pictures have no name of their own, so they are numbered within one read: the
        // first PNG becomes "image1.png".
        file.fileName = QStringLiteral("image%1.%2").arg(QString::number(++m_pictures), extension);
        file.contents = picture.bytes;
        if (picture.kind != rtf::PictureKind::Other) {
            insert(cursor, file, picture.widthTwips, picture.heightTwips, item.props);
            return;
        }
        // A picture the view cannot draw shows as a box of its size and is written back as read.
        cursor.setCharFormat(charFormatOf(item.props, *tables));
        // The order is the one laid down for RtfPictureProperty, since the values can be told
        // apart only by their place.
        const QStringList words = {QString::fromLatin1(picture.kindWord), QString::number(picture.picW),
                                   QString::number(picture.picH),         QString::number(picture.goalW),
                                   QString::number(picture.goalH),        QString::number(picture.scaleX),
                                   QString::number(picture.scaleY)};
        insertPlaceholder(cursor, file,
                          QSizeF(picture.widthTwips / kTwipsPerPoint, picture.heightTwips / kTwipsPerPoint),
                          words.join(QLatin1Char(' ')));
    }

    void insert(QTextCursor &cursor, const FileWrapper &file, int widthTwips, int heightTwips,
                const rtf::CharProps &props)
    {
        // insertAttachment takes the surrounding format from the cursor, so this must be set
        // first.
        cursor.setCharFormat(charFormatOf(props, *tables));
        // Both sides must be positive. With only one given, the size stays invalid and the image's
        // own size is used; 1440 twips give 72 points.
        const QSizeF size = widthTwips > 0 && heightTwips > 0
                                ? QSizeF(widthTwips / kTwipsPerPoint, heightTwips / kTwipsPerPoint)
                                : QSizeF();
        insertAttachment(cursor, file, size);
        if (widthTwips > 0 && heightTwips > 0) {
            // Keep the stored size so that an untouched attachment is written back as it was.
            QTextCursor last(cursor);
            // Selects just the character that was inserted, so the stored size is merged into that
            // one format.
            last.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
            QTextCharFormat extra;
            extra.setProperty(AttachmentWidthTwipsProperty, widthTwips);
            extra.setProperty(AttachmentHeightTwipsProperty, heightTwips);
            last.mergeCharFormat(extra);
        }
    }

    QTextCursor m_cursor;
    const FileWrapper *m_package;
    rtf::CharProps m_lastProps;
    QTextCharFormat m_lastFormat;
    bool m_haveLast = false;
    int m_pictures = 0;
    // Open lists by list number and level. An entry is dropped when its list must not continue.
    std::map<std::pair<int, int>, QPointer<QTextList>> m_lists;
};

// Replaces the document's content. Undo is off while reading, so the load is no undo step, and the
// caller's setting is restored on success and on failure.
bool readInto(const QByteArray &rtfData, QTextDocument &document, const FileWrapper *package)
{
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    document.clear();
    rtf::ParseStatus status;
    {
        DocumentSink sink(document, package);
        QTextCursor batch(&document);
        // One edit block around the whole parse holds layout back until the end, instead of
        // running it for each insertion.
        batch.beginEditBlock();
        status = rtf::parse(rtfData, sink);
        batch.endEditBlock();
    }
    // A parse can fail after text has been inserted, so the partial content is removed. The sink
    // and its cursors are already gone here.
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
    // Cuts the style behind the last dash, "Helvetica-Bold" to "Helvetica", but only when at least
    // three characters remain. "AB-Foo" therefore keeps both parts and becomes "AB Foo".
    if (dash > 2)
        family = family.left(dash).trimmed();
    family.replace(QLatin1Char('-'), QLatin1Char(' '));
    if (family.contains(QLatin1Char(' ')))
        return family;
    // The longest ending comes first; with "MT" before "PSMT", "TimesNewRomanPSMT" would keep its
    // "PS". It becomes "TimesNewRoman" and then "Times New Roman". At least three characters must
    // be left, so very short names stay whole.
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

// Reads into a separate document first, so a failure leaves the target and its counter untouched.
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
    // Fragments carry formats but no image resources, so these are copied under the same names.
    // With the counter at 4 and two new pictures, keys 5 and 6 are copied and the counter moves to
    // 6.
    for (int key = before + 1; key <= after; ++key)
        document.addResource(QTextDocument::ImageResource, imageUrlOf(key),
                             piece.resource(QTextDocument::ImageResource, imageUrlOf(key)));
    document.setProperty(kCounterProperty, after);
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    end.insertFragment(QTextDocumentFragment(&piece));
    return true;
}

// The RTF is the member TXT.rtf, and the whole wrapper goes along so that attachments can be found
// by name. Without such a regular file the document is emptied, as for other unreadable data.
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
    // The disk reader accepts a single file too, but a package must be a directory.
    if (!wrapper || !wrapper->isDirectory) {
        document.clear();
        return false;
    }
    return readRtfdWrapper(*wrapper, document);
}

namespace
{

// An entry's text is read again each time it is shown, and a stored note reads its pictures
// anew: decoded pictures (keyed by their bytes) and drawn icons are kept for a while.
QMutex imageCacheMutex;
constexpr qsizetype kImageCacheBytes = 64 * 1024 * 1024;

// Returns the cached image or makes and stores it. The mutex is not held during make, so a slow
// decode does not block other threads; two threads may then make the same image, and the later
// insert replaces the earlier one.
template <typename Key>
QImage cached(QCache<Key, QImage> &cache, const Key &key, qsizetype keyBytes,
              const std::function<QImage()> &make)
{
    {
        QMutexLocker lock(&imageCacheMutex);
        // The copy is taken under the lock, because an insert from another thread may delete the
        // cached object. Copying a QImage shares its pixels and is cheap.
        if (const QImage *image = cache.object(key))
            return *image;
    }
    QImage image = make();
    const qsizetype cost = keyBytes + image.sizeInBytes() + 64;
    QMutexLocker lock(&imageCacheMutex);
    // An image of a quarter of the budget or more is not kept, as it would push out too many
    // others. The limit is 16 MiB: 2000 by 1500 pixels at 4 bytes need 12,000,000 bytes and fit,
    // 3000 by 2000 do not.
    if (cost < kImageCacheBytes / 4)
        cache.insert(key, new QImage(image), cost);
    return image;
}

QImage decodedPicture(const QByteArray &bytes)
{
    static QCache<QByteArray, QImage> pictures(kImageCacheBytes);
    if (bytes.isEmpty())
        return QImage();
    // Bytes that cannot be decoded give a null image, which is cached as well, so they are not
    // tried again at each showing.
    return cached(pictures, bytes, bytes.size(), [&] { return QImage::fromData(bytes); });
}

QImage cachedFileIcon(const QString &name, bool isDirectory)
{
    static QCache<QString, QImage> icons(kImageCacheBytes / 8);
    // The first letter keeps a file and a directory of the same name apart, since their icons
    // differ.
    const QString key = (isDirectory ? QLatin1Char('d') : QLatin1Char('f')) + name;
    return cached(icons, key, key.size() * 2, [&] { return fileIconImage(name, isDirectory); });
}

int nextAttachmentKey(QTextDocument *document)
{
    // A document without the property reads as 0, so the first key is 1.
    const int key = document->property(kCounterProperty).toInt() + 1;
    document->setProperty(kCounterProperty, key);
    return key;
}

// Declared ahead because tables and their contents call each other.
void appendContent(QTextFrame::iterator it, bool inCell, QString &out);

void appendTable(const QTextTable *table, QString &out)
{
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // cellAt gives the same cell for every position a merged cell covers, so only its top
            // left position counts. In a 2 by 2 table with a merged top row, (0, 1) answers with
            // column 0 and is skipped, which leaves three cells.
            if (cell.row() != r || cell.column() != c)
                continue;
            appendContent(cell.begin(), true, out);
        }
    }
}

// inCell tells whether the last block also ends with a newline: it does in cells and nested
// frames, but not at the end of the document.
void appendContent(QTextFrame::iterator it, bool inCell, QString &out)
{
    for (; !it.atEnd(); ++it) {
        if (const QTextFrame *frame = it.currentFrame()) {
            if (const auto *table = qobject_cast<const QTextTable *>(frame))
                appendTable(table, out);
            else
                appendContent(frame->begin(), true, out);
            continue;
        }
        const QTextBlock block = it.currentBlock();
        const QString text = block.text();
        out.append(text);
        // Looks one step ahead, as only the iterator knows whether this block is the last of its
        // frame.
        QTextFrame::iterator next = it;
        ++next;
        if (!next.atEnd() || inCell)
            out.append(QLatin1Char('\n'));
    }
}

} // namespace

QString plainTextOfDocument(const QTextDocument &document)
{
    QString out;
    appendContent(document.rootFrame()->begin(), false, out);
    return out;
}

void insertPlaceholder(QTextCursor &cursor, const FileWrapper &file, QSizeF size, const QString &picture)
{
    QTextDocument *document = cursor.document();
    const int key = nextAttachmentKey(document);
    QSizeF shown = rtf::shownPictureSize(size);
    // Keeps a tiny or zero size visible; the true size is not lost, as picture carries the stored
    // numbers.
    if (shown.width() < 8 || shown.height() < 8)
        shown = QSizeF(qMax(8.0, shown.width()), qMax(8.0, shown.height()));
    // Drawn at a fixed resolution and scaled by the format's size, so that a large stored size
    // costs no memory.
    QImage image(QSize(qBound(8, int(shown.width()), 256), qBound(8, int(shown.height()), 256)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(240, 240, 240));
    {
        // The inner scope ends the painter before the image is handed over.
        QPainter painter(&image);
        painter.setPen(QPen(QColor(150, 150, 150), 1));
        painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
        painter.drawLine(image.rect().topLeft(), image.rect().bottomRight());
        painter.drawLine(image.rect().topRight(), image.rect().bottomLeft());
    }
    document->addResource(QTextDocument::ImageResource, imageUrlOf(key), image);
    QTextImageFormat format;
    // Merged first, so the settings below win over whatever the surrounding text carries.
    format.merge(cursor.charFormat());
    format.setObjectType(QTextFormat::ImageObject);
    format.setName(imageUrlOf(key).toString());
    format.setWidth(shown.width());
    format.setHeight(shown.height());
    format.setProperty(AttachmentKeyProperty, key);
    format.setProperty(AttachmentFileProperty, QVariant::fromValue(file));
    format.setProperty(AttachmentFileNameProperty, file.fileName);
    format.setProperty(RtfPictureProperty, picture);
    // The surrounding format may belong to a link, and the picture is not to become part of it.
    format.clearProperty(QTextFormat::AnchorHref);
    format.clearProperty(QTextFormat::IsAnchor);
    cursor.insertText(QString(QChar(QChar::ObjectReplacementCharacter)), format);
}

// Whether the file counts as a picture is decided by decoding its bytes, not by its name.
// Everything else, directories included, gets an icon.
void insertAttachment(QTextCursor &cursor, const FileWrapper &file, QSizeF size)
{
    QTextDocument *document = cursor.document();
    const int key = nextAttachmentKey(document);

    QImage image;
    if (!file.isDirectory)
        image = decodedPicture(file.contents);
    const bool isPicture = !image.isNull();
    if (!isPicture)
        image = cachedFileIcon(file.fileName, file.isDirectory);
    document->addResource(QTextDocument::ImageResource, imageUrlOf(key), image);

    QTextImageFormat format;
    format.merge(cursor.charFormat());
    format.setObjectType(QTextFormat::ImageObject);
    format.setName(imageUrlOf(key).toString());
    // A requested size applies to pictures only; an icon keeps the size it was drawn at, so that
    // its label stays readable.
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

// An ordinary format has no such property; its invalid value cannot be converted, which gives
// nullopt.
std::optional<FileWrapper> attachmentOf(const QTextFormat &format)
{
    const QVariant value = format.property(AttachmentFileProperty);
    if (!value.canConvert<FileWrapper>())
        return std::nullopt;
    return value.value<FileWrapper>();
}

std::optional<FileWrapper> attachmentAt(const QTextDocument &document, int position)
{
    // The object character alone proves nothing, since plain text may contain it too; attachmentOf
    // then decides by the property.
    if (position < 0 || position >= document.characterCount() ||
        document.characterAt(position) != QChar(QChar::ObjectReplacementCharacter))
        return std::nullopt;
    // QTextCursor takes only a non-const document, but this one just reads.
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    // A cursor's character format is that of the character before it, so it must stand one
    // position further on.
    cursor.setPosition(position + 1);
    return attachmentOf(cursor.charFormat());
}

} // namespace platform::text
