// Export and import: a small tree exported in every format and read back by other
// readers (libplist, the rich-text layer, pandoc, stat for the modes), the export panel, links and
// hostile member names at the targets, and imports of folders, packages, images and exchange lists.
#include "DocumentTestSupport.h"

#include "platform/cf/Values.h"
#include "platform/plist/PropertyList.h"
#include "platform/text/FileWrapper.h"
#include "platform/text/PlainText.h"
#include "platform/text/RichText.h"
#include "platform/text/TextEncoding.h"
#include "platform/ui/Alert.h"
#include "platform/ui/MenuValidation.h"
#include "support/MenuCommands.h"

#include <QAccessible>
#include <QBuffer>
#include <QComboBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextDocument>

#include <cerrno>
#include <cstring>
#include <plist/plist.h>
#include <sys/stat.h>

using doctest::DocumentFixture;
using Command = DocumentMenus::Command;

namespace
{

// The note goes through the rich-text layer's own writer, so the fixture's entries hold real RTF
// bytes and a test can compare an exported file with the entry's RTFData() byte for byte.
QByteArray rtfOf(const QString &text)
{
    QTextDocument document;
    document.setPlainText(text);
    return platform::text::writeRtf(document);
}

// A solid red picture of 4 by 3 pixels, encoded anew at each call. The tests compare a file's
// bytes with a second call, so they lean on the encoder giving the same bytes for the same image.
QByteArray pngBytes()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The text, a space and then the attachment, all through one cursor, so the picture comes last.
// Plain text read back therefore begins with the given text, and the package gets a member called
// dot.png.
QByteArray rtfdWithPicture(const QString &text)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(text + QLatin1Char(' '));
    platform::text::FileWrapper picture;
    picture.fileName = QStringLiteral("dot.png");
    picture.contents = pngBytes();
    platform::text::insertAttachment(cursor, picture);
    return platform::text::writeRtfd(document);
}

// Uses lstat, so a link answers with its own mode and not with that of the file it names. The mask
// keeps at most 07777, which the failure value 0xFFFFFFFF can't equal, so a missing path fails a
// comparison with a real mode.
unsigned modeOf(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & 07777)
                                                                      : 0xFFFFFFFFu;
}

// A file that can't be opened gives a marker text and not an empty array, so a missing file can't
// pass for an empty one.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// WriteOnly truncates a file that is already there. True means that it opened and took the full
// length; the bytes are flushed when the QFile closes at the end of the function, so a reader may
// follow at once.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every path below root, relative, with a "/" after folders; links shown with "@".
QStringList listing(const QString &root)
{
    QStringList paths;
    // Without the FollowSymlinks flag the iterator names a link to a folder but doesn't go into
    // it. Hidden and System are asked for so that left-over dot files and broken links would show
    // up in a comparison too.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString relative = QDir(root).relativeFilePath(it.filePath());
        // The link test has to come first: isDir() looks through a link, so a link to a folder
        // would otherwise be listed with "/" like a real one.
        if (info.isSymLink())
            relative += QLatin1Char('@');
        else if (info.isDir())
            relative += QLatin1Char('/');
        paths.append(relative);
    }
    // The iterator gives the file system's order. Sorting is by character code, so capitals come
    // before small letters: "G/" stands before "a.rtf".
    paths.sort();
    return paths;
}

// pandoc's reading of RTF, as plain text; empty when pandoc is absent.
QString pandocPlainTextOfRtf(const QString &path)
{
    const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
    // Empty is also the answer when pandoc can't start or doesn't end within 60 seconds, so a
    // caller must read it as "nothing to compare" and not as an empty document.
    if (pandoc.isEmpty())
        return {};
    QProcess process;
    process.start(pandoc, {QStringLiteral("--from"), QStringLiteral("rtf"), QStringLiteral("--to"),
                           QStringLiteral("plain"), path});
    return process.waitForFinished(60000) ? QString::fromUtf8(process.readAllStandardOutput()).trimmed()
                                          : QString();
}

// The first match in the folder's order wins, and folders below aren't searched. Where two
// children share a name, as the two called "a" do, the second can't be reached this way; null
// means that no child has the name.
Secret::Ptr childNamed(const Secret::Ptr &folder, const QString &name)
{
    for (const Secret::Ptr &child : folder->childrenEnumerator())
        if (child->name() == name)
            return child;
    return nullptr;
}

