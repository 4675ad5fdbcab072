// The document's export and import: the selected secrets (or the whole tree) written as RTFD
// packages, RTF or plain-text files in a folder tree, or as one exchange property list; files,
// folders, packages, images and exchange lists read into the tree; and the delimited-text import.
// The document owns one and reaches it through exportImport(); it reaches the document only
// through its Host.
#pragma once

#include "store/RootSecret.h"
#include "store/Secret.h"
#include "store/SecretEnumerator.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>
#include <utility>

class QComboBox;
class QFileDialog;
class QLabel;
class QWidget;
namespace platform::ui
{
class Window;
}

class DocumentExportImport : public QObject
{
    Q_OBJECT
  public:
    // What export and import need of the document (QuillMarigoldDocument implements it).
    class Host
    {
      public:
        // The window the panels attach to as sheets; null without one.
        virtual platform::ui::Window *window() const = 0;
        virtual const RootSecret::Ptr &rootSecret() const = 0;
        // Unlocked and no sheet attached.
        virtual bool validateUnlockedWithoutSheet() const = 0;
        // The text view's text into the entry shown, so that what is exported is what is seen.
        virtual void storeTextView() = 0;
        virtual std::shared_ptr<SecretEnumerator>
        recursiveSelectedSecretsEnumerator(bool recursive, bool onlyVisible, bool withFolders,
                                           bool allIfNoneSelected) const = 0;
        // The folder that imported secrets go into; null: the root.
        virtual Secret::Ptr commonAncestorOfSelectedSecrets() const = 0;
        virtual bool insertEntry(const Secret::Ptr &entry, const Secret::Ptr &asChildOf, bool editMode,
                                 qint32 withNumber) = 0;
        virtual void initExpansions(Secret *secret) = 0;

      protected:
        ~Host() = default;
    };

    explicit DocumentExportImport(Host &host, QObject *parent = nullptr);

    // The commands "export:" (export_, as export is a word of C++), "import:" and "importTextFile:":
    // each stores the entry being edited, then asks for files in a panel attached to the window.
    void export_(QObject *sender);
    void import(QObject *sender);
    void importTextFile(QObject *sender);
    // Unlocked and no sheet attached: the three commands are offered.
    bool canExportOrImport() const;

    // The export formats, by the index of the panel's popup.
    enum ExportFormat { ExportRTFD = 0, ExportRTF = 1, ExportPlainText = 2, ExportPropertyList = 3 };
    static QString extensionOfExportFormat(int format);
    // The extension the export panel requires for the format, or empty when the chosen name
    // becomes a folder (several secrets in a folder tree).
    QString requiredExportExtension(int format) const;
    // What the export panel's end does: with code 1 the secrets held since the export command are
    // written to path in the format; every outcome drops them.
    void exportPanelDidEnd(int returnCode, const QString &path, int popupIndex, const QString &directory);
    // What the import panel's end does with the chosen paths.
    void importPanelDidEnd(int returnCode, const QStringList &paths, const QString &directory);
    // What the text-import open panel's end does: the sheet of the delimited-text import follows once
    // the open panel is gone.
    void importTextPanelDidEnd(int returnCode, const QString &path, const QString &directory);
    void importTextPanelClosed(const QString &path);
    void textImportFinished(QObject *sender, const Secret::Ptr &result);

    // Imports items (full paths, or names inside withBasePath, hidden names then skipped) into
    // intoParent; answers intoParent when there is one, else the first item's new secret (or null).
    Secret::Ptr importFromFilenameEnumerator(const QStringList &items, const Secret::Ptr &intoParent,
                                             const QString &withBasePath);
    // A folder with its listing, or an .rtfd package as one entry.
    Secret::Ptr importDirectory(const QString &path, const Secret::Ptr &intoParent);
    // One file: an exchange property list, an image, or a text in one of the formats that are read.
    Secret::Ptr importRegularFile(const QString &path, const Secret::Ptr &intoParent);
    // The names of the files the last import road had to skip, as the user is told them.
    const QStringList &skippedImportFiles() const { return m_skippedImportFiles; }

    // Limits of one import road: folders nested deeper, items beyond the count and bytes beyond the
    // total are skipped (and named).
    static constexpr int kMaxImportDepth = 64;
    static constexpr qint64 kMaxImportItems = 100000;
    static constexpr qint64 kMaxImportFileBytes = 256LL * 1024 * 1024;
    static constexpr qint64 kMaxImportTotalBytes = 1024LL * 1024 * 1024;

    // The export state between the command and its panel's end.
    const std::shared_ptr<SecretEnumerator> &actualSelectedEnumerator() const
    {
        return m_actualSelectedEnumerator;
    }
    QFileDialog *actualSavePanel() const;
    QString lastExportDirectory() const { return m_lastExportDirectory; }
    qint32 lastExportPopupIndex() const { return m_lastExportPopupIndex; }
    QString lastImportDirectory() const { return m_lastImportDirectory; }

  private:
    // The bounds and findings of one import road, from its first item to its last.
    struct ImportRun {
        int depth = 0;
        qint64 items = 0;
        qint64 bytes = 0;
        std::set<std::pair<quint64, quint64>> folders; // device and inode of every folder entered
        QStringList skipped;
    };
    void exportPanelPopupChanged();
    // False with the reason in *errorText when the entry could not be written.
    bool exportEntry(const Secret &entry, const QString &path, int format, bool pathIsReserved,
                     QString *errorText);
    // Runs one step of an import road inside the road's run, opening (and, at its end, closing) the
    // run when no road is under way; the files it skipped are then told to the user.
    Secret::Ptr withImportRun(const std::function<Secret::Ptr(ImportRun &run)> &step);
    Secret::Ptr importAttach(const Secret::Ptr &secret, const Secret::Ptr &intoParent);
    // A command may run now (else only a beep): the shown entry's text is stored first.
    bool startCommand();

    Host &m_host;
    QPointer<QWidget> m_exportPanelView;
    QPointer<QComboBox> m_exportPanelPopup;
    QPointer<QLabel> m_exportPanelInfoText;
    QString m_lastExportDirectory;
    qint32 m_lastExportPopupIndex = 0;
    QPointer<QFileDialog> m_actualSavePanel;
    std::shared_ptr<SecretEnumerator> m_actualSelectedEnumerator;
    QString m_lastImportDirectory;
    std::unique_ptr<ImportRun> m_importRun;
    QStringList m_skippedImportFiles;
};
