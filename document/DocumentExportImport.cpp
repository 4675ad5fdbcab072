// Exported files hold decrypted notes: every file is written atomically with mode 0600 and every
// folder made with mode 0700, and a symbolic link found where something is written is replaced or
// refused, never followed.
#include "document/DocumentExportImport.h"

#include "base/CFObject.h"
#include "base/Prefs.h"
#include "base/String2File.h"
#include "document/TextImportPanel.h"
#include "platform/cf/Values.h"
#include "platform/files/SaveFile.h"
#include "platform/plist/PropertyList.h"
#include "platform/text/PlainText.h"
#include "platform/text/RichText.h"
#include "platform/text/TextEncoding.h"
#include "platform/ui/Alert.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/MenuValidation.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using platform::ui::localizedFormat;
using platform::ui::localizedString;
using platform::ui::outlet;

namespace
{

// Goes to plain files through exportedFileOptions and, in exportEntry, to the files inside an
// .rtfd package.
constexpr unsigned kFileMode = 0600;
// mkdir takes this mode less the bits of the process's umask, so a folder can come out narrower
// but not wider.
constexpr unsigned kFolderMode = 0700;
// A word-processor file that pandoc has not converted by then is skipped.
constexpr int kPandocMilliseconds = 30000;
// Limits the alert's list; m_skippedImportFiles keeps all the names.
constexpr int kMostSkippedNamesShown = 20;

// The text under key is a format that must take a 64-bit number first and an int second: the casts
// below fix those two types for the variable argument list. The answer is an empty string when no
// text could be made.
QString formattedCounts(const QString &key, qint64 first, qint32 second)
{
    const oxel::String format(localizedString(key));
    platform::cf::StringRef made =
        platform::cf::stringCreateWithFormat(format.stringRef(), static_cast<long long>(first), int(second));
    return made ? oxel::String(made).toNSString() : QString();
}

void showAlert(platform::ui::Alert::Style style, const QString &titleKey, const QString &informative)
{
    platform::ui::Alert alert;
    alert.style = style;
    alert.messageText = localizedString(titleKey);
    alert.informativeText = informative;
    alert.addButton(localizedString(QStringLiteral("OK")));
    alert.runModal();
}

// The name a secret gives its file or folder; a secret without one is named as a new one is.
QString componentNameOf(const Secret &secret)
{
    return secret.name().isEmpty() ? localizedString(QStringLiteral("Untitled")) : secret.name();
}

// The name a file gives the secret made from it: without its folder and its extension.
QString secretNameOfFile(const QString &path)
{
    // "report.v2.txt" gives "report.v2", as just the last extension goes. A name such as ".plist"
    // has nothing before its dot, so the whole file name is used instead of an empty one.
    const QFileInfo info(path);
    const QString name = info.completeBaseName();
    return name.isEmpty() ? info.fileName() : name;
}

// A folder exported as a tree names a folder; one entry, or any property list, names a file.
QString requiredExtension(int format, const Secret::Ptr &ancestor)
{
    // A folder exported as RTF needs no extension, because the path names a folder; a single entry
    // as RTF needs "rtf", and a folder as a property list needs "plist". Without an ancestor the
    // format's own extension is the answer.
    if (format != DocumentExportImport::ExportPropertyList && ancestor && ancestor->isFolder())
        return QString();
    return DocumentExportImport::extensionOfExportFormat(format);
}

// Ignores case, so "Notes.RTF" has the extension "rtf". The dot must not be the first character:
// ".rtf" counts as a name without an extension.
bool sameExtension(const QString &name, const QString &extension)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && name.mid(dot + 1).compare(extension, Qt::CaseInsensitive) == 0;
}

// A folder made with mode 0700, or one that is there already; a symbolic link (even to a folder)
// or anything else in its place fails, with the reason in *why.
bool ensureFolder(const QString &path, QString *why)
{
    const QByteArray name = QFile::encodeName(path);
    // Making the folder first and asking questions afterwards leaves no gap between a test and the
    // making in which something else could take the name.
    if (::mkdir(name.constData(), kFolderMode) == 0)
        return true;
    // Kept at once, since the lstat below and the building of the message may change errno.
    const int error = errno;
    struct stat status;
    // lstat describes the link itself, so a link to a folder does not pass as a directory. A
    // folder that is already there keeps its mode and its contents.
    if (error == EEXIST && ::lstat(name.constData(), &status) == 0 && S_ISDIR(status.st_mode))
        return true;
    const QString folder = QFileInfo(path).fileName();
    *why = error == EEXIST ? localizedFormat(QStringLiteral("ExportNotAFolder"), {folder})
                           : localizedFormat(QStringLiteral("ExportFolderNotMade"),
                                             {folder, QString::fromLocal8Bit(std::strerror(error))});
    return false;
}

// Keeps the first reason of an export's failures: the one that shows what went wrong.
void keepFirstReason(QString &first, const QString &reason)
{
    // An empty reason does not take the place, so callers may pass on the text of a step that went
    // well.
    if (first.isEmpty())
        first = reason;
}

// The settings for each single file an export writes: the property list, RTF and plain text.
// Packages go through saveDirectory, which gets its modes directly.
platform::files::SaveOptions exportedFileOptions()
{
    platform::files::SaveOptions options;
    options.posixPermissions = kFileMode;
    options.replaceSymbolicLink = true;
    return options;
}