// Fixture with a real document and a small fixed tree. Alerts are answered by the program and kept
// as text, so a test can run a command to its end and then look at the files, the tree and what
// the user would have been told.
class ExportImport : public DocumentFixture
{
  protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // Fixes the codeset, so the reading of text without a mark doesn't hang on the machine's
        // locale. The file with the lone byte E9 counts as unreadable because that byte is not
        // valid UTF-8.
        platform::text::setSystemCodesetForTesting("UTF-8");
        // Answers each alert with its first button, so no test waits for a person. The record is
        // "message | informative text": a check of the title uses startsWith, a check of the
        // reason uses contains.
        platform::ui::Alert::setAnswererForTesting([this](const platform::ui::Alert &alert) {
            alerts.push_back(alert.messageText + QStringLiteral(" | ") + alert.informativeText);
            return platform::ui::Alert::FirstButtonReturn;
        });
        document = makeDocument(false);
        exchange = &document->exportImport();
        const RootSecret::Ptr &root = document->rootSecret();
        // root ─ F ─ a, a, b (RTFD with a picture), empty (no note), "" (no name), notes.RTF, notes.txt,
        //            G ─ c, G ─ d
        //      ─ Letter
        s["F"] = doctest::add(root, true, "F", true);
        s["a"] = entry(s["F"], "a", rtfOf(QStringLiteral("Alpha")));
        // A second entry with the same name: on export the first keeps "a" and this one becomes
        // "a_1".
        s["a2"] = entry(s["F"], "a", rtfOf(QStringLiteral("Alpha two")));
        s["b"] = doctest::add(s["F"], false, "b");
        s["b"]->setRTFDData(rtfdWithPicture(QStringLiteral("Beta")));
        // An entry without a note still becomes a file; as plain text that file holds just the
        // three bytes of the mark.
        s["empty"] = doctest::add(s["F"], false, "empty");
        // The empty name can't be a file name, so the export writes this entry as "Untitled".
        s["unnamed"] = entry(s["F"], "", rtfOf(QStringLiteral("No name")));
        // The capitals matter: an RTF export takes ".RTF" as the extension it needs and leaves the
        // name alone, while a plain text export makes it "notes.RTF.txt".
        s["notesRTF"] = entry(s["F"], "notes.RTF", rtfOf(QStringLiteral("Upper")));
        s["notesTxt"] = entry(s["F"], "notes.txt", rtfOf(QStringLiteral("Text")));
        s["G"] = doctest::add(s["F"], true, "G");
        s["c"] = entry(s["G"], "c", rtfOf(QStringLiteral("Gamma")));
        // A second folder named "G". Unlike entries, folders of one name aren't numbered: the
        // export puts c and d into a single folder "G".
        s["G2"] = doctest::add(s["F"], true, "G");
        s["d"] = entry(s["G2"], "d", rtfOf(QStringLiteral("Delta")));
        // The face lies outside the 16-bit range and takes two UTF-16 units, and the other letters
        // are not ASCII, so a slip in the encoding would show in the exported bytes.
        s["Letter"] = entry(root, "Letter", rtfOf(QString::fromUtf8("Dear Ann, 😀 ünïcode")));
        document->updateSecret(nullptr, true);
        document->initExpansions(root.get());
    }
    void TearDown() override
    {
        // The two hooks are global and the answerer holds a pointer to this fixture, so both are
        // cleared before the fixture goes; otherwise a later alert would call into a dead object.
        platform::ui::Alert::setAnswererForTesting({});
        platform::text::setSystemCodesetForTesting({});
        DocumentFixture::TearDown();
    }

    // Makes an entry and gives it its note in one step. The parent need not be in the fixture's
    // document: the exchange list test uses it on the root of a second one.
    static Secret::Ptr entry(const Secret::Ptr &parent, const char *name, const QByteArray &rtf)
    {
        Secret::Ptr secret = doctest::add(parent, false, QString::fromUtf8(name));
        secret->setRTFData(rtf);
        return secret;
    }

    // The export command with the selection, then its panel's end with OK.
    void exportTo(std::vector<Secret::Ptr> selection, const QString &path, int format)
    {
        // The first round opens the panel and ends it with 0, which is Cancel. The second round
        // then shows that a cancelled export leaves the command ready for use.
        document->selectSecrets(selection);
        exchange->export_(nullptr);
        // A failed ASSERT in this helper leaves the helper alone, not the test that called it, so
        // the caller's own checks still run.
        ASSERT_NE(exchange->actualSavePanel(), nullptr);
        platform::ui::Window::endSheet(exchange->actualSavePanel(), 0);
        // The command keeps its secrets until the panel ends; the test then ends it with OK.
        document->selectSecrets(selection);
        exchange->export_(nullptr);
        QFileDialog *panel = exchange->actualSavePanel();
        ASSERT_NE(panel, nullptr);
        // The format is the popup's index: 0 RTFD, 1 RTF, 2 plain text, 3 property list. It is set
        // before the file is chosen because it also sets the extension that the panel adds to a
        // bare name.
        panel->findChild<QComboBox *>(QStringLiteral("exportPanelPopup"))->setCurrentIndex(format);
        panel->setDirectory(QFileInfo(path).path());
        panel->selectFile(path);
        // Ending the sheet with 1 stands for OK and runs the export before it returns, which is
        // why callers can look at the files straight afterwards.
        platform::ui::Window::endSheet(panel, 1);
        doctest::flushDeletes();
    }

    QuillMarigoldDocument *document = nullptr;
    // Points into the document above and owns nothing, so it may not be used once that document is
    // gone.
    DocumentExportImport *exchange = nullptr;
    std::vector<QString> alerts;
    // A fresh folder for each test, removed with its contents when the fixture is destroyed; rows
    // inside one test share it and need different target names.
    QTemporaryDir m_dir;
};

// A document that is only a tree: the import road reads files into secrets without one.
class StandInHost : public DocumentExportImport::Host
{
  public:
    platform::ui::Window *window() const override { return nullptr; }
    // Gives out a reference to the member, so it is good for as long as the host lives.
    const RootSecret::Ptr &rootSecret() const override { return m_root; }
    bool validateUnlockedWithoutSheet() const override { return true; }
    void storeTextView() override {}
    std::shared_ptr<SecretEnumerator> recursiveSelectedSecretsEnumerator(bool, bool, bool,
                                                                         bool) const override
    {
        return nullptr;
    }
    Secret::Ptr commonAncestorOfSelectedSecrets() const override { return nullptr; }
    bool insertEntry(const Secret::Ptr &, const Secret::Ptr &, bool, qint32) override
    {
        // Records a failure without stopping the test. The methods called directly must hand back
        // what they read and leave the insertion to the caller; a call that lands here breaks that
        // split.
        ADD_FAILURE() << "the import road inserts nothing by itself";
        return false;
    }
    void initExpansions(Secret *) override {}

  private:
    RootSecret::Ptr m_root = std::make_shared<RootSecret>();
};

// Runs the import without a document or window: the tests call its reading methods directly and
// check the secrets they return and the list of skipped files.
class ImportRoad : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A fatal failure here skips the test's body, though TearDown still runs.
        ASSERT_TRUE(m_settings.isValid());
        // Alerts are answered but not recorded, since these tests read skippedImportFiles()
        // instead.
        platform::ui::Alert::setAnswererForTesting(
            [](const platform::ui::Alert &) { return platform::ui::Alert::FirstButtonReturn; });
    }
    void TearDown() override { platform::ui::Alert::setAnswererForTesting({}); }

    StandInHost host;
    // Built with a reference to the host, so the host must be declared first: members are made in
    // that order and destroyed in reverse, and the host thus outlives it.
    DocumentExportImport road{host};
    QTemporaryDir m_dir;

  private:
    qmtest::PrivateSettings m_settings;
};

} // namespace

