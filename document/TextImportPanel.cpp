/*
 * Keeps the raw bytes of one file and rebuilds the records and fields from them as often as
 * needed. showPanelForWindow reads the bytes, picks an encoding and opens the sheet; each later
 * change of encoding, delimiter or header option stores the choice and calls parseText, which
 * decodes, splits, fits titles and flags to the field count and ends in updateGUI. The preview
 * model stores no cells and asks the panel for them. OK and Cancel end the sheet with 1 or 0;
 * panelDidEnd then builds the folder for the handler if one is wanted, before cleanUp empties the
 * state.
 */
#include "document/TextImportPanel.h"

#include "base/CFObject.h"
#include "base/Log.h"
#include "base/Prefs.h"
#include "document/DelimitedText.h"
#include "platform/cf/Values.h"
#include "platform/text/RichText.h"
#include "platform/text/TextEncoding.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SharedPanel.h"
#include "platform/ui/Window.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

using platform::ui::localizedString;
using platform::ui::outlet;

namespace
{

using Shared = platform::ui::SharedPanel<TextImportPanel>;

// The model hands these identifiers to the panel's tableView methods, which choose flag, title or
// value by them. On reading, the value column is the fallback: an identifier that is neither of
// the first two gives the shown record's field.
const QString kCheckColumn = QStringLiteral("check");
const QString kDescriptionColumn = QStringLiteral("description");
const QString kValueColumn = QStringLiteral("value");

// The popups' fixed delimiters, by index; index 4 is the text field's.
const QString kFieldDelimiters[] = {QStringLiteral("\t"), QStringLiteral(" "), QStringLiteral(","),
                                    QStringLiteral("\n")};
// The same four characters as above in another order, so an index means something only with its
// own table: the line feed is 3 for fields and 0 for records. The order has to match the popups'
// items, since the index goes straight into setCurrentIndex and comes back from currentIndex.
const QString kRecordDelimiters[] = {QStringLiteral("\n"), QStringLiteral("\t"), QStringLiteral(" "),
                                     QStringLiteral(",")};

// Gives 4 for whatever is not in the table, which is the popup item that opens the text field. A
// comma is 2 among the field delimiters and 3 among the record delimiters; a semicolon is 4 in
// both.
int indexOfDelimiter(const QString (&fixed)[4], const QString &delimiter)
{
    for (int i = 0; i < 4; ++i)
        if (fixed[i] == delimiter)
            return i;
    return 4;
}

// The encoding of a number in the popup's list: one of the table's, or the system's.
std::optional<platform::text::TextEncoding> encodingOfNumber(quint32 number)
{
    // The table is searched first, so its entry wins when the system's encoding is listed there
    // too. An unknown number gives nullopt, which parseText treats like text that does not decode.
    for (const platform::text::TextEncoding &encoding : platform::text::delimitedTextEncodings())
        if (encoding.number == number)
            return encoding;
    const platform::text::TextEncoding system = platform::text::systemEncoding();
    if (system.number == number)
        return system;
    return std::nullopt;
}

// The localized string is itself the format, so each translation must fit two int arguments in
// this order. A format that cannot be made gives an empty string.
QString formatted(const QString &key, int first, int second)
{
    const oxel::String format(localizedString(key));
    platform::cf::StringRef made = platform::cf::stringCreateWithFormat(format.stringRef(), first, second);
    return made ? oxel::String(made).toNSString() : QString();
}

// The preview: the panel is its data source, as the columns' identifiers say.
class PreviewModel : public QAbstractTableModel
{
  public:
    explicit PreviewModel(TextImportPanel *panel) : QAbstractTableModel(panel), m_panel(panel) {}

    // Turns a view column into the name the panel's methods go by. flags and headerData rely on
    // the same order by number, so moving a column means changing all three.
    static QString identifier(int column)
    {
        return column == 0 ? kCheckColumn : column == 1 ? kDescriptionColumn : kValueColumn;
    }

    // Rows are the fields of the shown record, not the records. A table has no child items, so a
    // valid parent has no rows.
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_panel->numberOfRowsInTableView();
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 3; }