// The bytes of every file below a package, links not followed; nothing beyond the limit.
std::optional<qint64> packageSize(const QString &path, qint64 limit, int depth = 0)
{
    struct stat status;
    // A level that is too deep or cannot be examined makes the whole size unknown, and
    // importDirectory then skips the package rather than import part of it.
    if (depth > DocumentExportImport::kMaxImportDepth ||
        ::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    // Links, pipes and devices count as nothing. A file's size is returned as it is; the loop of
    // the level above compares it with the limit once it is added.
    if (!S_ISDIR(status.st_mode))
        return S_ISREG(status.st_mode) ? std::optional<qint64>(status.st_size) : std::optional<qint64>(0);
    qint64 total = 0;
    const QStringList names =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        // The level below gets what is left of the limit. With a limit of 100 and 60 bytes already
        // counted, a subfolder may hold 40; at 50 it answers nothing, and that answer passes up
        // through all levels.
        const std::optional<qint64> size =
            packageSize(path + QLatin1Char('/') + name, limit - total, depth + 1);
        if (!size)
            return std::nullopt;
        total += *size;
        if (total > limit)
            return std::nullopt;
    }
    return total;
}

// A word-processor file as HTML, through pandoc (no shell, no network, a time limit).
std::optional<QString> convertedByPandoc(const QString &path, const QString &from)
{
    // Without pandoc on the search path the file is not converted, and importRegularFile lists it
    // among the skipped ones.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.setProgram(program);
    // --sandbox keeps pandoc to the files named on its command line, so a document cannot pull in
    // others. The "--" ends the options, so the path after it is not read as one.
    process.setArguments({QStringLiteral("--sandbox"), QStringLiteral("--from"), from, QStringLiteral("--to"),
                          QStringLiteral("html"), QStringLiteral("--"), QFileInfo(path).absoluteFilePath()});
    // With the null device as its input pandoc meets an end of file at once and cannot wait for
    // something to be typed.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted())
        return std::nullopt;
    // After the time limit the process is killed and then waited for, so that it has ended before
    // the QProcess object is destroyed.
    if (!process.waitForFinished(kPandocMilliseconds)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of a file in one of the formats that are read, or nothing.
bool readDocumentFile(const QString &path, const QByteArray &bytes, QTextDocument &document)
{
    // Set before any text is read, so that text without a font of its own gets the program's
    // default.
    document.setDefaultFont(oxel::defaultTextFont());
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("rtf"))
        return platform::text::readRtf(bytes, document);
    // This is a regular file with this extension, holding a package in serialized form; a package
    // that is a folder on disk is read by importDirectory.
    if (extension == QLatin1String("rtfd"))
        return platform::text::readRtfd(bytes, document);
    // The extension itself is handed on as pandoc's input format, which works because pandoc calls
    // these two formats "docx" and "odt". Another extension added here must be a pandoc format
    // name too.
    if (extension == QLatin1String("docx") || extension == QLatin1String("odt")) {
        const std::optional<QString> html = convertedByPandoc(path, extension);
        if (!html)
            return false;
        document.setHtml(*html);
        return true;
    }
    // Every other extension, unknown ones and none included, is taken as text. Failure to decode
    // the bytes is what turns such a file down.
    const std::optional<QString> text = platform::text::decodePlainTextFile(bytes);
    if (!text)
        return false;
    if (extension == QLatin1String("html") || extension == QLatin1String("htm") ||
        extension == QLatin1String("xhtml")) {
        document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        document.setHtml(*text);
    } else if (extension == QLatin1String("md") || extension == QLatin1String("markdown")) {
        document.setMarkdown(*text);
    } else {
        document.setPlainText(*text);
    }
    return true;
}

// Judges by the bytes and not by the file's name. The size is asked for as well, so data whose
// format is recognised but which gives no usable width and height does not count as an image.
bool isImage(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.canRead() && !reader.size().isEmpty();
}

// Shows the panel as a sheet of the window (application-modal without one); ended runs while the
// panel is still there.
void beginPanel(platform::ui::Window *window, QFileDialog *panel, const std::function<void(int)> &ended)
{
    // When the window takes the panel as a sheet, this returns at once and ended runs later.
    // Callers must therefore have nothing left to do after beginPanel, and ended may not refer to
    // their local variables.
    if (window && window->beginSheet(panel, ended))
        return;
    // exec runs an event loop of its own, in which the window, the panel's parent, may be
    // destroyed and the panel with it. The guard is then null and ended, which reads the panel, is
    // not called.
    QPointer<QFileDialog> guard = panel;
    const int returnCode = panel->exec();
    if (guard)
        ended(returnCode);
}

// Imported HTML and Markdown show only what they hold: a reference to a file (or a device) is not
// read, so a file from outside cannot make the program read another one.
class ImportedText : public QTextDocument
{
  protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

// A regular file named .rtfd is not a package here; it can be selected and opened like any other
// file.
bool isPackage(const QFileInfo &info)
{
    return info.isDir() && info.suffix().compare(QLatin1String("rtfd"), Qt::CaseInsensitive) == 0;
}

// The open panel of the import: files and folders chosen together, an .rtfd package as one item.
// Qt's own panel takes either files or folders; this one takes what is selected (or typed), folders
// included, and going into a package (a double click) chooses the package.
class ImportPanel : public QFileDialog
{
  public:
    ImportPanel(QWidget *parent, const QString &directory) : QFileDialog(parent)
    {
        // Must come first: it makes Qt build the dialog from its own widgets, and the button box
        // and views looked up below do not exist in a native dialog.
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::ExistingFiles);
        setAcceptMode(QFileDialog::AcceptOpen);
        setWindowTitle(localizedString(QStringLiteral("ImportPanelTitle")));
        if (!directory.isEmpty())
            setDirectory(directory);
        auto *buttons = findChild<QDialogButtonBox *>();
        for (QAbstractItemView *view : views()) {
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
            // After Qt's own update, which turns Open off for a selection of folders alone.
            connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, buttons] {
                QPushButton *open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
                if (open && !selectedInViews().isEmpty())
                    open->setEnabled(true);
            });
        }
        connect(this, &QFileDialog::directoryEntered, this, [this](const QString &entered) {
            if (!isPackage(QFileInfo(entered)))
                return;
            // The package is the one choice, whatever was selected before. QDialog::accept is
            // called directly because this class's accept would gather the selection again and
            // overwrite m_chosen.
            m_chosen = {QFileInfo(entered).absoluteFilePath()};
            QDialog::accept();
        });
    }

    // Empty until the panel is accepted, so after a cancel there is nothing to import.
    QStringList chosenPaths() const { return m_chosen; }

    void accept() override
    {
        // What is selected in the views goes before what is typed in the name field; the field is
        // looked at when nothing is selected.
        QStringList chosen = selectedInViews();
        if (chosen.isEmpty()) {
            // Typed names; one that does not exist gets Qt's own answer.
            for (const QString &path : selectedFiles()) {
                const QFileInfo info(path);
                if (!info.exists()) {
                    // Qt reports the missing file and the panel stays open. One missing name is
                    // enough: the names gathered before it are dropped, so a typed list is taken
                    // whole or not at all.
                    QFileDialog::accept();
                    return;
                }
                chosen.append(info.absoluteFilePath());
            }
        }
        if (chosen.isEmpty())
            return;
        // QDialog::accept is used in place of QFileDialog's, which would go into a chosen folder
        // instead of ending the panel with it.
        m_chosen = chosen;
        QDialog::accept();
    }

  private:
    QList<QAbstractItemView *> views() const
    {
        QList<QAbstractItemView *> found;
        // Picks the two file views by the object names Qt gives them. The dialog's sidebar is an
        // item view too, and must stay out: its rows are places, not files to import.
        for (QAbstractItemView *view : findChildren<QAbstractItemView *>())
            if (view->objectName() == QLatin1String("listView") ||
                view->objectName() == QLatin1String("treeView"))
                found.append(view);
        return found;
    }

    QStringList selectedInViews() const
    {
        QStringList chosen;
        for (QAbstractItemView *view : views()) {
            // Qt's dialog shows either its list or its detail view, so the hidden one is passed
            // over and a selected file is not reported twice.
            if (!view->isVisible() || !view->selectionModel())
                continue;
            // selectedRows gives one index for a row however many columns the detail view has, so
            // each path comes up once.
            for (const QModelIndex &index : view->selectionModel()->selectedRows())
                chosen.append(index.data(QFileSystemModel::FilePathRole).toString());
        }
        return chosen;
    }

    QStringList m_chosen;
};

} // namespace