// Exports the same folder once per format and checks four things each time: the names, the modes,
// the texts and what became of the picture. The tree isn't changed between rows, so a difference
// comes from the format alone.
TEST_F(ExportImport, AFolderBecomesAFolderTreeInEachFormat)
{
    const struct {
        const char *name;
        int format;
        const char *extension;
    } rows[] = {{"RTFD", 0, "rtfd"}, {"RTF", 1, "rtf"}, {"plain text", 2, "txt"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString ext = QString::fromLatin1(row.extension);
        // The format's name follows a hyphen and not a dot, so the target "X-rtf" is a folder name
        // without an extension, and each row has a target of its own.
        const QString out = m_dir.filePath(QStringLiteral("X-") + ext);
        exportTo({s["F"]}, out, row.format);
        // The streamed part is evaluated on failure alone, so front() isn't called on an empty
        // list.
        EXPECT_TRUE(alerts.empty()) << alerts.front().toStdString();

        // Written by hand for one extension. With "rtf" the two notes entries become "notes.RTF"
        // and "notes.txt.rtf"; with "txt" they become "notes.RTF.txt" and "notes.txt".
        QStringList expected = {
            QStringLiteral("G/"),
            QStringLiteral("G/c.") + ext,
            QStringLiteral("G/d.") + ext,
            QStringLiteral("Untitled.") + ext,
            QStringLiteral("a.") + ext,
            QStringLiteral("a_1.") + ext,
            QStringLiteral("b.") + ext,
            QStringLiteral("empty.") + ext,
            ext == QLatin1String("rtf") ? QStringLiteral("notes.RTF") : QStringLiteral("notes.RTF.") + ext,
            ext == QLatin1String("txt") ? QStringLiteral("notes.txt") : QStringLiteral("notes.txt.") + ext};
        QStringList files = listing(out);
        // A package is a folder on disk, so the listing goes into it. Of "b.rtfd/" and
        // "b.rtfd/dot.png" the first stays and the second is dropped; members are looked at
        // further down.
        if (row.format == 0) // the packages' own members
            files.erase(std::remove_if(files.begin(), files.end(),
                                       [](const QString &p) {
                                           return p.contains(QLatin1String(".rtfd/")) &&
                                                  !p.endsWith(QLatin1String(".rtfd/"));
                                       }),
                        files.end());
        // Turns "b.rtfd/" into "b.rtfd" to match the expected names. The real folder "G/" keeps
        // its slash, and cutting the slashes doesn't disturb the sorted order, as no package name
        // here is the beginning of another name.
        for (QString &file : files)
            if (row.format == 0 && file.endsWith(QLatin1String(".rtfd/")))
                file.chop(1);
        // Sorted by the same rule as the listing, so the order written above doesn't matter.
        expected.sort();
        EXPECT_EQ(files, expected);

        // Modes by stat: folders and packages 0700, every file 0600, the package members too.
        EXPECT_EQ(modeOf(out), 0700u);
        QDirIterator all(out, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
        while (all.hasNext()) {
            // next() has to come before fileInfo(), which describes the item that next() has just
            // returned.
            const QString path = all.next();
            EXPECT_EQ(modeOf(path), all.fileInfo().isDir() ? 0700u : 0600u) << path.toStdString();
        }

        // The texts, read back by the rich-text layer (and pandoc for RTF).
        const struct {
            const char *file;
            const char *text;
        } texts[] = {{"a", "Alpha"},   {"a_1", "Alpha two"}, {"G/c", "Gamma"},
                     {"G/d", "Delta"}, {"empty", ""},        {"Untitled", "No name"}};
        // The two "a" entries have different texts, so this also pins which one got the number:
        // the first in the tree kept the bare name.
        for (const auto &text : texts) {
            SCOPED_TRACE(text.file);
            const QString path =
                out + QLatin1Char('/') + QString::fromLatin1(text.file) + QLatin1Char('.') + ext;
            QTextDocument read;
            if (row.format == 0) {
                ASSERT_TRUE(platform::text::readRtfdPackage(path, read));
                EXPECT_EQ(read.toPlainText(), QString::fromLatin1(text.text));
            } else if (row.format == 1) {
                ASSERT_TRUE(platform::text::readRtf(bytesOf(path), read));
                EXPECT_EQ(read.toPlainText(), QString::fromLatin1(text.text));
                // pandoc isn't asked about the empty note, because its empty answer would look the
                // same as pandoc being absent.
                const QString pandoc = *text.text ? pandocPlainTextOfRtf(path) : QString();
                EXPECT_TRUE(pandoc.isEmpty() || pandoc == QString::fromLatin1(text.text))
                    << pandoc.toStdString();
            } else {
                // The mark EF BB BF comes first even where there is no text, so the file of the
                // entry "empty" is three bytes long.
                EXPECT_EQ(bytesOf(path), QByteArray("\xEF\xBB\xBF") + text.text);
            }
        }
        // The RTFD entry keeps its picture only where the format can hold it.
        const QString b = out + QStringLiteral("/b.") + ext;
        if (row.format == 0) {
            EXPECT_EQ(bytesOf(b + QStringLiteral("/dot.png")), pngBytes());
        } else if (row.format == 1) {
            QTextDocument read;
            ASSERT_TRUE(platform::text::readRtf(bytesOf(b), read));
            // Just the beginning is compared: what stands in the picture's place in a format that
            // can't hold it is left open.
            EXPECT_TRUE(read.toPlainText().startsWith(QStringLiteral("Beta")));
        } else {
            // The literal is split because a hex escape takes in as many hex digits as follow it:
            // written in one piece, the "Be" of "Beta" would become part of \xBF.
            EXPECT_TRUE(bytesOf(b).startsWith(QByteArray("\xEF\xBB\xBF"
                                                         "Beta")));
        }
    }
}

TEST_F(ExportImport, OneEntryIsOneFileAndALinkAtTheTargetIsNeverFollowed)
{
    // Plain text: the mark, then the text in UTF-8; the required extension is added to the name.
    exportTo({s["Letter"]}, m_dir.filePath(QStringLiteral("Letter")), 2);
    // The panel was given "Letter"; the ".txt" comes from the default suffix that goes with format
    // 2.
    EXPECT_EQ(bytesOf(m_dir.filePath(QStringLiteral("Letter.txt"))),
              QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("Dear Ann, 😀 ünïcode").toUtf8());
    EXPECT_EQ(modeOf(m_dir.filePath(QStringLiteral("Letter.txt"))), 0600u);

    // A link where the one file goes is replaced; the file it names stays as it was.
    const QString victim = m_dir.filePath(QStringLiteral("victim.rtf"));
    ASSERT_TRUE(writeBytes(victim, "keep"));
    const QString target = m_dir.filePath(QStringLiteral("link.rtf"));
    ASSERT_TRUE(QFile::link(victim, target));
    exportTo({s["Letter"]}, target, 1);
    EXPECT_EQ(bytesOf(victim), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    // An RTF export of an entry whose note is RTF writes the note's bytes unchanged.
    EXPECT_EQ(bytesOf(target), s["Letter"]->RTFData());
    // modeOf doesn't look through links, so 0600 is the mode of the new file itself.
    EXPECT_EQ(modeOf(target), 0600u);

    // A folder export onto a link to a folder writes nothing through it and says it failed.
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    const QString folderLink = m_dir.filePath(QStringLiteral("tree"));
    ASSERT_TRUE(QFile::link(elsewhere, folderLink));
    exportTo({s["G"]}, folderLink, 1);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    // The list isn't cleared during this test, so a size of 1 also says that the two exports
    // before this one raised no alert.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts.back().startsWith(platform::ui::localizedString(QStringLiteral("ExportErrorTitle"))));
}

// A failed export says why, in the system's words, as a failed save does.
TEST_F(ExportImport, AFailedExportSaysWhatTheSystemSaid)
{
    // Taken from strerror on this machine, so the expected words follow the system's own and
    // aren't fixed in the test.
    const QString missing = QString::fromLocal8Bit(std::strerror(ENOENT));
    // For the last row: a file that stands where the export wants a folder.
    ASSERT_TRUE(writeBytes(m_dir.filePath(QStringLiteral("plain")), "a file, not a folder"));
    // The paths carry no extension, but the messages name what would have been written:
    // "Letter.txt" and "all.plist" with the format's extension, the folder "tree" without one. An
    // empty selection exports the whole tree.
    const struct {
        const char *name;
        std::vector<std::string> selection;
        const char *path; // inside the test's folder
        int format;
        QString reason;
    } rows[] = {
        {"an entry into a folder that is not there",
         {"Letter"},
         "nowhere/Letter",
         2,
         QStringLiteral("“Letter.txt” could not be written: ") + missing},
        {"a folder into a folder that is not there",
         {"G"},
         "nowhere/tree",
         1,
         QStringLiteral("The folder “tree” could not be made: ") + missing},
        {"a property list into a folder that is not there",
         {},
         "nowhere/all",
         3,
         QStringLiteral("“all.plist” could not be written: ") + missing},
        {"a folder where a file is", {"G"}, "plain", 1, QStringLiteral("“plain” is not a folder.")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row must raise exactly one alert, so those of the row before have to go first.
        alerts.clear();
        std::vector<Secret::Ptr> selection;
        for (const std::string &name : row.selection)
            selection.push_back(s[name]);
        exportTo(selection, m_dir.filePath(QString::fromLatin1(row.path)), row.format);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_TRUE(
            alerts.back().startsWith(platform::ui::localizedString(QStringLiteral("ExportErrorTitle"))));
        EXPECT_TRUE(alerts.back().contains(row.reason)) << alerts.back().toStdString();
    }
    // No row may create the missing parent folder as a side effect.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("nowhere"))));
}

TEST_F(ExportImport, APropertyListReadByLibplistAndImportedAgain)
{
    // Hidden after it is added, so it is part of the tree when the export walks it. It must be
    // missing both from the list and from the secret made by importing that list.
    s["E"] = entry(document->rootSecret(), "Hidden", rtfOf(QStringLiteral("hidden")));
    s["E"]->setVisible(false);
    const QString path = m_dir.filePath(QStringLiteral("all"));
    exportTo({}, path, 3);
    const QString file = path + QStringLiteral(".plist");
    EXPECT_EQ(modeOf(file), 0600u);

    const QByteArray xml = bytesOf(file);
    plist_t top = nullptr;
    // The length is passed along, so the bytes need no terminator. If the XML can't be parsed, top
    // stays null and the next check ends the test.
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &top);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(plist_get_node_type(top), PLIST_DICT);
    char *version = nullptr;
    // libplist hands out a copy of the string here, which the caller has to free.
    plist_get_string_val(plist_dict_get_item(top, "QuillMarigoldExportVersion"), &version);
    ASSERT_NE(version, nullptr);
    EXPECT_FALSE(std::string(version).empty());
    free(version);
    // The nodes taken out of the dictionary belong to top and die with plist_free below; the names
    // are therefore copied into strings before that.
    plist_t secrets = plist_dict_get_item(top, "Secrets");
    ASSERT_EQ(plist_get_node_type(secrets), PLIST_DICT);
    EXPECT_EQ(plist_dict_get_item(secrets, "Name"), nullptr) << "the root has no name";
    plist_t children = plist_dict_get_item(secrets, "Children");
    ASSERT_EQ(plist_get_node_type(children), PLIST_ARRAY);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < plist_array_get_size(children); ++i) {
        char *name = nullptr;
        plist_get_string_val(plist_dict_get_item(plist_array_get_item(children, i), "Name"), &name);
        // A missing name becomes an empty string, so it shows up in the comparison and doesn't
        // crash the test.
        names.emplace_back(name ? name : "");
        free(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"F", "Letter"})) << "the hidden entry is not exported";
    plist_free(top);

    // Imported again it is one new secret, named after the file, with the tree below it.
    document->selectSecrets({});
    // Calls the panel's end directly with 1 for OK, so no panel has to be opened. With nothing
    // selected the new secret goes below the root.
    exchange->importPanelDidEnd(1, {file}, m_dir.path());
    const Secret::Ptr imported = childNamed(document->rootSecret(), QStringLiteral("all"));
    ASSERT_NE(imported, nullptr) << "named after the file";
    ASSERT_EQ(imported->childCount(false), 2);
    EXPECT_EQ(imported->childAtIndex(0, false)->name(), QStringLiteral("F"));
    EXPECT_EQ(imported->childAtIndex(0, false)->recursiveCount(true, false),
              s["F"]->recursiveCount(true, false));
    EXPECT_EQ(document->selectedSecret(), imported);
    EXPECT_EQ(exchange->lastImportDirectory(), m_dir.path());
}

// Follows one export command object through cancel, OK, reopening and locking. The steps build on
// each other: what the cancelled panel left untouched is checked before the accepted one changes
// it.
TEST_F(ExportImport, ThePanelCountsRequiresExtensionsAndRemembersOnlyOnOk)
{
    document->selectSecrets({s["a"]});
    exchange->export_(nullptr);
    QFileDialog *panel = exchange->actualSavePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(document->window()->attachedSheet(), panel);
    // The popup, the label and the other inner widgets can be found and set just because Qt draws
    // this dialog itself.
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    auto *popup = panel->findChild<QComboBox *>(QStringLiteral("exportPanelPopup"));
    auto *info = panel->findChild<QLabel *>(QStringLiteral("exportPanelInfoText"));
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(popup->accessibleName().isEmpty());
    EXPECT_TRUE(popup->isVisibleTo(panel));
    // Ten is nine entries below F (two named "a", b, empty, the unnamed one, the two notes, c and
    // d) and Letter; folders aren't counted.
    EXPECT_EQ(info->text(), QStringLiteral("1 of 10 entries will be exported."));
    // A screen reader reads the count as shown, not a fixed name in its place.
    QAccessibleInterface *infoAccessible = QAccessible::queryAccessibleInterface(info);
    ASSERT_NE(infoAccessible, nullptr);
    EXPECT_EQ(infoAccessible->text(QAccessible::Name), info->text());
    const struct {
        int format;
        const char *suffix;
    } suffixes[] = {{0, "rtfd"}, {1, "rtf"}, {2, "txt"}, {3, "plist"}};
    // Changing the index is enough: the panel updates its suffix at once, without being closed.
    for (const auto &row : suffixes) {
        popup->setCurrentIndex(row.format);
        EXPECT_EQ(panel->defaultSuffix(), QString::fromLatin1(row.suffix));
    }
    EXPECT_FALSE(exchange->canExportOrImport()) << "no second command while the panel is up";
    platform::ui::Window::endSheet(panel, 0);
    EXPECT_EQ(exchange->actualSelectedEnumerator(), nullptr);
    EXPECT_EQ(exchange->lastExportDirectory(), QString());
    // The loop left the popup at 3, so a 0 here shows that Cancel doesn't store the choice.
    EXPECT_EQ(exchange->lastExportPopupIndex(), 0);

    // A folder's export names a folder: no extension is required, except for the property list.
    document->selectSecrets({s["G"]});
    exchange->export_(nullptr);
    panel = exchange->actualSavePanel();
    popup = panel->findChild<QComboBox *>(QStringLiteral("exportPanelPopup"));
    // Goes to 1, to 3 and back to 1 later, so the suffix has to be cleared again and not just set.
    // A left-over "plist" would otherwise be added to the folder's name.
    popup->setCurrentIndex(1);
    EXPECT_EQ(panel->defaultSuffix(), QString());
    popup->setCurrentIndex(3);
    EXPECT_EQ(panel->defaultSuffix(), QStringLiteral("plist"));
    popup->setCurrentIndex(1);
    panel->setDirectory(m_dir.path());
    panel->selectFile(m_dir.filePath(QStringLiteral("Gs")));
    platform::ui::Window::endSheet(panel, 1);
    // The chosen name stands for the folder itself, so c.rtf lies directly in "Gs" and not in
    // "Gs/G". The other folder named "G" wasn't selected, so d isn't there.
    EXPECT_EQ(listing(m_dir.filePath(QStringLiteral("Gs"))), QStringList({QStringLiteral("c.rtf")}));
    EXPECT_EQ(exchange->lastExportDirectory(), QDir(m_dir.path()).absolutePath());
    EXPECT_EQ(exchange->lastExportPopupIndex(), 1);

    // The next panel opens there with that format.
    doctest::flushDeletes();
    exchange->export_(nullptr);
    panel = exchange->actualSavePanel();
    EXPECT_EQ(panel->directory().absolutePath(), QDir(m_dir.path()).absolutePath());
    EXPECT_EQ(panel->findChild<QComboBox *>(QStringLiteral("exportPanelPopup"))->currentIndex(), 1);
    platform::ui::Window::endSheet(panel, 0);

    // Locked: the commands only beep.
    int beeps = 0;
    // The handler holds a reference to the local counter, so it has to be taken away before the
    // test returns.
    platform::ui::setBeepHandlerForTesting([&] { ++beeps; });
    document->setLocked(true);
    EXPECT_FALSE(exchange->canExportOrImport());
    exchange->export_(nullptr);
    exchange->import(nullptr);
    exchange->importTextFile(nullptr);
    // One beep for each of the three commands called above.
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(document->window()->attachedSheet(), nullptr);
    platform::ui::setBeepHandlerForTesting({});
}

TEST_F(ExportImport, AnExportThatWritesNothingSaysSo)
{
    // Folders and entries are hidden alike. The empty selection below asks for the whole tree,
    // which then has nothing to export.
    for (const auto &[name, secret] : s)
        secret->setVisible(false);
    exportTo({}, m_dir.filePath(QStringLiteral("none")), 1);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(
        alerts.front().startsWith(platform::ui::localizedString(QStringLiteral("ExportNothingTitle"))));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("none"))));
}