    // The check column answers for the check state alone, since any text given for it would be
    // drawn beside the box. EditRole gives the same text as DisplayRole, so the editor opens with
    // the present title.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const QString column = identifier(index.column());
        const QVariant value = m_panel->tableViewObjectValue(column, index.row());
        if (column == kCheckColumn)
            return role == Qt::CheckStateRole ? QVariant(value.toBool() ? Qt::Checked : Qt::Unchecked)
                                              : QVariant();
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return value;
        return {};
    }

    // Passes the edit on to the panel, which owns the data. A tick makes the panel reset the whole
    // model through updateTable, while a title edit refreshes the title popup alone. False tells
    // the view that nothing was taken, as for the read-only value column.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        const QString column = identifier(index.column());
        if (column == kCheckColumn && role == Qt::CheckStateRole)
            m_panel->tableViewSetObjectValue(value.toInt() == Qt::Checked, column, index.row());
        else if (column == kDescriptionColumn && role == Qt::EditRole)
            m_panel->tableViewSetObjectValue(value, column, index.row());
        else
            return false;
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == 0)
            flags |= Qt::ItemIsUserCheckable;
        else if (index.column() == 1)
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char *const keys[] = {"TextImportCheckColumn", "TextImportTitleColumn",
                                           "TextImportValueColumn"};
        return localizedString(QString::fromLatin1(keys[std::clamp(section, 0, 2)]));
    }

    // A reset makes the view ask for the row count and all cells again, which is needed because a
    // new parse can change the number of fields.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

  private:
    // Also the model's QObject parent, so the model is deleted with the panel and does not outlive
    // this pointer.
    TextImportPanel *m_panel;
};

} // namespace

// m_panel reads as null once the dialog has been deleted from outside. The old instance, whose
// outlets are gone too, is then destroyed so that a new one can load; pointers to the earlier
// instance are invalid after that.
TextImportPanel *TextImportPanel::sharedInstance()
{
    // A sheet whose window took it down with itself is loaded anew.
    if (Shared::existing() && !Shared::existing()->m_panel)
        destroySharedInstance();
    return Shared::instance(&TextImportPanel::loadInterface, [] {
        oxel::logMessageAt(oxel::LogLocation(), "Failed to load TextImportPanel.nib");
    });
}

void TextImportPanel::destroySharedInstance()
{
    Shared::destroy();
}

TextImportPanel::TextImportPanel() = default;

TextImportPanel::~TextImportPanel() = default;

QDialog *TextImportPanel::panel() const
{
    return m_panel;
}