DocumentExportImport::DocumentExportImport(Host &host, QObject *parent) : QObject(parent), m_host(host)
{
}

// --- commands

bool DocumentExportImport::canExportOrImport() const
{
    return m_host.validateUnlockedWithoutSheet();
}

// Common start of the three menu commands. The shown text is stored before anything else, so that
// an export writes what the user sees and an import does not begin with unsaved typing.
bool DocumentExportImport::startCommand()
{
    if (!canExportOrImport()) {
        platform::ui::beep();
        return false;
    }
    m_host.storeTextView();
    return true;
}

// --- export

QString DocumentExportImport::extensionOfExportFormat(int format)
{
    // The default covers the property list and any number outside the list of formats. Callers use
    // the popup's index as the format, so the popup's items must stand in the order of these
    // constants.
    switch (format) {
    case ExportRTFD:
        return QStringLiteral("rtfd");
    case ExportRTF:
        return QStringLiteral("rtf");
    case ExportPlainText:
        return QStringLiteral("txt");
    default:
        return QStringLiteral("plist");
    }
}

// The enumerator exists from export_ until exportPanelDidEnd takes it. Outside that time there is
// no ancestor, and the format's own extension is the answer.
QString DocumentExportImport::requiredExportExtension(int format) const
{
    return requiredExtension(format, m_actualSelectedEnumerator ? m_actualSelectedEnumerator->commonAncestor()
                                                                : nullptr);
}

QFileDialog *DocumentExportImport::actualSavePanel() const
{
    return m_actualSavePanel;
}