TEST_F(ExportImport, PackageMemberNamesFromOutsideNeverLeaveThePackage)
{
    platform::text::FileWrapper package;
    package.isDirectory = true;
    platform::text::FileWrapper text;
    // TXT.rtf is the name under which an RTFD package keeps its text.
    text.fileName = QStringLiteral("TXT.rtf");
    text.contents = rtfOf(QStringLiteral("Inside"));
    platform::text::FileWrapper escape;
    // Joined to the package's path this would lead to "escaped.txt" beside Letter.rtfd, inside the
    // folder whose listing is compared below.
    escape.fileName = QStringLiteral("../escaped.txt");
    escape.contents = "outside";
    package.children = {text, escape};
    s["Letter"]->setRTFDData(platform::text::writeSerializedFileWrapper(package));

    const QString out = m_dir.filePath(QStringLiteral("pkg"));
    ASSERT_TRUE(QDir().mkdir(out));
    exportTo({s["Letter"]}, out + QStringLiteral("/Letter.rtfd"), 0);
    // The member is left out without a word: the rest of the package is written and the export
    // counts as done.
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(listing(out),
              QStringList({QStringLiteral("Letter.rtfd/"), QStringLiteral("Letter.rtfd/TXT.rtf")}));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("escaped.txt"))));
}

