// The delimited-text import sheet: one tab- or comma-separated file (or one with delimiters of the
// user's choice) becomes a folder with one entry per record, named by a chosen field, whose text
// lists the other chosen fields as "title: value" lines. One panel serves the whole program.
#pragma once

#include "platform/ui/SharedPanel.h"
#include "store/Secret.h"

#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class QAbstractTableModel;

namespace platform::ui
{
class Window;
}

class TextImportPanel : public QObject
{
    Q_OBJECT
  public:
    // Hears the folder that an import ended with OK made; never called on Cancel.
    using ResultHandler = std::function<void(TextImportPanel *sender, const Secret::Ptr &folder)>;

    // The one panel, loaded from the interface file "TextImportPanel" on first use; null (after a
    // log line and the beep) when the file does not load, so that the next request tries again.
    static TextImportPanel *sharedInstance();
    static void destroySharedInstance();

    // Reads the file and shows the sheet on the window. A file that cannot be read, or is empty, only
    // beeps. The delegate is held weakly: a document closed while the sheet is up hears nothing and
    // is not kept alive by the panel.
    void showPanelForWindow(platform::ui::Window *window, const QString &filename, QObject *modalDelegate,
                            ResultHandler resultSelector);

    QDialog *panel() const;
    QString filename() const { return m_filename; }

    // Actions of the sheet's controls.
    void okAction();
    void cancelAction();
    void backAction();
    void forwardAction();
    void firstRecordIsTitleChanged();
    void encodingPopupChanged();
    void fieldDelimiterChanged();
    void recordDelimiterChanged();
    void titlePopupChanged();

    // The preview table's data: one row per field; the columns "check" (import flag),
    // "description" (title) and any other (the shown record's value).
    int numberOfRowsInTableView() const;
    QVariant tableViewObjectValue(const QString &tableColumn, int row) const;
    void tableViewSetObjectValue(const QVariant &value, const QString &tableColumn, int row);

    // The folder OK hands back, from the present state.
    Secret::Ptr buildResult() const;

    // State, as the last parse left it.
    qint64 recordCount() const { return m_recordCount; }
    qint64 fieldCount() const { return m_fieldCount; }
    const std::vector<QStringList> &fieldArrayArray() const { return m_fieldArrayArray; }
    const QStringList &titleArray() const { return m_titleArray; }
    const std::vector<bool> &titleCheckedArray() const { return m_titleCheckedArray; }
    qint64 titleIndex() const { return m_titleIndex; }
    qint64 displayedRecordIndex() const { return m_displayedRecordIndex; }
    quint32 encoding() const { return m_encoding; }
    bool isTextDecoded() const { return m_fileText.has_value(); }
    // The encodings offered, in popup order (platform encoding numbers).
    const std::vector<quint32> &encodingList();

    // The title-popup item for field index (0-based): "%d %@", a title of 31 UTF-16 units or more
    // cut to 29 and "…", never inside a surrogate pair.
    static QString titleItem(int index, const QString &title);
    // Files larger than this are not read.
    static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

    // The controls, for the window's tests.
    QComboBox *encodingPopup() const { return m_encodingPopup; }
    QComboBox *fieldDelimiterPopup() const { return m_fieldDelimiterPopup; }
    QLineEdit *fieldDelimiterTextField() const { return m_fieldDelimiterTextField; }
    QComboBox *recordDelimiterPopup() const { return m_recordDelimiterPopup; }
    QLineEdit *recordDelimiterTextField() const { return m_recordDelimiterTextField; }
    QComboBox *entryTitlePopup() const { return m_entryTitlePopup; }
    QCheckBox *firstRecordButton() const { return m_firstRecordButton; }
    QTableView *tableView() const { return m_tableView; }
    QLabel *infoTextField() const { return m_infoTextField; }
    QPushButton *okButton() const { return m_okButton; }

  private:
    friend class platform::ui::SharedPanel<TextImportPanel>;
    TextImportPanel();
    ~TextImportPanel() override;
    bool loadInterface();

    void parseText(bool takeTitlesFromFirstRecord);
    void updateGUI();
    void updateEncodingPopup();
    void updateTitlePopup();
    void updateTable();
    int fieldDelimiterIndex() const;
    int recordDelimiterIndex() const;
    void cleanUp();
    void panelDidEnd(int returnCode);
    void setTitleFlag(qint64 field);

    // Outlets.
    platform::ui::OwnedWindow<QDialog> m_panel;
    QPointer<QComboBox> m_encodingPopup;
    QPointer<QComboBox> m_fieldDelimiterPopup;
    QPointer<QLineEdit> m_fieldDelimiterTextField;
    QPointer<QComboBox> m_recordDelimiterPopup;
    QPointer<QLineEdit> m_recordDelimiterTextField;
    QPointer<QComboBox> m_entryTitlePopup;
    QPointer<QCheckBox> m_firstRecordButton;
    QPointer<QTableView> m_tableView;
    QPointer<QLabel> m_infoTextField;
    QPointer<QPushButton> m_okButton;
    QAbstractTableModel *m_tableModel = nullptr;

    QString m_filename;
    QByteArray m_fileContents;
    quint32 m_encoding = 0;
    std::optional<QString> m_fileText;
    QStringList m_recordArray;
    qint64 m_recordCount = 0;
    std::vector<QStringList> m_fieldArrayArray;
    qint64 m_fieldCount = 0;
    QString m_fieldDelimiter;
    QString m_recordDelimiter;
    QStringList m_titleArray;
    std::vector<bool> m_titleCheckedArray;
    bool m_firstRecordIsTitle = false;
    qint64 m_titleIndex = 0;
    qint64 m_displayedRecordIndex = 0;
    std::optional<std::vector<quint32>> m_encodingList;
    QPointer<QObject> m_finishedDelegate;
    ResultHandler m_finishedSelector;
};
