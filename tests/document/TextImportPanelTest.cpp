// The delimited-text import sheet: how a file becomes records and fields (encodings by their marks,
// delimiters, blank lines, the title row), the controls, and the folder OK hands back, read back
// through the rich-text layer.
#include "DocumentTestSupport.h"
#include "SheetTestSupport.h"

#include "document/TextImportPanel.h"
#include "platform/text/RichText.h"
#include "platform/text/TextEncoding.h"
#include "platform/ui/Resources.h"
#include "support/CaptureStdout.h"

#include <QAccessible>
#include <QCheckBox>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

using doctest::DocumentFixture;

namespace
{

// Runs each case against the one shared import panel. The system encoding is pinned to ISO-8859-1,
// so the expected text does not depend on the machine's locale, and beeps are counted instead of
// sounded.
class TextImport : public DocumentFixture
{
  protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // The codeset and the beep handler are in place before sharedInstance() creates the panel,
        // so whatever it reads or reports while loading already goes through the test's own hooks.
        platform::text::setSystemCodesetForTesting("ISO-8859-1");
        platform::ui::setBeepHandlerForTesting([this] { ++beeps; });
        document = makeDocument(false);
        panel = TextImportPanel::sharedInstance();
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override
    {
        // TearDown() runs even when an ASSERT in SetUp() or in the test has failed, so the panel
        // may be null or its sheet still up. An open sheet is cancelled first, before the panel it
        // belongs to is destroyed.
        if (panel && panel->panel() && panel->panel()->isVisible())
            panel->cancelAction();
        TextImportPanel::destroySharedInstance();
        // The handler's lambda holds this fixture's address, so it has to be replaced before the
        // fixture object is gone.
        platform::ui::setBeepHandlerForTesting({});
        platform::text::setSystemCodesetForTesting({});
        DocumentFixture::TearDown();
    }