// One folder holds a sample of each kind of file the import tells apart. Together with the skipped
// list, the names found afterwards account for what happened to them.
TEST_F(ExportImport, AFolderWithNestedFilesAPackageAnImageAndAnExchangeList)
{
    const QString d = m_dir.filePath(QStringLiteral("D"));
    ASSERT_TRUE(QDir().mkpath(d + QStringLiteral("/sub/deeper")));
    ASSERT_TRUE(writeBytes(d + QStringLiteral("/x.rtf"), rtfOf(QStringLiteral("Ex"))));
    // A hidden file is passed over and, unlike the binary one, isn't listed as skipped.
    ASSERT_TRUE(writeBytes(d + QStringLiteral("/.z"), "hidden"));
    ASSERT_TRUE(writeBytes(d + QStringLiteral("/sub/nested.txt"), "\xEF\xBB\xBFnested text"));
    ASSERT_TRUE(writeBytes(d + QStringLiteral("/sub/deeper/page.html"), "<p>Some <b>bold</b> words</p>"));
    ASSERT_TRUE(writeBytes(d + QStringLiteral("/sub/deeper/readme.md"), "# Title\n\nbody"));
    ASSERT_TRUE(writeBytes(d + QStringLiteral("/pic.png"), pngBytes()));
    // The extension promises a property list but the content isn't one; the file is then read as
    // plain text and becomes the entry "data".
    ASSERT_TRUE(writeBytes(d + QStringLiteral("/data.plist"), "not a property list"));
    // The length is given because the first byte is zero: taken as a C string the array would be
    // empty.
    ASSERT_TRUE(writeBytes(d + QStringLiteral("/junk.bin"), QByteArray("\x00\x01\x02\xFF", 4)));
    // A link back to the folder that holds it; an import that followed it would go round in
    // circles.
    ASSERT_TRUE(QFile::link(d, d + QStringLiteral("/loop")));
    QTextDocument why;
    why.setPlainText(QStringLiteral("Why"));
    ASSERT_TRUE(platform::text::writeRtfdPackage(why, d + QStringLiteral("/y.rtfd")));
    // An exchange list of one entry.
    {
        // A second document, used just to make the list and gone at the end of this block, before
        // the import reads the file.
        QuillMarigoldDocument source;
        entry(source.rootSecret(), "Listed", rtfOf(QStringLiteral("from a list")));
        platform::cf::Owned<platform::cf::DictionaryRef> list =
            source.rootSecret()->childAtIndex(0, false)->exportWithSecretsOfArray(nullptr);
        QByteArray xml;
        ASSERT_TRUE(platform::plist::createData(list.get(), platform::plist::Format::Xml, &xml));
        // The file is called "e" but the entry comes back as "Listed": the name is taken from
        // inside the list.
        ASSERT_TRUE(writeBytes(d + QStringLiteral("/e.plist"), xml));
    }

    document->selectSecrets({s["Letter"]});
    exchange->importPanelDidEnd(1, {d}, m_dir.path());
    const Secret::Ptr folder = document->selectedSecret();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->name(), QStringLiteral("D"));
    EXPECT_EQ(folder->parent(), document->rootSecret()) << "into the folder that holds the selection";

    // The map sorts by name, so the comparison below doesn't depend on the order of the files on
    // disk. That is also why "Listed", with its capital, comes first.
    std::map<QString, Secret::Ptr> byName;
    for (const Secret::Ptr &child : folder->childrenEnumerator())
        byName[child->name()] = child;
    QStringList names;
    for (const auto &[name, child] : byName)
        names.append(name);
    EXPECT_EQ(names, QStringList({QStringLiteral("Listed"), QStringLiteral("data"), QStringLiteral("pic"),
                                  QStringLiteral("sub"), QStringLiteral("x"), QStringLiteral("y")}));
    const auto textOf = [](const Secret::Ptr &secret) {
        return platform::text::plainTextOfData(secret->RTFData(), secret->isRTFD())
            .value_or(QStringLiteral("<none>"));
    };
    EXPECT_EQ(textOf(byName[QStringLiteral("x")]), QStringLiteral("Ex"));
    EXPECT_EQ(textOf(byName[QStringLiteral("y")]), QStringLiteral("Why"));
    EXPECT_EQ(textOf(byName[QStringLiteral("data")]), QStringLiteral("not a property list"));
    EXPECT_EQ(textOf(byName[QStringLiteral("Listed")]), QStringLiteral("from a list"));
    // The image is the text's one attachment, holding the file's own bytes.
    QTextDocument picture;
    ASSERT_TRUE(platform::text::readRtfd(byName[QStringLiteral("pic")]->RTFData(), picture));
    // U+FFFC is the one character by which a text document stands for an embedded object, so the
    // note is the picture and nothing else.
    EXPECT_EQ(picture.toPlainText(), QString(QChar(0xFFFC)));
    const std::optional<platform::text::FileWrapper> attached = platform::text::attachmentAt(picture, 0);
    ASSERT_TRUE(attached.has_value());
    EXPECT_EQ(attached->contents, pngBytes());

    const Secret::Ptr sub = byName[QStringLiteral("sub")];
    ASSERT_TRUE(sub->isFolder());
    ASSERT_EQ(sub->childCount(false), 2);
    Secret::Ptr nested, deeper;
    // Sorts the two children into the variable for their kind. Two of one kind would leave the
    // other variable null, and the check after the loop would stop the test.
    for (const Secret::Ptr &child : sub->childrenEnumerator())
        (child->isFolder() ? deeper : nested) = child;
    ASSERT_TRUE(nested && deeper);
    EXPECT_EQ(textOf(nested), QStringLiteral("nested text"));
    std::map<QString, QString> deepTexts;
    for (const Secret::Ptr &child : deeper->childrenEnumerator())
        deepTexts[child->name()] = textOf(child);
    EXPECT_EQ(deepTexts[QStringLiteral("page")], QStringLiteral("Some bold words"));
    // The heading's "#" and the blank line are gone, so the Markdown was interpreted and not taken
    // over as plain text.
    EXPECT_EQ(deepTexts[QStringLiteral("readme")], QStringLiteral("Title\nbody"));

    // The binary file is skipped and named; the link back to the folder is not followed.
    EXPECT_EQ(exchange->skippedImportFiles(), QStringList({QStringLiteral("junk.bin")}));
    // The alert waits in the event queue, so there is none until events are processed; the list of
    // skipped files can be read straight away.
    EXPECT_TRUE(alerts.empty()) << "told once the road is over";
    QCoreApplication::processEvents();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts.front().contains(QStringLiteral("junk.bin")));
    EXPECT_TRUE(document->isDocumentEdited());
}