void DocumentExportImport::export_(QObject *)
{
    if (!startCommand())
        return;
    platform::ui::Window *window = m_host.window();

    // A panel left over from an earlier export command goes first, so at most one is open and the
    // member refers to the newest.
    delete m_actualSavePanel.data();
    auto *panel = new QFileDialog(window);
    // The extra view is added to the dialog's grid layout below, which a native dialog does not
    // have.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setWindowTitle(localizedString(QStringLiteral("ExportPanelTitle")));
    m_actualSavePanel = panel;
    // What to export is settled now, before the panel opens; exportPanelDidEnd works from this
    // enumerator and not from the selection at that time.
    m_actualSelectedEnumerator = m_host.recursiveSelectedSecretsEnumerator(true, true, true, true);

    QString error;
    // The view belongs to the panel and is destroyed with it. Each part of it is tested before
    // use: without the popup the export still runs, with format 0.
    m_exportPanelView = platform::ui::InterfaceLoader::load(QStringLiteral("ExportPanelView"), panel, &error);
    m_exportPanelPopup = outlet<QComboBox>(m_exportPanelView, QStringLiteral("exportPanelPopup"));
    m_exportPanelInfoText = outlet<QLabel>(m_exportPanelView, QStringLiteral("exportPanelInfoText"));
    if (m_exportPanelInfoText)
        m_exportPanelInfoText->setText(formattedCounts(QStringLiteral("ExportPanelInfoText"),
                                                       m_actualSelectedEnumerator->entryCount(),
                                                       m_host.rootSecret()->recursiveCount(false, false)));
    if (m_exportPanelPopup) {
        m_exportPanelPopup->setCurrentIndex(
            std::clamp(m_lastExportPopupIndex, 0, m_exportPanelPopup->count() - 1));
        // Connected after the index is set, so restoring the last format does not call the
        // handler; the direct call further down sets the first suffix in every case.
        connect(m_exportPanelPopup, &QComboBox::currentIndexChanged, this,
                &DocumentExportImport::exportPanelPopupChanged);
    }
    // The row number equals the present count of rows, which adds a new last row; the view spans
    // all columns.
    if (auto *grid = qobject_cast<QGridLayout *>(panel->layout()); grid && m_exportPanelView)
        grid->addWidget(m_exportPanelView, grid->rowCount(), 0, 1, grid->columnCount());
    exportPanelPopupChanged();
    if (!m_lastExportDirectory.isEmpty())
        panel->setDirectory(m_lastExportDirectory);

    // The document or the popup may be gone by the time the panel ends, and these pointers turn
    // null then.
    QPointer<DocumentExportImport> self = this;
    QPointer<QComboBox> popup = m_exportPanelPopup;
    const auto ended = [self, panel, popup](int returnCode) {
        // Everything needed is copied out of the panel before deleteLater, since the rest works on
        // after the panel is given up. value(0) gives an empty path when nothing was chosen, which
        // exportPanelDidEnd treats like a cancel.
        const QString path = panel->selectedFiles().value(0);
        const int index = popup ? popup->currentIndex() : 0;
        const QString directory = panel->directory().absolutePath();
        panel->deleteLater();
        if (self)
            self->exportPanelDidEnd(returnCode, path, index, directory);
    };
    beginPanel(window, panel, ended);
}

void DocumentExportImport::exportPanelPopupChanged()
{
    // For a folder exported as a tree the suffix is empty, so the panel appends nothing to the
    // folder's name.
    if (m_actualSavePanel && m_exportPanelPopup)
        m_actualSavePanel->setDefaultSuffix(requiredExportExtension(m_exportPanelPopup->currentIndex()));
}