// False leaves m_panel empty. The signals are connected only after all the outlets are known to be
// there.
bool TextImportPanel::loadInterface()
{
    QString error;
    std::unique_ptr<QWidget> root(
        platform::ui::InterfaceLoader::load(QStringLiteral("TextImportPanel"), nullptr, &error));
    auto *dialog = qobject_cast<QDialog *>(root.get());
    if (!dialog)
        return false;
    // From here m_panel owns the dialog; a root that is no QDialog was deleted by the unique_ptr
    // on the return above. The plain pointer stays good for the outlet lookups.
    m_panel.reset(qobject_cast<QDialog *>(root.release()));
    m_encodingPopup = outlet<QComboBox>(dialog, QStringLiteral("encodingPopup"));
    m_fieldDelimiterPopup = outlet<QComboBox>(dialog, QStringLiteral("fieldDelimiterPopup"));
    m_fieldDelimiterTextField = outlet<QLineEdit>(dialog, QStringLiteral("fieldDelimiterTextField"));
    m_recordDelimiterPopup = outlet<QComboBox>(dialog, QStringLiteral("recordDelimiterPopup"));
    m_recordDelimiterTextField = outlet<QLineEdit>(dialog, QStringLiteral("recordDelimiterTextField"));
    m_entryTitlePopup = outlet<QComboBox>(dialog, QStringLiteral("entryTitlePopup"));
    m_firstRecordButton = outlet<QCheckBox>(dialog, QStringLiteral("firstRecordButton"));
    m_tableView = outlet<QTableView>(dialog, QStringLiteral("tableView"));
    m_infoTextField = outlet<QLabel>(dialog, QStringLiteral("infoTextField"));
    m_okButton = outlet<QPushButton>(dialog, QStringLiteral("okButton"));
    auto *cancelButton = outlet<QPushButton>(dialog, QStringLiteral("cancelButton"));
    auto *backButton = outlet<QPushButton>(dialog, QStringLiteral("backButton"));
    auto *forwardButton = outlet<QPushButton>(dialog, QStringLiteral("forwardButton"));
    // One missing control fails the whole load, because updateGUI and the actions use the outlets
    // without null checks.
    if (!m_encodingPopup || !m_fieldDelimiterPopup || !m_fieldDelimiterTextField || !m_recordDelimiterPopup ||
        !m_recordDelimiterTextField || !m_entryTitlePopup || !m_firstRecordButton || !m_tableView ||
        !m_infoTextField || !m_okButton || !cancelButton || !backButton || !forwardButton) {
        m_panel.reset();
        return false;
    }

    auto *model = new PreviewModel(this);
    m_tableModel = model;
    m_tableView->setModel(model);
    m_tableView->horizontalHeader()->setStretchLastSection(true);

    // Only what the user does reaches the actions; refilling the controls sends nothing.
    connect(m_okButton, &QPushButton::clicked, this, &TextImportPanel::okAction);
    connect(cancelButton, &QPushButton::clicked, this, &TextImportPanel::cancelAction);
    connect(backButton, &QPushButton::clicked, this, &TextImportPanel::backAction);
    connect(forwardButton, &QPushButton::clicked, this, &TextImportPanel::forwardAction);
    // Toggled, not clicked: an assistive technology's toggle sends no click. updateGUI's own
    // setChecked matches the state and changes nothing.
    connect(m_firstRecordButton, &QCheckBox::toggled, this, [this](bool checked) {
        if (checked != m_firstRecordIsTitle)
            firstRecordIsTitleChanged();
    });
    connect(m_encodingPopup, &QComboBox::activated, this, &TextImportPanel::encodingPopupChanged);
    connect(m_fieldDelimiterPopup, &QComboBox::activated, this, &TextImportPanel::fieldDelimiterChanged);
    connect(m_fieldDelimiterTextField, &QLineEdit::textEdited, this, &TextImportPanel::fieldDelimiterChanged);
    connect(m_recordDelimiterPopup, &QComboBox::activated, this, &TextImportPanel::recordDelimiterChanged);
    connect(m_recordDelimiterTextField, &QLineEdit::textEdited, this,
            &TextImportPanel::recordDelimiterChanged);
    connect(m_entryTitlePopup, &QComboBox::activated, this, &TextImportPanel::titlePopupChanged);
    // Brings the controls into the empty state, before a file has been read.
    updateGUI();
    return true;
}

// Starts from an empty state, parses with tab and line feed as delimiters and opens the sheet. A
// failure to read the file or to open the sheet beeps and empties the state again, without calling
// the handler.
void TextImportPanel::showPanelForWindow(platform::ui::Window *window, const QString &filename,
                                         QObject *modalDelegate, ResultHandler resultSelector)
{
    cleanUp();
    m_firstRecordIsTitle = false;
    m_titleIndex = 0;
    m_displayedRecordIndex = 0;
    m_titleArray.clear();
    m_titleCheckedArray.clear();
    m_filename = filename;

    QFile file(filename);
    // Asks for one byte more than the limit, so a file that grows after the size check is still
    // caught below: 67108865 bytes read means too large. A file refused by its size leaves
    // m_fileContents empty and fails the same test.
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxFileSize)
        m_fileContents = file.read(kMaxFileSize + 1);
    if (m_fileContents.isEmpty() || m_fileContents.size() > kMaxFileSize || file.error() != QFile::NoError ||
        !window) {
        platform::ui::beep();
        cleanUp();
        return;
    }

    // The encoding and both delimiters have to be set before the parse, which reads them. The
    // titles and flags were emptied above, so this parse starts with blank titles and a tick on
    // each field.
    m_encoding = platform::text::encodingByByteOrderMark(m_fileContents).number;
    m_fieldDelimiter = kFieldDelimiters[0];
    m_recordDelimiter = kRecordDelimiters[0];
    parseText(true);

    m_finishedDelegate = modalDelegate;
    m_finishedSelector = std::move(resultSelector);
    // The sheet may end after the panel was destroyed, so the callback holds it weakly.
    QPointer<TextImportPanel> self = this;
    if (!window->beginSheet(m_panel, [self](int returnCode) {
            if (self)
                self->panelDidEnd(returnCode);
        })) {
        platform::ui::beep();
        cleanUp();
    }
}