// The number of paths decides the shape: several always share a new folder, even if none of them
// can be read, while a single one is inserted as itself or not at all.
TEST_F(ExportImport, SeveralItemsGoIntoOneFolderAndUnreadableOnesAreNamed)
{
    const QString one = m_dir.filePath(QStringLiteral("one.txt"));
    const QString two = m_dir.filePath(QStringLiteral("two.rtf"));
    const QString bad = m_dir.filePath(QStringLiteral("bad.txt"));
    const QString worse = m_dir.filePath(QStringLiteral("worse.rtf"));
    ASSERT_TRUE(writeBytes(one, "first"));
    ASSERT_TRUE(writeBytes(two, rtfOf(QStringLiteral("second"))));
    ASSERT_TRUE(writeBytes(bad, "caf\xE9")); // no UTF-8
    ASSERT_TRUE(writeBytes(worse, "no rtf"));
    const int before = document->rootSecret()->childCount(false);
    const struct {
        const char *name;
        QStringList paths;
        int inserted;
        // For a row that inserts nothing this isn't looked at.
        int children; // of the inserted folder; -1 for an entry
        QStringList skipped;
    } rows[] = {
        {"two files", {one, two}, 1, 2, {}},
        {"two unreadable files still give the folder",
         {bad, worse},
         1,
         0,
         {QStringLiteral("bad.txt"), QStringLiteral("worse.rtf")}},
        {"one file is one entry", {one}, 1, -1, {}},
        {"one unreadable file inserts nothing", {bad}, 0, 0, {QStringLiteral("bad.txt")}},
        {"a path that is gone", {m_dir.filePath(QStringLiteral("gone"))}, 0, 0, {QStringLiteral("gone")}},
    };
    // The rows add to the same tree. It starts with F and Letter, so the count goes from 2 to 3, 4
    // and 5 and then stays at 5 for the two rows that insert nothing.
    int total = before;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        document->selectSecrets({});
        exchange->importPanelDidEnd(1, row.paths, m_dir.path());
        total += row.inserted;
        ASSERT_EQ(document->rootSecret()->childCount(false), total);
        // The list belongs to the latest import: the third row expects it empty although the
        // second had left two names in it.
        EXPECT_EQ(exchange->skippedImportFiles(), row.skipped);
        if (row.inserted) {
            const Secret::Ptr made = document->selectedSecret();
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->parent(), document->rootSecret());
            if (row.children < 0) {
                EXPECT_FALSE(made->isFolder());
                EXPECT_EQ(made->name(), QStringLiteral("one"));
            } else {
                EXPECT_EQ(made->name(), platform::ui::localizedString(QStringLiteral("Imported Entries")));
                EXPECT_EQ(made->childCount(false), row.children);
            }
        }
    }
    // Cancel changes nothing, not even the remembered folder.
    exchange->importPanelDidEnd(0, {one}, QStringLiteral("/elsewhere"));
    EXPECT_EQ(document->rootSecret()->childCount(false), total);
    EXPECT_EQ(exchange->lastImportDirectory(), m_dir.path());
}