void DocumentExportImport::exportPanelDidEnd(int returnCode, const QString &chosenPath, int popupIndex,
                                             const QString &directory)
{
    // Moved out of the member before the first return, so a cancelled panel also lets go of the
    // secrets it was opened for.
    const std::shared_ptr<SecretEnumerator> enumerator = std::move(m_actualSelectedEnumerator);
    m_actualSelectedEnumerator.reset();
    // 1 is QDialog::Accepted. The folder and format are remembered below this test, so a cancel
    // leaves the last ones in place.
    if (returnCode != 1 || chosenPath.isEmpty())
        return;
    m_lastExportDirectory = directory;
    m_lastExportPopupIndex = popupIndex;
    // A popup without a current item reports -1, which becomes format 0.
    const int format = std::clamp(popupIndex, 0, int(ExportPropertyList));
    const Secret::Ptr ancestor = enumerator ? enumerator->commonAncestor() : nullptr;
    // A plain pointer that owns nothing: the local enumerator has to live until the loop below is
    // done.
    const std::vector<Secret::Ptr> *secrets = enumerator ? enumerator->secretArray() : nullptr;
    if (!ancestor || !secrets || secrets->empty()) {
        showAlert(platform::ui::Alert::Style::Warning, QStringLiteral("ExportNothingTitle"),
                  localizedString(QStringLiteral("ExportNothingMessage")));
        return;
    }

    // The panel asked about replacing the name it was given; a name that only now gets its extension
    // must not replace anything unasked.
    QString path = chosenPath;
    const QString required = requiredExtension(format, ancestor);
    if (!required.isEmpty() && !sameExtension(QFileInfo(path).fileName(), required)) {
        // "Notes" exported as RTF becomes "Notes.rtf", and "Notes.txt" becomes "Notes.txt.rtf",
        // because another extension counts as part of the name.
        const QString folder = QFileInfo(path).path();
        path = folder + QLatin1Char('/') +
               fileSystemStringForDirectory(QFileInfo(path).fileName() + QLatin1Char('.') + required, folder,
                                            true, true);
    }

    bool failed = false;
    QString reason;
    qint64 written = 0;
    // The property list holds all chosen secrets in one file, so it is written or fails as a
    // whole. The other formats go secret by secret: a failure is noted, the rest are still
    // exported, and files already written stay.
    if (format == ExportPropertyList) {
        platform::cf::Owned<platform::cf::DictionaryRef> dictionary =
            ancestor->exportWithSecretsOfArray(secrets);
        QByteArray xml;
        if (!dictionary ||
            !platform::plist::createData(dictionary.get(), platform::plist::Format::Xml, &xml)) {
            failed = true;
            reason = localizedString(QStringLiteral("ExportPropertyListFailed"));
        } else if (const platform::files::SaveResult saved =
                       platform::files::saveFile(path, xml, exportedFileOptions());
                   !saved.ok()) {
            failed = true;
            reason = saved.errorText;
        }
        written = failed ? 0 : 1;
    } else {
        const QString extension = extensionOfExportFormat(format);
        for (const Secret::Ptr &secret : *secrets) {
            // The names on the way from the common ancestor (not included) down to the secret.
            QStringList names;
            // The ancestor is left out because the path chosen in the panel stands for it. With
            // the ancestor exported to /out/Work, the entry Plan in its folder Bills gives the
            // names Bills and Plan, and so /out/Work/Bills/Plan.rtf. For the ancestor itself the
            // list is empty.
            for (Secret::Ptr at = secret; at && at != ancestor; at = at->parent())
                names.prepend(componentNameOf(*at));
            QString why;
            // A single entry is its own common ancestor. It goes to the very path from the panel,
            // where replacing was agreed to, so the path is passed as not reserved.
            if (!secret->isFolder() && secret == ancestor) {
                if (exportEntry(*secret, path, format, false, &why))
                    ++written;
                else
                    failed = true;
                keepFirstReason(reason, why);
                continue;
            }
            QString current = path;
            // For a folder all names are folders; for an entry the last name is its file. An entry
            // that gets here lies below the ancestor, so it has at least one name and names.last()
            // exists.
            const qsizetype folders = secret->isFolder() ? names.size() : names.size() - 1;
            // The way down is walked anew for each secret. ensureFolder accepts folders made for
            // an earlier one, so the result does not depend on a folder coming before its contents
            // in the array.
            bool reachable = ensureFolder(current, &why);
            for (qsizetype i = 0; i < folders && reachable; ++i) {
                current += QLatin1Char('/') + fileSystemStringForDirectory(names[i], current, false, false);
                reachable = ensureFolder(current, &why);
            }
            if (!reachable) {
                failed = true;
                keepFirstReason(reason, why);
                continue;
            }
            // A folder is finished once it exists on disk, so empty folders are exported and
            // counted too.
            if (secret->isFolder()) {
                ++written;
                continue;
            }
            QString name = names.last();
            // "Plan.rtf" keeps its name in an RTF export, while "v1.2" becomes "v1.2.rtf".
            if (!sameExtension(name, extension))
                name += QLatin1Char('.') + extension;
            // The name is taken in the same step as it is chosen, so an existing file is never replaced.
            const std::optional<QString> reserved = createUniqueFileSystemEntry(
                name, current, true,
                format == ExportRTFD ? FileSystemEntryKind::Directory : FileSystemEntryKind::File);
            if (!reserved) {
                // Read before the calls that build the message, which may change errno.
                const int error = errno;
                why = localizedFormat(
                    QStringLiteral("ExportNoFileInFolder"),
                    {QFileInfo(current).fileName(), QString::fromLocal8Bit(std::strerror(error))});
            }
            // The name is used only if one was reserved, which the order of the two tests ensures.
            // Passing true makes exportEntry remove the placeholder again when the entry cannot be
            // written.
            if (!reserved ||
                !exportEntry(*secret, current + QLatin1Char('/') + *reserved, format, true, &why))
                failed = true;
            else
                ++written;
            keepFirstReason(reason, why);
        }
    }

    if (failed) {
        // What the system said comes first, as a failed save says it.
        const QString general = localizedString(QStringLiteral("ExportErrorMessage"));
        showAlert(platform::ui::Alert::Style::Critical, QStringLiteral("ExportErrorTitle"),
                  reason.isEmpty() ? general : reason + QStringLiteral("\n\n") + general);
    } else if (written == 0) {
        showAlert(platform::ui::Alert::Style::Warning, QStringLiteral("ExportNothingTitle"),
                  localizedString(QStringLiteral("ExportNothingMessage")));
    }
}