// Built on first use and kept until cleanUp. Encodings without a converter name are left out, and
// the system's is put in third place if it is not there yet: A, B, C becomes A, B, system, C. With
// fewer than two entries it goes to the end.
const std::vector<quint32> &TextImportPanel::encodingList()
{
    if (!m_encodingList) {
        std::vector<quint32> list;
        for (const platform::text::TextEncoding &encoding : platform::text::delimitedTextEncodings())
            if (!encoding.iconvName.isEmpty())
                list.push_back(encoding.number);
        const quint32 system = platform::text::systemEncoding().number;
        if (std::find(list.begin(), list.end(), system) == list.end())
            list.insert(list.begin() + std::min<std::ptrdiff_t>(2, std::ptrdiff_t(list.size())), system);
        m_encodingList = std::move(list);
    }
    return *m_encodingList;
}

// Works from m_fileContents each time, so the header record comes back as data once the header
// option is off. With a false argument the titles typed so far are kept and only fitted to the new
// field count.
void TextImportPanel::parseText(bool takeTitlesFromFirstRecord)
{
    m_recordArray.clear();
    m_fieldArrayArray.clear();
    const std::optional<platform::text::TextEncoding> encoding = encodingOfNumber(m_encoding);
    m_fileText = encoding ? platform::text::decodeText(m_fileContents, encoding->iconvName) : std::nullopt;

    if (m_fileText) {
        // The two flags say whether the delimiter is the line feed, which has index 0 in the
        // record table and index 3 in the field table.
        DelimitedText parsed = splitDelimitedText(*m_fileText, m_recordDelimiter, recordDelimiterIndex() == 0,
                                                  m_fieldDelimiter, fieldDelimiterIndex() == 3);
        m_recordArray = std::move(parsed.records);
        m_fieldArrayArray = std::move(parsed.fields);
        m_fieldCount = parsed.fieldCount;
    }
    // Text that does not decode gives no records, but m_fieldCount keeps its last value, so the
    // rows and ticks stay while another encoding is tried.
    m_recordCount = m_recordArray.size();

    if (takeTitlesFromFirstRecord && m_firstRecordIsTitle) {
        m_titleArray.clear();
        if (!m_recordArray.isEmpty()) {
            // The header record leaves both arrays and the count together, because the three have
            // to stay in step: 10 records become 9, and the former second one gets index 0.
            m_titleArray = m_fieldArrayArray.front();
            m_recordArray.removeFirst();
            m_fieldArrayArray.erase(m_fieldArrayArray.begin());
            --m_recordCount;
        }
    }

    // From here on there is exactly one title and one flag per field, which buildResult relies on.
    // Titles Name and City with three fields become Name, City and a blank one. Flags of new
    // fields start ticked; those of the remaining fields keep their value.
    while (m_titleArray.size() > m_fieldCount)
        m_titleArray.removeLast();
    while (m_titleArray.size() < m_fieldCount)
        m_titleArray.append(QString());
    m_titleCheckedArray.resize(std::size_t(m_fieldCount), true);

    // An index left past the end by a smaller parse goes back to the first. With no records, 0 >=
    // 0 gives 0 as well.
    if (m_displayedRecordIndex >= m_recordCount)
        m_displayedRecordIndex = 0;
    if (m_titleIndex >= m_fieldCount)
        m_titleIndex = 0;
    // The title field must be ticked, and after the step back to 0 that can be a field the user
    // had unticked. Without fields the array is empty and there is nothing to set.
    if (m_fieldCount >= 1)
        m_titleCheckedArray[std::size_t(m_titleIndex)] = true;
    updateGUI();
}