TEST_F(ImportRoad, FoldersNestedTooDeepAreCutAndNamed)
{
    QString path = m_dir.filePath(QStringLiteral("n0"));
    // With a limit of k this makes the folders n0 to n(k+2), k + 3 in total, so the chain goes
    // past the limit by more than one.
    for (int i = 1; i <= DocumentExportImport::kMaxImportDepth + 2; ++i)
        path += QStringLiteral("/n%1").arg(i);
    ASSERT_TRUE(QDir().mkpath(path));
    const Secret::Ptr top =
        road.importFromFilenameEnumerator({m_dir.filePath(QStringLiteral("n0"))}, nullptr, {});
    ASSERT_NE(top, nullptr);
    int depth = 0;
    // Counts the steps down and not the folders, hence the + 1 below: n0 to n(k-1) are k folders
    // with k - 1 steps between them.
    for (Secret::Ptr at = top; at->childCount(false) > 0; at = at->childAtIndex(0, false))
        ++depth;
    EXPECT_EQ(depth + 1, DocumentExportImport::kMaxImportDepth) << "folders kept, the top one included";
    // The first folder beyond the limit is named once, and those below it aren't listed.
    EXPECT_EQ(road.skippedImportFiles(),
              QStringList({QStringLiteral("n%1").arg(DocumentExportImport::kMaxImportDepth)}));
}