// Turns the stored note into the wanted format in memory and then saves it, so an unreadable note
// leaves path untouched apart from its placeholder. The property list does not come here: any
// format but RTFD and RTF is written as plain text. why must point to a string.
bool DocumentExportImport::exportEntry(const Secret &entry, const QString &path, int format,
                                       bool pathIsReserved, QString *why)
{
    const QByteArray &data = entry.RTFData();
    // An entry without note data exports as an empty text in the format.
    const bool empty = data.isNull();
    bool ok = false;
    if (format == ExportRTFD) {
        std::optional<platform::text::FileWrapper> package;
        if (!empty && entry.isRTFD()) {
            // Member names come from outside data: the reader keeps only those that are one safe name.
            package = platform::text::readSerializedFileWrapper(data);
        } else {
            QTextDocument text;
            if (empty || platform::text::readRtf(data, text))
                package = platform::text::rtfdWrapperOf(text);
        }
        // Anything but a folder wrapper leaves ok false without an error text, and the message
        // about an unreadable note is filled in below.
        if (package && package->isDirectory) {
            const platform::files::SaveResult saved = platform::files::saveDirectory(
                path, [&](const QString &at) { return platform::text::writeFileWrapperToDisk(*package, at); },
                kFileMode, kFolderMode);
            ok = saved.ok();
            *why = saved.errorText;
        }
    } else {
        std::optional<QByteArray> bytes;
        if (format == ExportRTF) {
            QTextDocument text;
            // RTF data is copied out byte for byte. Only a note stored as RTFD, or an empty one,
            // is written anew from a text document.
            if (!empty && !entry.isRTFD())
                bytes = data;
            else if (empty || platform::text::readRtfd(data, text))
                bytes = platform::text::writeRtf(text);
        } else {
            const std::optional<QString> text = empty ? std::optional<QString>(QString())
                                                      : platform::text::plainTextOfData(data, entry.isRTFD());
            // The three bytes are the UTF-8 byte order mark, by which other programs recognise the
            // encoding. An entry without data therefore gives a file of three bytes, not of none.
            if (text)
                bytes = QByteArray("\xEF\xBB\xBF") + text->toUtf8();
        }
        if (bytes) {
            const platform::files::SaveResult saved =
                platform::files::saveFile(path, *bytes, exportedFileOptions());
            ok = saved.ok();
            *why = saved.errorText;
        }
    }
    // A failed save has already left its own reason in *why; this is for notes that could not be
    // read or converted.
    if (!ok && why->isEmpty())
        *why = localizedFormat(QStringLiteral("ExportNoteUnreadable"), {componentNameOf(entry)});
    if (!ok && pathIsReserved) {
        // Only the empty placeholder taken for this entry goes; nothing else is ever removed.
        const QByteArray name = QFile::encodeName(path);
        // rmdir refuses a folder that holds anything, so a package folder with contents stays. A
        // path that was not reserved does not get here, which spares a file the user already had.
        if (format == ExportRTFD)
            ::rmdir(name.constData());
        else
            ::unlink(name.constData());
    }
    return ok;
}

// --- import

Secret::Ptr DocumentExportImport::withImportRun(const std::function<Secret::Ptr(ImportRun &run)> &step)
{
    // The outermost step of a road opens it, and ends it with what it found.
    if (m_importRun)
        return step(*m_importRun);
    // One run carries the counts of bytes and items, the depth, the folders met and the skipped
    // names. For a chosen folder, importFromFilenameEnumerator opens it, and importDirectory and
    // importRegularFile, called within, find it open and share its limits.
    m_importRun = std::make_unique<ImportRun>();
    const Secret::Ptr answer = step(*m_importRun);
    // Copied before the run is destroyed. It replaces the list of the import before, also with an
    // empty one.
    m_skippedImportFiles = m_importRun->skipped;
    m_importRun.reset();
    if (m_skippedImportFiles.isEmpty())
        return answer;
    // With 25 skipped files the alert shows 20 names and a line with "…".
    QStringList shown = m_skippedImportFiles.mid(0, kMostSkippedNamesShown);
    if (m_skippedImportFiles.size() > kMostSkippedNamesShown)
        shown.append(QStringLiteral("…"));
    const QString informative = localizedString(QStringLiteral("ImportSkippedMessage")) + QLatin1Char('\n') +
                                shown.join(QLatin1Char('\n'));
    // Told once the import road is over: the alert's own loop then holds nothing of it.
    QMetaObject::invokeMethod(
        this,
        [informative] {
            // The call holds its text by value and uses no member. As this object is its context,
            // Qt drops it if the object is destroyed first.
            showAlert(platform::ui::Alert::Style::Informational, QStringLiteral("ImportSkippedTitle"),
                      informative);
        },
        Qt::QueuedConnection);
    return answer;
}

void DocumentExportImport::import(QObject *)
{
    if (!startCommand())
        return;
    platform::ui::Window *window = m_host.window();
    auto *panel = new ImportPanel(window, m_lastImportDirectory);
    QPointer<DocumentExportImport> self = this;
    const auto ended = [self, panel](int returnCode) {
        // Copied before the panel is given up, as the import runs on after that.
        const QStringList paths = panel->chosenPaths();
        const QString directory = panel->directory().absolutePath();
        panel->deleteLater();
        if (self)
            self->importPanelDidEnd(returnCode, paths, directory);
    };
    beginPanel(window, panel, ended);
}