void TextImportPanel::updateGUI()
{
    if (!m_panel)
        return;
    updateEncodingPopup();
    // The text is set only when it differs, because setText moves the cursor to the end and would
    // disturb someone typing in the middle of a delimiter. The field is open only for index 4.
    const auto showDelimiter = [](QComboBox *popup, QLineEdit *field, int index, const QString &delimiter) {
        popup->setCurrentIndex(index);
        const QString shown = index == 4 ? delimiter : QString();
        if (field->text() != shown)
            field->setText(shown);
        field->setEnabled(index == 4);
    };
    showDelimiter(m_fieldDelimiterPopup, m_fieldDelimiterTextField, fieldDelimiterIndex(), m_fieldDelimiter);
    showDelimiter(m_recordDelimiterPopup, m_recordDelimiterTextField, recordDelimiterIndex(),
                  m_recordDelimiter);
    m_firstRecordButton->setChecked(m_firstRecordIsTitle);
    updateTitlePopup();
    updateTable();
}

// Adds one item per list entry, even one without a name, so that popup index and list index stay
// equal; encodingPopupChanged relies on that. An encoding that is not in the list leaves nothing
// selected.
void TextImportPanel::updateEncodingPopup()
{
    m_encodingPopup->clear();
    int selected = -1;
    const std::vector<quint32> &list = encodingList();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::optional<platform::text::TextEncoding> encoding = encodingOfNumber(list[i]);
        m_encodingPopup->addItem(encoding ? encoding->displayName : QString());
        if (list[i] == m_encoding)
            selected = int(i);
    }
    m_encodingPopup->setCurrentIndex(selected);
}

QString TextImportPanel::titleItem(int index, const QString &title)
{
    QString shown = title;
    if (shown.size() >= 31) {
        // A title of 40 units becomes 29 and the ellipsis, 30 in all. If the 29th unit is the
        // first half of a surrogate pair, the cut moves to 28.
        qsizetype cut = 29;
        if (shown.at(cut - 1).isHighSurrogate())
            --cut;
        shown = shown.left(cut) + QChar(0x2026);
    }
    // Both arguments go in at once, so a title that holds a percent sign and a digit is not taken
    // for a place marker.
    return QStringLiteral("%1 %2").arg(QString::number(index + 1), shown);
}

void TextImportPanel::updateTitlePopup()
{
    m_entryTitlePopup->clear();
    for (qint64 i = 0; i < m_fieldCount; ++i)
        m_entryTitlePopup->addItem(titleItem(int(i), m_titleArray.value(i)));
    // Clearing the popup dropped its selection, so it is set again from m_titleIndex.
    m_entryTitlePopup->setCurrentIndex(m_fieldCount > 0 ? int(m_titleIndex) : -1);
}

void TextImportPanel::updateTable()
{
    static_cast<PreviewModel *>(m_tableModel)->reload();
    // Counted from 1 for the user: index 0 of 5 records reads as 1 and 5, and no records as 0 and
    // 0.
    const int shown = m_recordCount > 0 ? int(m_displayedRecordIndex + 1) : 0;
    QString info = formatted(QStringLiteral("TextImportPanelInfoText"), shown, int(m_recordCount));
    // Bytes that are no text in the encoding would make an empty folder: OK waits for one they are.
    const bool decoded = m_fileText.has_value() || m_fileContents.isEmpty();
    if (!decoded)
        info = localizedString(QStringLiteral("TextImportPanelUndecodable"));
    m_infoTextField->setText(info);
    m_okButton->setEnabled(decoded);
}

int TextImportPanel::fieldDelimiterIndex() const
{
    return indexOfDelimiter(kFieldDelimiters, m_fieldDelimiter);
}

int TextImportPanel::recordDelimiterIndex() const
{
    return indexOfDelimiter(kRecordDelimiters, m_recordDelimiter);
}