TEST_F(ImportRoad, WordProcessorFilesComeThroughPandoc)
{
    const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
    if (pandoc.isEmpty())
        GTEST_SKIP() << "pandoc is not installed";
    // pandoc itself writes the sample from Markdown and picks the format by the extension of the
    // output file, so no binary samples are needed.
    for (const char *format : {"docx", "odt"}) {
        SCOPED_TRACE(format);
        const QString path = m_dir.filePath(QStringLiteral("memo.") + QString::fromLatin1(format));
        QProcess process;
        process.start(
            pandoc, {QStringLiteral("--from"), QStringLiteral("markdown"), QStringLiteral("--output"), path});
        process.write("Memo *to* all\n");
        // Marks the end of the input; without it pandoc would go on waiting for more and the wait
        // below would run out.
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0);
        const Secret::Ptr made = road.importRegularFile(path, nullptr);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->name(), QStringLiteral("memo"));
        // The asterisks became formatting and are gone from the plain text. The note is read as
        // RTFD, and the line breaks around it are trimmed.
        EXPECT_EQ(platform::text::plainTextOfData(made->RTFData(), true).value_or(QString()).trimmed(),
                  QStringLiteral("Memo to all"));
    }
}

TEST_F(ExportImport, TheFileMenuOffersTheThreeCommandsWhileUnlocked)
{
    QMenu file;
    document->menus().addExportImportMenuItems(&file, nullptr);
    std::vector<Command> commands;
    for (QAction *action : file.actions())
        if (auto *validated = qobject_cast<platform::ui::ValidatedAction *>(action)) {
            commands.push_back(validated->command<Command>().value());
            EXPECT_TRUE(validated->validate());
        }
    EXPECT_EQ(commands, (std::vector<Command>{Command::Export, Command::Import, Command::ImportTextFile}));
    document->setLocked(true);
    // The same actions are asked again and the menu isn't rebuilt, so validation has to look at
    // the document's present state.
    for (QAction *action : file.actions()) {
        if (auto *validated = qobject_cast<platform::ui::ValidatedAction *>(action)) {
            EXPECT_FALSE(validated->validate()) << qmtest::commandName<Command>(*validated).toStdString();
        }
    }
}

TEST_F(ExportImport, TheImportPanelTakesFilesAndFoldersAndAPackageAsOneItem)
{
    QTextDocument text;
    text.setPlainText(QStringLiteral("Packed"));
    const QString package = m_dir.filePath(QStringLiteral("Packed.rtfd"));
    ASSERT_TRUE(platform::text::writeRtfdPackage(text, package));

    document->selectSecrets({});
    exchange->import(nullptr);
    auto *panel = qobject_cast<QFileDialog *>(document->window()->attachedSheet());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    // Both inner views are checked because the user can switch between list and detail display,
    // and several items must be selectable in either.
    for (QAbstractItemView *view : panel->findChildren<QAbstractItemView *>()) {
        if (view->objectName() == QLatin1String("listView") ||
            view->objectName() == QLatin1String("treeView")) {
            EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
        }
    }
    auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);

    // A package and a file chosen together are two items in one folder.
    ASSERT_TRUE(writeBytes(m_dir.filePath(QStringLiteral("loose.txt")), "loose"));
    panel->setDirectory(m_dir.path());
    // Quoted names with a space between them are the way Qt's own dialog takes several files in
    // its name field.
    name->setText(QStringLiteral("\"Packed.rtfd\" \"loose.txt\""));
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog *>(panel)->accept();
    EXPECT_EQ(document->window()->attachedSheet(), nullptr);
    const Secret::Ptr made = document->selectedSecret();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name(), platform::ui::localizedString(QStringLiteral("Imported Entries")));
    ASSERT_EQ(made->childCount(false), 2);
    const Secret::Ptr packed = childNamed(made, QStringLiteral("Packed"));
    ASSERT_NE(packed, nullptr);
    // The package arrives as one entry with an RTFD note, not as a folder with its members as
    // children.
    EXPECT_TRUE(packed->isRTFD());
    EXPECT_EQ(platform::text::plainTextOfData(packed->RTFData(), true), QStringLiteral("Packed"));
    EXPECT_NE(childNamed(made, QStringLiteral("loose")), nullptr);
    doctest::flushDeletes();

    // A folder is chosen as it is, not gone into.
    ASSERT_TRUE(QDir().mkdir(m_dir.filePath(QStringLiteral("plain"))));
    ASSERT_TRUE(writeBytes(m_dir.filePath(QStringLiteral("plain/inside.txt")), "inside"));
    exchange->import(nullptr);
    panel = qobject_cast<QFileDialog *>(document->window()->attachedSheet());
    ASSERT_NE(panel, nullptr);
    panel->setDirectory(m_dir.path());
    panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("plain"));
    static_cast<QDialog *>(panel)->accept();
    // A dialog that had merely gone into the folder would still be open here.
    EXPECT_EQ(document->window()->attachedSheet(), nullptr);
    ASSERT_NE(document->selectedSecret(), nullptr);
    EXPECT_EQ(document->selectedSecret()->name(), QStringLiteral("plain"));
    // The one child shows that the folder was imported with its content, not just by name.
    EXPECT_EQ(document->selectedSecret()->childCount(false), 1);
}