void DocumentExportImport::importPanelDidEnd(int returnCode, const QStringList &paths,
                                             const QString &directory)
{
    if (returnCode != 1)
        return;
    m_lastImportDirectory = directory;
    // Two or more chosen items are gathered in a new folder; a single one goes into the tree by
    // itself.
    const Secret::Ptr folder =
        paths.size() >= 2
            ? std::make_shared<Secret>(true, localizedString(QStringLiteral("Imported Entries")))
            : nullptr;
    // The secrets are built outside the tree and go in with one insertEntry. Null comes back when
    // no path or a single skipped one was given; with two or more the new folder comes back even
    // if every item was skipped.
    const Secret::Ptr imported = importFromFilenameEnumerator(paths, folder, QString());
    if (!imported)
        return;
    // The place is asked for now, after the panel has ended, so it follows the present selection.
    // The -1 appends at the end.
    m_host.insertEntry(imported, m_host.commonAncestorOfSelectedSecrets(), false, -1);
    m_host.initExpansions(imported.get());
}

// Answers the top of what has been imported so far: the parent if there is one, else the secret
// itself. The import steps hand this answer on from item to item.
Secret::Ptr DocumentExportImport::importAttach(const Secret::Ptr &secret, const Secret::Ptr &intoParent)
{
    if (!intoParent)
        return secret;
    intoParent->addChild(secret);
    return intoParent;
}

// Each item's answer becomes the parent for the next. With more than one item intoParent must
// therefore be given, or the first secret made would become the parent of the second; both callers
// keep to this.
Secret::Ptr DocumentExportImport::importFromFilenameEnumerator(const QStringList &items,
                                                               const Secret::Ptr &intoParent,
                                                               const QString &withBasePath)
{
    return withImportRun([&](ImportRun &run) {
        Secret::Ptr parent = intoParent;
        for (const QString &item : items) {
            QString path = item;
            if (!withBasePath.isEmpty()) {
                // With a base path the items are names found in a folder, and dot names are left
                // out without being listed as skipped. A dot file that the user chose comes with
                // an empty base path and is taken.
                if (item.startsWith(QLatin1Char('.')))
                    continue;
                path = withBasePath + QLatin1Char('/') + item;
            }
            // Counts across all nested folders of the run, including items that fail later. Item
            // number kMaxImportItems is still taken; those after it are listed by name.
            if (++run.items > kMaxImportItems) {
                run.skipped.append(QFileInfo(path).fileName());
                continue;
            }
            struct stat status;
            if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
                run.skipped.append(QFileInfo(path).fileName());
                continue;
            }
            // A link that the user chose is taken as what it names; links met inside folders are not
            // followed, so no walk can loop through one.
            if (S_ISLNK(status.st_mode) && withBasePath.isEmpty()) {
                // The link's path is replaced by its target's, so the secret gets the target's
                // name, and stat fills status anew for the tests below. A link that leads nowhere
                // has no canonical path and is listed under its own name.
                path = QFileInfo(path).canonicalFilePath();
                if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0) {
                    run.skipped.append(QFileInfo(item).fileName());
                    continue;
                }
            }
            // Links met inside folders, pipes, sockets and devices match neither test and are
            // passed over without a word in the skipped list. Opening a pipe could block the
            // import.
            if (S_ISREG(status.st_mode))
                parent = importRegularFile(path, parent);
            else if (S_ISDIR(status.st_mode))
                parent = importDirectory(path, parent);
        }
        return parent;
    });
}