// Drops the file's bytes, the text and the fields, and also the cached encoding list, which is
// built anew for the next import. The controls are not touched.
void TextImportPanel::cleanUp()
{
    m_fileContents.clear();
    m_fileText.reset();
    m_recordArray.clear();
    m_fieldArrayArray.clear();
    m_titleArray.clear();
    m_titleCheckedArray.clear();
    m_fieldDelimiter.clear();
    m_recordDelimiter.clear();
    m_encodingList.reset();
}

int TextImportPanel::numberOfRowsInTableView() const
{
    return int(m_fieldCount);
}

// Short or missing records give an empty value: QStringList::value accepts an index past the end,
// and with no records the displayed index 0 is not below the size 0.
QVariant TextImportPanel::tableViewObjectValue(const QString &tableColumn, int row) const
{
    if (row < 0 || row >= m_fieldCount)
        return {};
    if (tableColumn == kCheckColumn)
        return std::size_t(row) < m_titleCheckedArray.size()
                   ? QVariant(bool(m_titleCheckedArray[std::size_t(row)]))
                   : QVariant();
    if (tableColumn == kDescriptionColumn)
        return m_titleArray.value(row);
    if (m_displayedRecordIndex < qint64(m_fieldArrayArray.size()))
        return m_fieldArrayArray[std::size_t(m_displayedRecordIndex)].value(row);
    return QString();
}

void TextImportPanel::tableViewSetObjectValue(const QVariant &value, const QString &tableColumn, int row)
{
    if (row < 0 || row >= m_fieldCount)
        return;
    if (tableColumn == kCheckColumn) {
        if (std::size_t(row) < m_titleCheckedArray.size())
            m_titleCheckedArray[std::size_t(row)] = value.toBool();
        // The field that names the entries always counts as chosen.
        setTitleFlag(m_titleIndex);
        // The reset lets the title field's box show its tick again after the user tried to clear
        // it.
        updateTable();
    } else if (tableColumn == kDescriptionColumn) {
        if (row < m_titleArray.size())
            m_titleArray[row] = value.toString();
        // The popup lists the titles, so a renamed field has to change there too.
        updateTitlePopup();
    }
}

void TextImportPanel::setTitleFlag(qint64 field)
{
    if (field >= 0 && std::size_t(field) < m_titleCheckedArray.size())
        m_titleCheckedArray[std::size_t(field)] = true;
}

void TextImportPanel::encodingPopupChanged()
{
    const int index = m_encodingPopup->currentIndex();
    const std::vector<quint32> &list = encodingList();
    if (index >= 0 && std::size_t(index) < list.size())
        m_encoding = list[std::size_t(index)];
    // With the header option on, the titles are read again from the first record and replace those
    // typed by hand.
    parseText(m_firstRecordIsTitle);
}

// Serves both the popup and the text field. With a fixed item the field is ignored; with index 4
// its text is the delimiter. A typed comma equals a fixed entry, so updateGUI then moves the popup
// to index 2 and empties and disables the field.
void TextImportPanel::fieldDelimiterChanged()
{
    if (m_fileContents.isEmpty())
        return;
    const int index = m_fieldDelimiterPopup->currentIndex();
    m_fieldDelimiter = index >= 0 && index < 4 ? kFieldDelimiters[index] : m_fieldDelimiterTextField->text();
    parseText(m_firstRecordIsTitle);
}

// Goes by the record table, where a typed comma moves the popup to index 3.
void TextImportPanel::recordDelimiterChanged()
{
    if (m_fileContents.isEmpty())
        return;
    const int index = m_recordDelimiterPopup->currentIndex();
    m_recordDelimiter =
        index >= 0 && index < 4 ? kRecordDelimiters[index] : m_recordDelimiterTextField->text();
    parseText(m_firstRecordIsTitle);
}

// The flag is flipped before the parse, so updateGUI finds the box in the state it already has and
// the toggled handler does not call back here.
void TextImportPanel::firstRecordIsTitleChanged()
{
    m_firstRecordIsTitle = !m_firstRecordIsTitle;
    parseText(m_firstRecordIsTitle);
}