    // Writes the bytes into the test's own directory and returns the path. Opening for writing
    // truncates, so repeated calls with the default name replace the content. The QFile closes on
    // return, which puts the bytes on disk before the panel reads them. The name counts too: the
    // tests of OK expect a folder called "Contacts" from "Contacts.csv".
    QString file(const QByteArray &bytes, const QString &name = QStringLiteral("Contacts.csv"))
    {
        const QString path = m_dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    // Shows the sheet for the bytes; results land in `results`.
    void show(const QByteArray &bytes)
    {
        panel->showPanelForWindow(
            document->window(), file(bytes), document,
            [this](TextImportPanel *, const Secret::Ptr &folder) { results.push_back(folder); });
    }

    // Rebuilds the records as the table would show them, as wide as the table has rows.
    // QStringList::value() gives an empty string past the end, so a short record is padded: "d\te"
    // beside a three-field record reads back as "d", "e" and "".
    std::vector<QStringList> values() const
    {
        std::vector<QStringList> rows;
        for (qint64 r = 0; r < panel->recordCount(); ++r) {
            QStringList row;
            for (int f = 0; f < panel->numberOfRowsInTableView(); ++f)
                row.append(panel->fieldArrayArray()[std::size_t(r)].value(f));
            rows.push_back(row);
        }
        return rows;
    }

    QuillMarigoldDocument *document = nullptr;
    TextImportPanel *panel = nullptr;
    // Filled by the callback that show() passes to the panel, so an empty vector after a cancel or
    // a refused OK means that nothing was handed back.
    std::vector<Secret::Ptr> results;
    int beeps = 0;
    QTemporaryDir m_dir;
};

// Decodes the literals as UTF-8, so an expected "café" compares as four characters and not as the
// five bytes of the source.
QStringList L(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

// Chooses a delimiter as the user does: the popup's item, then for "other" the typed text.
void chooseDelimiter(TextImportPanel &panel, bool field, int index, const QString &other = {})
{
    QComboBox *popup = field ? panel.fieldDelimiterPopup() : panel.recordDelimiterPopup();
    QLineEdit *text = field ? panel.fieldDelimiterTextField() : panel.recordDelimiterTextField();
    const auto changed = [&] { field ? panel.fieldDelimiterChanged() : panel.recordDelimiterChanged(); };
    // setCurrentIndex() does not emit activated(), the signal Qt keeps for a user's choice, so the
    // helper calls the panel's handler itself.
    popup->setCurrentIndex(index);
    changed();
    // Item 4 is the one that takes typed text. The handler runs a second time after the text is
    // set, so the panel splits by the new text; with the default argument that text is empty.
    if (index == 4) {
        text->setText(other);
        changed();
    }
}

void chooseFieldDelimiter(TextImportPanel &panel, int index)
{
    chooseDelimiter(panel, true, index);
}

void chooseRecordDelimiter(TextImportPanel &panel, int index, const QString &other = {})
{
    chooseDelimiter(panel, false, index, other);
}

} // namespace

// Runs a table of files through the same panel: show the bytes, work the controls, compare what
// was parsed and what is displayed, cancel. As the panel is shared, the rows also check that each
// showing starts from the defaults. The quotes row, for one, relies on records splitting at line
// breaks, although the row before it left an empty typed record delimiter.
TEST_F(TextImport, FilesBecomeRecordsAndFields)
{
    const struct {
        const char *name;
        QByteArray bytes;
        // Works the controls once the sheet is up; an empty function leaves the defaults.
        std::function<void(TextImportPanel &)> steps;
        // The value 0x0201 is what the panel reports for the ISO-8859-1 set in SetUp(). Rows
        // without a complete byte order mark expect it.
        quint32 encoding;
        std::vector<QStringList> records;
        // One title for each field. They stay empty until a title row is taken, and a file without
        // records has no fields and so no titles.
        QStringList titles;
        const char *counter;
    } rows[] = {
        {"two lines with the defaults",
         "a\tb\tc\nd\te",
         {},
         0x0201,
         {L({"a", "b", "c"}), L({"d", "e", ""})},
         L({"", "", ""}),
         "Record 1 of 2"},
        {"UTF-8 by its mark",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9\tx",
         {},
         platform::text::kEncodingUTF8,
         {L({"café", "x"})},
         L({"", ""}),
         "Record 1 of 1"},
        {"UTF-16 little-endian by its mark",
         QByteArray("\xFF\xFE"
                    "a\0\t\0b\0",
                    8),
         {},
         platform::text::kEncodingUTF16,
         {L({"a", "b"})},
         L({"", ""}),
         "Record 1 of 1"},
        {"UTF-16 big-endian by its mark",
         QByteArray("\xFE\xFF\0a\0\n\0b", 8),
         {},
         platform::text::kEncodingUTF16,
         {L({"a"}), L({"b"})},
         L({""}),
         "Record 1 of 2"},
        {"EF BB alone is the system encoding", "\xEF\xBB", {}, 0x0201, {L({"ï»"})}, L({""}), "Record 1 of 1"},
        {"one byte is the system encoding", "\xE9", {}, 0x0201, {L({"é"})}, L({""}), "Record 1 of 1"},
        {"blank lines at the ends go, one inside stays",
         "\n\na\tb\n\nc\td\n\n",
         {},
         0x0201,
         {L({"a", "b"}), L({"", ""}), L({"c", "d"})},
         L({"", ""}),
         "Record 1 of 3"},
        {"CR LF splits once",
         "a\tb\r\nc\td\r\n",
         {},
         0x0201,
         {L({"a", "b"}), L({"c", "d"})},
         L({"", ""}),
         "Record 1 of 2"},
        {"a typed record delimiter splits only at itself",
         "a;b\nc;d",
         [](TextImportPanel &p) { chooseRecordDelimiter(p, 4, QStringLiteral(";")); },
         0x0201,
         {L({"a"}), L({"b\nc"}), L({"d"})},
         L({""}),
         "Record 1 of 3"},
        {"an empty typed delimiter leaves the text whole",
         "a\tb\nc",
         [](TextImportPanel &p) { chooseRecordDelimiter(p, 4); },
         0x0201,
         {L({"a", "b\nc"})},
         L({"", ""}),
         "Record 1 of 1"},
        {"quotes hold a delimiter and a line break",
         "\"a,b\",c\n\"d\ne\",\"f\"\"g\"",
         [](TextImportPanel &p) { chooseFieldDelimiter(p, 2); },
         0x0201,
         {L({"a,b", "c"}), L({"d\ne", "f\"g"})},
         L({"", ""}),
         "Record 1 of 2"},
        {"fields by lines, records by commas",
         "a\nb,c",
         [](TextImportPanel &p) {
             // Item 3 is a comma in the record popup but a line break in the field popup. "a\nb,c"
             // therefore splits into the records "a\nb" and "c", then the first of them into "a"
             // and "b", while "c" is padded with an empty field.
             chooseRecordDelimiter(p, 3);
             chooseFieldDelimiter(p, 3);
         },
         0x0201,
         {L({"a", "b"}), L({"c", ""})},
         L({"", ""}),
         "Record 1 of 2"},
        {"the title row gives the titles",
         "Name\tPhone\nAnn\t555",
         [](TextImportPanel &p) { p.firstRecordIsTitleChanged(); },
         0x0201,
         {L({"Ann", "555"})},
         L({"Name", "Phone"}),
         "Record 1 of 1"},
        {"the title row off again keeps the titles",
         "Name\tPhone\nAnn\t555",
         [](TextImportPanel &p) {
             // Each call flips the title row. The first takes Name and Phone out of the records
             // and makes them titles; the second puts the row back, giving two records again, but
             // leaves the titles as they are.
             p.firstRecordIsTitleChanged();
             p.firstRecordIsTitleChanged();
         },
         0x0201,
         {L({"Name", "Phone"}), L({"Ann", "555"})},
         L({"Name", "Phone"}),
         "Record 1 of 2"},
        {"a file of blank lines has no record", "\n\n\n", {}, 0x0201, {}, {}, "Record 0 of 0"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        show(row.bytes);
        ASSERT_EQ(document->window()->attachedSheet(), panel->panel());
        if (row.steps)
            row.steps(*panel);
        EXPECT_EQ(panel->encoding(), row.encoding);
        EXPECT_EQ(values(), row.records);
        EXPECT_EQ(panel->recordCount(), qint64(row.records.size()));
        EXPECT_EQ(panel->titleArray(), row.titles);
        EXPECT_EQ(panel->infoTextField()->text(), QString::fromLatin1(row.counter));
        // The table has a row for each field, not for each record, because it shows one record at
        // a time with its fields listed downwards.
        EXPECT_EQ(panel->tableView()->model()->rowCount(), int(panel->fieldCount()));
        // The sheet has to leave the window before the next row can attach it again.
        panel->cancelAction();
        EXPECT_EQ(document->window()->attachedSheet(), nullptr);
    }
    EXPECT_TRUE(results.empty()) << "Cancel hands nothing back";
    // A file of nothing but line breaks still opens the sheet without a beep, unlike the zero-byte
    // file in the next test.
    EXPECT_EQ(beeps, 0);
}

TEST_F(TextImport, AnEmptyOrMissingFileOnlyBeeps)
{
    show(QByteArray());
    EXPECT_EQ(beeps, 1);
    // No file of this name is ever written, so the panel cannot read it. The count goes from 1 to
    // 2: one beep for each refusal and no sheet for either.
    panel->showPanelForWindow(document->window(), m_dir.filePath(QStringLiteral("missing.csv")), document,
                              {});
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(document->window()->attachedSheet(), nullptr);
}

TEST_F(TextImport, TheEncodingListAndBytesThatDoNotDecode)
{
    // The system encoding joins the list in third place when the table lacks it.
    platform::text::setSystemCodesetForTesting("KOI8-R");
    show("a\tb");
    std::vector<quint32> list = panel->encodingList();
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[0], platform::text::kEncodingUTF16);
    EXPECT_EQ(list[1], platform::text::kEncodingUTF8);
    EXPECT_EQ(list[2], 0x0A02u);
    EXPECT_EQ(panel->encodingPopup()->count(), int(list.size()));
    // The popup follows the order of encodingList(), so a position in the list serves as a popup
    // index. The last part of this test chooses Latin-1 that way.
    EXPECT_EQ(panel->encodingPopup()->currentIndex(), 2);
    panel->cancelAction();

    // Within the table it stays where it is; the encodings iconv lacks are not offered.
    platform::text::setSystemCodesetForTesting("UTF-8");
    // In UTF-8 the byte E9 opens a three-byte sequence, and the tab after it cannot continue one,
    // so the text as a whole fails to decode.
    show("caf\xE9\tx\ny\tz");
    list = panel->encodingList();
    EXPECT_EQ(list.size(), 26u);
    EXPECT_EQ(list[2], 0x0000u) << "Mac OS Roman";
    EXPECT_EQ(std::count(list.begin(), list.end(), 0x0001u), 0) << "Mac Japanese is left out";

    // Latin-1 bytes are no UTF-8: no records, the notice instead of the counter, and no OK.
    EXPECT_FALSE(panel->isTextDecoded());
    EXPECT_EQ(panel->recordCount(), 0);
    EXPECT_EQ(panel->infoTextField()->text(),
              platform::ui::localizedString(QStringLiteral("TextImportPanelUndecodable")));
    EXPECT_FALSE(panel->okButton()->isEnabled());
    // Disabling the button does not stop a direct call, so okAction() has to refuse undecoded text
    // by itself.
    panel->okAction();
    EXPECT_TRUE(results.empty()) << "an undecodable file makes no empty folder";

    // Choosing an encoding the bytes are text in brings the records.
    const auto latin1 = std::find(list.begin(), list.end(), 0x0201u);
    ASSERT_NE(latin1, list.end());
    panel->encodingPopup()->setCurrentIndex(int(latin1 - list.begin()));
    panel->encodingPopupChanged();
    // Nothing is shown again in between: the same bytes are decoded anew with the chosen encoding,
    // where E9 is "é".
    EXPECT_EQ(values(), (std::vector<QStringList>{L({"café", "x"}), L({"y", "z"})}));
    EXPECT_TRUE(panel->okButton()->isEnabled());
    EXPECT_EQ(panel->infoTextField()->text(), QStringLiteral("Record 1 of 2"));
}

TEST_F(TextImport, TitleItemsAreCutAtThirtyOneUnitsAndNeverInsideAPair)
{
    const QString emoji = QString::fromUtf8("😀"); // two UTF-16 units
    const struct {
        const char *name;
        QString title;
        QString item;
    } rows[] = {
        {"30 units stay whole", QString(30, QLatin1Char('x')),
         QStringLiteral("1 ") + QString(30, QLatin1Char('x'))},
        {"31 units are cut to 29 and an ellipsis", QString(31, QLatin1Char('x')),
         QStringLiteral("1 ") + QString(29, QLatin1Char('x')) + QChar(0x2026)},
        {"a pair across the cut goes whole", QString(28, QLatin1Char('x')) + emoji + QStringLiteral("yy"),
         QStringLiteral("1 ") + QString(28, QLatin1Char('x')) + QChar(0x2026)},
        {"a pair before the cut stays", QString(27, QLatin1Char('x')) + emoji + QStringLiteral("yy"),
         QStringLiteral("1 ") + QString(27, QLatin1Char('x')) + emoji + QChar(0x2026)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The limit counts the title alone, not the "1 " made from index 0. With 28 letters, a
        // pair and "yy" the title has 32 units; a cut after 29 would split the pair, so 28 letters
        // remain. With 27 letters the pair ends exactly at unit 29 and stays.
        EXPECT_EQ(TextImportPanel::titleItem(0, row.title), row.item);
    }

    show(QString(31, QLatin1Char('n')).toUtf8() + "\tPhone\nAnn\t555");
    panel->firstRecordIsTitleChanged();
    ASSERT_EQ(panel->entryTitlePopup()->count(), 2);
    EXPECT_EQ(panel->entryTitlePopup()->itemText(0),
              TextImportPanel::titleItem(0, QString(31, QLatin1Char('n'))));
    EXPECT_EQ(panel->entryTitlePopup()->itemText(1), QStringLiteral("2 Phone"));
    // A title typed into the table renames its item.
    panel->tableView()->model()->setData(panel->tableView()->model()->index(1, 1), QStringLiteral("Tel"),
                                         Qt::EditRole);
    // Row 1 is the second field and column 1 holds the titles, so the edit reaches the second
    // popup item, which keeps its number.
    EXPECT_EQ(panel->entryTitlePopup()->itemText(1), QStringLiteral("2 Tel"));
}

// A screen reader works the title box as a click does and reads the record counter as shown.
TEST_F(TextImport, TheTitleBoxAndTheCounterFollowAssistiveTechnology)
{
    const std::vector<sheettest::ToggleWay> ways = sheettest::toggleWays();
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        // Three lines leave two records once the title row is taken, so there is still a second
        // record for forwardAction() to reach.
        show("Name\tPhone\nAnn\t555\nBob\t556");
        QCheckBox *box = panel->firstRecordButton();
        QAccessibleInterface *boxAccessible = QAccessible::queryAccessibleInterface(box);
        QAccessibleInterface *counter = QAccessible::queryAccessibleInterface(panel->infoTextField());
        ASSERT_NE(counter, nullptr);
        EXPECT_EQ(counter->text(QAccessible::Name), QStringLiteral("Record 1 of 3"));

        way.work(box);
        EXPECT_TRUE(bool(boxAccessible->state().checked));
        EXPECT_EQ(panel->titleArray(), L({"Name", "Phone"})) << "the titles are taken";
        EXPECT_EQ(values(), (std::vector<QStringList>{L({"Ann", "555"}), L({"Bob", "556"})}));
        EXPECT_EQ(counter->text(QAccessible::Name), QStringLiteral("Record 1 of 2"));
        panel->forwardAction();
        EXPECT_EQ(counter->text(QAccessible::Name), QStringLiteral("Record 2 of 2"));

        way.work(box);
        EXPECT_FALSE(bool(boxAccessible->state().checked));
        EXPECT_EQ(panel->recordCount(), 3) << "the title row is a record again";
        // Compared with the label and not with a fixed text: what matters here is that the
        // accessible name follows the counter, whichever record is displayed after the switch.
        EXPECT_EQ(counter->text(QAccessible::Name), panel->infoTextField()->text());
        panel->cancelAction();
    }
}

TEST_F(TextImport, TheTitleFieldStaysCheckedAndRecordsWrapAround)
{
    show("a\tb\tc\nd\te\tf\ng\th\ti");
    QAbstractItemModel *model = panel->tableView()->model();
    // Column 0 carries the check box. Row 0 is the title field at this point, so the model has to
    // turn the change down, while the same change to row 1 goes through.
    model->setData(model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_TRUE(panel->titleCheckedArray()[0]) << "the field that names the entries stays chosen";
    model->setData(model->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(panel->titleCheckedArray()[1]);
    panel->entryTitlePopup()->setCurrentIndex(1);
    panel->titlePopupChanged();
    EXPECT_EQ(panel->titleIndex(), 1);
    EXPECT_TRUE(panel->titleCheckedArray()[1]) << "choosing a title field checks it";
    EXPECT_EQ(model->data(model->index(1, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // The steps run in order, each from the record the one before it left. Starting at index 0
    // they visit 2, 0, 1 and 0, which covers the wrap at both ends and a plain move each way.
    const struct {
        const char *name;
        bool forward;
        qint64 shown;
        const char *firstValue;
    } steps[] = {
        {"back from the first shows the last", false, 2, "g"},
        {"forward from the last shows the first", true, 0, "a"},
        {"forward", true, 1, "d"},
        {"back", false, 0, "a"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.forward)
            panel->forwardAction();
        else
            panel->backAction();
        EXPECT_EQ(panel->displayedRecordIndex(), step.shown);
        // Column 2 holds the displayed record's values, so row 0 shows its first field: "a", "d"
        // or "g".
        EXPECT_EQ(model->data(model->index(0, 2), Qt::DisplayRole).toString(),
                  QString::fromLatin1(step.firstValue));
        EXPECT_EQ(panel->infoTextField()->text(), QStringLiteral("Record %1 of 3").arg(step.shown + 1));
    }
}

TEST_F(TextImport, OkHandsBackAFolderWithBoldTitles)
{
    // The line of three tabs is not blank: it holds four empty fields and becomes an entry without
    // a name. "Bob" has one field, and the others count as empty.
    show("Name\tPhone\tNote\tSkip\nAnn\t555\tfriend\tx\n\t\t\t\nBob");
    panel->firstRecordIsTitleChanged();
    QAbstractItemModel *model = panel->tableView()->model();
    model->setData(model->index(2, 1), QString(), Qt::EditRole);           // an empty title
    model->setData(model->index(3, 0), Qt::Unchecked, Qt::CheckStateRole); // not imported
    panel->okAction();
    EXPECT_EQ(document->window()->attachedSheet(), nullptr);
    ASSERT_EQ(results.size(), 1u);
    const Secret::Ptr folder = results.front();
    ASSERT_TRUE(folder->isFolder());
    EXPECT_EQ(folder->name(), QStringLiteral("Contacts"));
    ASSERT_EQ(folder->childCount(false), 3);

    const struct {
        const char *name;
        // The first field becomes the entry's name and is not repeated in the text. Each other
        // checked field gives one line, even when its value is empty; the title stands before the
        // value only if there is one, and the unchecked "Skip" column leaves no trace.
        const char *text;
    } entries[] = {{"Ann", "Phone: 555\nfriend\n"}, {"", "Phone: \n\n"}, {"Bob", "Phone: \n\n"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(entries[i].name);
        const Secret::Ptr entry = folder->childAtIndex(i, false);
        EXPECT_EQ(entry->name(), QString::fromLatin1(entries[i].name));
        EXPECT_EQ(entry->getNumber(), quint32(i));
        ASSERT_TRUE(entry->isRTFD());
        QTextDocument text;
        ASSERT_TRUE(platform::text::readRtfd(entry->RTFData(), text));
        EXPECT_EQ(text.toPlainText(), QString::fromLatin1(entries[i].text));
    }

    // "Phone: " is bold, the value and the untitled line are not.
    QTextDocument ann;
    ASSERT_TRUE(platform::text::readRtfd(folder->childAtIndex(0, false)->RTFData(), ann));
    // Collects the text fragments with their weight across paragraphs. Paragraph ends are not
    // fragments, so "friend" from the second line directly follows "555" in the list.
    std::vector<std::pair<QString, bool>> runs;
    for (QTextBlock block = ann.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            runs.emplace_back(it.fragment().text(), it.fragment().charFormat().font().bold());
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(runs[0], std::make_pair(QStringLiteral("Phone: "), true));
    EXPECT_EQ(runs[1], std::make_pair(QStringLiteral("555"), false));
    EXPECT_EQ(runs[2], std::make_pair(QStringLiteral("friend"), false));
    EXPECT_EQ(ann.toPlainText(), QStringLiteral("Phone: 555\nfriend\n"));
}

TEST_F(TextImport, AFileWithoutRecordsGivesAnEmptyFolder)
{
    show("\n\n");
    panel->okAction();
    // OK on zero records still calls back, with an empty folder. That sets it apart from a file
    // that cannot be decoded, for which OK does nothing.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->name(), QStringLiteral("Contacts"));
    EXPECT_EQ(results.front()->childCount(false), 0);
}

TEST_F(TextImport, AClosedDocumentIsNotKeptAliveAndThePanelServesTheNext)
{
    show("a\tb");
    // A QPointer turns null when its object is destroyed, so after flushDeletes() it tells whether
    // the panel or its pending callback still keeps the document alive.
    QPointer<QuillMarigoldDocument> closing = document;
    document->close();
    // The fixture's own pointer is cleared because the document it names is about to be deleted.
    m_document = nullptr;
    doctest::flushDeletes();
    EXPECT_TRUE(closing.isNull());
    ASSERT_NE(panel->panel(), nullptr) << "the sheet survives its window";
    EXPECT_TRUE(results.empty());

    document = makeDocument(false);
    show("c\td");
    EXPECT_EQ(document->window()->attachedSheet(), panel->panel());
    panel->okAction();
    // One result in all: the showing that was cut short by closing its document delivers nothing,
    // even after the panel is used again.
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(TextImport, TheDocumentInsertsTheFolderAfterTheOpenPanelIsGone)
{
    const QString path = file("Name\tPhone\nAnn\t555", QStringLiteral("People.txt"));
    document->exportImport().importTextPanelDidEnd(1, path, m_dir.path());
    EXPECT_EQ(document->window()->attachedSheet(), nullptr) << "the sheet waits for the open panel to go";
    // The sheet is put up from the event loop and not inside importTextPanelDidEnd(), so it
    // appears once events are processed.
    QCoreApplication::processEvents();
    ASSERT_EQ(document->window()->attachedSheet(), panel->panel());
    EXPECT_EQ(document->exportImport().lastImportDirectory(), m_dir.path());
    panel->okAction();
    ASSERT_EQ(document->rootSecret()->childCount(false), 1);
    const Secret::Ptr folder = document->rootSecret()->childAtIndex(0, false);
    EXPECT_EQ(folder->name(), QStringLiteral("People"));
    // The title row is off by default, so "Name, Phone" is imported as an entry beside "Ann, 555",
    // which makes two.
    EXPECT_EQ(folder->childCount(false), 2);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->selectedSecret(), folder);

    // Cancelling the open panel changes nothing.
    document->exportImport().importTextPanelDidEnd(0, path, QStringLiteral("/elsewhere"));
    QCoreApplication::processEvents();
    EXPECT_EQ(document->window()->attachedSheet(), nullptr);
    EXPECT_EQ(document->exportImport().lastImportDirectory(), m_dir.path());
}

// Stands outside the fixture, whose SetUp() demands a loaded panel. The resource directory points
// at an empty folder, so loading has to fail, and the output is captured around that one call.
TEST(TextImportLoad, AMissingInterfaceFileLogsBeepsAndLeavesNoPanel)
{
    QTemporaryDir empty;
    platform::ui::Resources::setDirectory(empty.path());
    int beeps = 0;
    platform::ui::setBeepHandlerForTesting([&] { ++beeps; });
    TextImportPanel *panel = nullptr;
    const std::string out = captureStdout([&] { panel = TextImportPanel::sharedInstance(); });
    EXPECT_EQ(panel, nullptr);
    EXPECT_NE(out.find("Failed to load TextImportPanel.nib"), std::string::npos) << out;
    EXPECT_EQ(beeps, 1);
    // Both settings are global: the handler refers to a local counter, and the directory would
    // keep later tests from finding their resources.
    platform::ui::setBeepHandlerForTesting({});
    platform::ui::Resources::setDirectory({});
}