Secret::Ptr DocumentExportImport::importDirectory(const QString &path, const Secret::Ptr &intoParent)
{
    return withImportRun([&](ImportRun &run) {
        const QFileInfo info(path);
        Secret::Ptr answer = intoParent;

        if (info.suffix().compare(QLatin1String("rtfd"), Qt::CaseInsensitive) == 0) {
            // The smaller of the limit for one file and what the run has left of its total.
            const qint64 room = std::min(kMaxImportFileBytes, kMaxImportTotalBytes - run.bytes);
            // Measured before it is read, so a package beyond the limit is not loaded into memory.
            const std::optional<qint64> size = packageSize(path, room);
            std::optional<platform::text::FileWrapper> package =
                size ? platform::text::readFileWrapperFromDisk(path) : std::nullopt;
            QTextDocument text;
            // The text serves as a test that the package is readable and is then dropped; what the
            // entry stores is the package itself, with all the members that were read.
            if (package && platform::text::readRtfdWrapper(*package, text)) {
                run.bytes += *size;
                auto entry = std::make_shared<Secret>(false, secretNameOfFile(path));
                entry->setRTFDData(platform::text::writeSerializedFileWrapper(*package));
                answer = importAttach(entry, intoParent);
            } else {
                run.skipped.append(info.fileName());
            }
        } else {
            struct stat status;
            const bool known = ::stat(QFile::encodeName(path).constData(), &status) == 0;
            // Device and inode number name a folder whatever path leads to it.
            const std::pair<quint64, quint64> identity{quint64(status.st_dev), quint64(status.st_ino)};
            // The insertion comes last, so a folder turned away for its depth is not marked as
            // met. A folder chosen together with one that contains it is imported once, at the
            // place where it is met first.
            if (!known || run.depth >= kMaxImportDepth || !run.folders.insert(identity).second) {
                // Too deep, or a folder met again (a loop made by mounts): its content stays out.
                run.skipped.append(info.fileName());
            } else {
                auto folder = std::make_shared<Secret>(true, info.fileName());
                answer = importAttach(folder, intoParent);
                // Hidden and system names are listed here and sorted out by the called method,
                // which alone decides what is taken. Unsorted leaves the entries in the order the
                // file system gives them.
                const QStringList names = QDir(path).entryList(
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
                // Raised just around the step down, so that neighbouring folders start from the
                // same depth. The answer of the call is not needed: it is the folder that was
                // passed in.
                ++run.depth;
                importFromFilenameEnumerator(names, folder, path);
                --run.depth;
            }
        }
        return answer;
    });
}

Secret::Ptr DocumentExportImport::importRegularFile(const QString &path, const Secret::Ptr &intoParent)
{
    return withImportRun([&](ImportRun &run) {
        const QFileInfo info(path);
        Secret::Ptr answer = intoParent;
        Secret::Ptr made;

        QFile file(path);
        const qint64 room = std::min(kMaxImportFileBytes, kMaxImportTotalBytes - run.bytes);
        QByteArray bytes;
        // The size on disk is a first test that saves reading a large file.
        bool read = file.open(QIODevice::ReadOnly) && file.size() <= room;
        if (read) {
            // One byte more than allowed is asked for, as a file can grow after its size was read
            // or report none at all. With room for 100 bytes, getting 101 shows that it is too
            // large.
            bytes = file.read(room + 1);
            read = file.error() == QFileDevice::NoError && bytes.size() <= room;
        }
        if (read) {
            // Counted as soon as the bytes are read, so a file that cannot be converted uses up
            // part of the total as well.
            run.bytes += bytes.size();
            if (info.suffix().compare(QLatin1String("plist"), Qt::CaseInsensitive) == 0) {
                if (platform::cf::TypeRef list = platform::plist::createWithData(bytes)) {
                    // A property list that gives no secret leaves made null, and the file is then
                    // tried as an ordinary text below. The list is released in either case.
                    made = Secret::initWithImporting(list);
                    platform::cf::release(list);
                    if (made && made->name().isEmpty())
                        made->setName(secretNameOfFile(path));
                }
            }
            if (!made) {
                ImportedText text;
                bool ok = true;
                // Tested before the extension is looked at, so a picture with a misleading name
                // still becomes an attachment under its file name.
                if (isImage(bytes)) {
                    QTextCursor cursor(&text);
                    platform::text::FileWrapper image;
                    image.fileName = info.fileName();
                    image.contents = bytes;
                    platform::text::insertAttachment(cursor, image);
                } else {
                    // Takes the path besides the bytes, because pandoc opens the file itself and
                    // relative references are based on its place.
                    ok = readDocumentFile(path, bytes, text);
                }
                if (ok) {
                    made = std::make_shared<Secret>(false, secretNameOfFile(path));
                    // Every format ends up as RTFD data, plain text included, so pictures and text
                    // are stored the same way.
                    made->setRTFDData(platform::text::writeRtfd(text));
                }
            }
        }
        // A skipped file leaves the answer at intoParent, so the items after it still go to the
        // right parent.
        if (made)
            answer = importAttach(made, intoParent);
        else
            run.skipped.append(info.fileName());
        return answer;
    });
}

// --- text import

void DocumentExportImport::importTextFile(QObject *)
{
    if (!startCommand())
        return;
    platform::ui::Window *window = m_host.window();
    auto *panel = new QFileDialog(window);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setWindowTitle(localizedString(QStringLiteral("ImportTextPanelTitle")));
    if (!m_lastImportDirectory.isEmpty())
        panel->setDirectory(m_lastImportDirectory);
    QPointer<DocumentExportImport> self = this;
    const auto ended = [self, panel](int returnCode) {
        // An empty path when nothing was chosen, which importTextPanelDidEnd treats like a cancel.
        const QString path = panel->selectedFiles().value(0);
        const QString directory = panel->directory().absolutePath();
        panel->deleteLater();
        if (self)
            self->importTextPanelDidEnd(returnCode, path, directory);
    };
    beginPanel(window, panel, ended);
}

void DocumentExportImport::importTextPanelDidEnd(int returnCode, const QString &path,
                                                 const QString &directory)
{
    if (returnCode != 1 || path.isEmpty())
        return;
    m_lastImportDirectory = directory;
    // The text-import sheet can begin only once the open panel's sheet has ended, which happens
    // after this call returns.
    QMetaObject::invokeMethod(
        this, [this, path] { importTextPanelClosed(path); }, Qt::QueuedConnection);
}

void DocumentExportImport::importTextPanelClosed(const QString &path)
{
    // One panel serves the whole program. Without it the command ends here and nothing is
    // imported.
    TextImportPanel *panel = TextImportPanel::sharedInstance();
    if (!panel)
        return;
    // The shared panel does not belong to this object and may call back after the object is gone;
    // the answer is then dropped.
    QPointer<DocumentExportImport> self = this;
    panel->showPanelForWindow(m_host.window(), path, this,
                              [self](TextImportPanel *sender, const Secret::Ptr &folder) {
                                  if (self)
                                      self->textImportFinished(sender, folder);
                              });
}

void DocumentExportImport::textImportFinished(QObject *, const Secret::Ptr &result)
{
    if (!result)
        return;
    // Goes to the end of the common ancestor of what is selected now, when the panel has finished,
    // not of what was selected when the command began.
    m_host.insertEntry(result, m_host.commonAncestorOfSelectedSecrets(), false, -1);
}