// The field that named the entries before keeps its tick and so becomes an ordinary line of the
// text. The table is refreshed only if the new title field had to be ticked.
void TextImportPanel::titlePopupChanged()
{
    const int index = m_entryTitlePopup->currentIndex();
    if (index < 0 || index >= m_fieldCount)
        return;
    m_titleIndex = index;
    if (!m_titleCheckedArray[std::size_t(index)]) {
        setTitleFlag(index);
        updateTable();
    }
}

// Wraps round: with 5 records, back from index 0 gives 4. The guard keeps the empty case from
// giving -1.
void TextImportPanel::backAction()
{
    if (m_recordCount < 1)
        return;
    m_displayedRecordIndex = m_displayedRecordIndex == 0 ? m_recordCount - 1 : m_displayedRecordIndex - 1;
    updateTable();
}

// Wraps the other way: from index 4 of 5 records it goes to 0.
void TextImportPanel::forwardAction()
{
    if (m_recordCount < 1)
        return;
    m_displayedRecordIndex = m_displayedRecordIndex + 1 >= m_recordCount ? 0 : m_displayedRecordIndex + 1;
    updateTable();
}

void TextImportPanel::okAction()
{
    if (!m_panel)
        return;
    // The button is disabled for text that does not decode, but this method is public and checks
    // for itself.
    if (!m_fileText) {
        platform::ui::beep();
        return;
    }
    // A title still being typed in the table is taken before the sheet ends.
    if (QWidget *focus = m_panel->focusWidget())
        focus->clearFocus();
    // panelDidEnd takes 1 as accepted; cancelAction sends 0.
    platform::ui::Window::endSheet(m_panel, 1);
}

void TextImportPanel::cancelAction()
{
    if (m_panel)
        platform::ui::Window::endSheet(m_panel, 0);
}

// Runs for both OK and Cancel. The window flags are passed along because setParent without them
// would reset them. With code 0, or a delegate that is gone, no folder is built.
void TextImportPanel::panelDidEnd(int returnCode)
{
    // The sheet outlives the window it was shown on, ready for the next import.
    if (m_panel)
        m_panel->setParent(nullptr, m_panel->windowFlags());
    if (returnCode == 1 && m_finishedDelegate && m_finishedSelector) {
        // Built while the fields, titles and flags are still there, since cleanUp empties them.
        const Secret::Ptr folder = buildResult();
        // The handler may start another import, which begins with a clean-up of its own.
        const ResultHandler handler = m_finishedSelector;
        handler(this, folder);
    }
    cleanUp();
}

// Relies on parseText having left one title and one flag per field. With titles Name and City,
// field 0 as the title and the record Ada, Oslo, the entry is called Ada and its text is "City:
// Oslo", with "City: " in bold.
Secret::Ptr TextImportPanel::buildResult() const
{
    const QFont font = oxel::defaultTextFont();
    QFont bold = font;
    bold.setBold(true);
    QTextCharFormat plainFormat;
    plainFormat.setFont(font);
    QTextCharFormat boldFormat;
    boldFormat.setFont(bold);

    const QFileInfo info(m_filename);
    // Only the last suffix goes: list.old.csv gives list.old. A name such as .csv has nothing
    // before the dot, so the whole file name is used.
    QString folderName = info.completeBaseName();
    if (folderName.isEmpty())
        folderName = info.fileName();
    auto folder = std::make_shared<Secret>(true, folderName);
    for (const QStringList &fields : m_fieldArrayArray) {
        // A record too short to hold the title field gives an entry with an empty name.
        auto entry = std::make_shared<Secret>(false, fields.value(m_titleIndex));
        QTextDocument text;
        text.setDefaultFont(font);
        QTextCursor cursor(&text);
        for (qint64 j = 0; j < m_fieldCount; ++j) {
            if (j == m_titleIndex || !m_titleCheckedArray[std::size_t(j)])
                continue;
            const QString &title = m_titleArray.at(j);
            if (!title.isEmpty())
                cursor.insertText(title + QStringLiteral(": "), boldFormat);
            // A short record still gets a line for a missing field, with nothing after the title.
            cursor.insertText(fields.value(j) + QLatin1Char('\n'), plainFormat);
        }
        entry->setRTFDData(platform::text::writeRtfd(text));
        folder->addChild(entry);
    }
    return folder;
}
