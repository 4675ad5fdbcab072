// The open and save roads over a stand-in document: what a read gives the document and what it
// leaves locked, the refused save of a file not yet read with its password, what a save takes from
// the document and in which order, and the shake.
#include "document/DocumentOpenSave.h"

#include "base/Prefs.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "support/PrivateSettings.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QPropertyAnimation>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::ui::Alert;
using platform::ui::SaveOperation;

namespace
{

const QString kType = QStringLiteral("QuillMarigold Document");

// A document with a window but no views. The platform's own read hands the file's bytes (given
// here) to the roads' readFromData, as the platform document does; its own save only says it was
// asked. What the roads ask of it is written down, in order.
class StandInDocument : public platform::ui::Document, public DocumentOpenSave::Host
{
  public:
    StandInDocument() : m_root(std::make_shared<RootSecret>()), m_window(new platform::ui::Window) {}
    ~StandInDocument() override { delete m_window; }

    platform::ui::Window *window() const override { return m_window; }
    QuillMarigoldOutlineView *outlineView() const override { return nullptr; }
    const std::optional<QString> &password() const override { return m_password; }
    void setPassword(const std::optional<QString> &password) override { m_password = password; }
    const RootSecret::Ptr &rootSecret() const override { return m_root; }
    bool isLocked() const override { return m_locked; }
    void setLocked(bool locked) override { m_locked = locked; }
    qint32 getLockSeconds() const override { return 0; }
    void setLockSeconds(qint32) override {}
    QString documentFileName() const override { return fileName().isEmpty() ? QString() : fileName(); }
    void updateLock() override {}
    void setLockedIconState(bool) override {}
    void updateSecret(Secret *, bool) override {}
    void updateSortModeDisplay() override {}
    void initExpansions(Secret *, Secret *) override {}
    void endEditAndDeselect() override {}
    void outlineViewSelectionDidChange() override { calls.push_back("store selection"); }
    std::optional<QByteArray> encodeDocument(QString *errorText) override
    {
        calls.push_back("encode");
        if (errorText)
            *errorText = contentsError;
        return std::nullopt;
    }
    std::shared_ptr<DocumentFile::Snapshot> snapshotDocument(QString *errorText) override
    {
        calls.push_back("snapshot");
        if (errorText)
            *errorText = contentsError;
        return nullptr;
    }
    ReadStatus parseDocument(const QByteArray &) override
    {
        calls.push_back("parse");
        return parsed;
    }
    bool originalReadFromFile(const QString &, const QString &type) override
    {
        return roads->readFromData(fileBytes, type);
    }
    void originalSaveToFile(const QString &path, const QString &, SaveOperation,
                            Completion completion) override
    {
        calls.push_back("save " + QFileInfo(path).fileName().toStdString());
        if (completion)
            completion(true);
    }
    platform::files::SaveOptions originalFileAttributesToWrite(const QString &, const QString &,
                                                               SaveOperation) override
    {
        return {};
    }
    void originalShowWindows() override {}
    void originalRevertDocumentToSaved() override {}
    void originalRevertToFileOnDisk() override {}

    DocumentOpenSave *roads = nullptr;
    std::vector<std::string> calls;
    QByteArray fileBytes = "the file";
    ReadStatus parsed = ReadStatus::Ok;
    QString contentsError = QStringLiteral("it has no password");

  private:
    RootSecret::Ptr m_root;
    std::optional<QString> m_password;
    bool m_locked = false;
    platform::ui::Window *m_window;
};

class OpenSaveRoads : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_settings.isValid());
        platform::ui::Resources::setDirectory(QStringLiteral(QM_SOURCE_DIR "/resources"));
        host.roads = &roads;
        host.setFileName(QStringLiteral("/nowhere/doc.quillmarigold"));
        Alert::setAnswererForTesting([this](const Alert &alert) {
            alerts.append(alert.messageText + QLatin1Char('|') + alert.informativeText);
            return Alert::FirstButtonReturn;
        });
        platform::ui::setBeepHandlerForTesting([this] { ++beeps; });
        platform::ui::setSoundPlayerForTesting(
            [this](const QString &path) { sounds.append(QFileInfo(path).baseName()); });
    }
    void TearDown() override
    {
        Alert::setAnswererForTesting({});
        platform::ui::setBeepHandlerForTesting({});
        platform::ui::setSoundPlayerForTesting({});
        platform::ui::Resources::setDirectory({});
    }

    StandInDocument host;
    DocumentOpenSave roads{host, host};
    QStringList alerts;
    QStringList sounds;
    int beeps = 0;

  private:
    qmtest::PrivateSettings m_settings;
};

} // namespace

// The open road locks and reads; only a complete read with a password opens the document, and only
// that one lets it be saved. The file's path is recorded before any password is known.
TEST_F(OpenSaveRoads, AReadOpensTheDocumentOnlyWhenItIsCompleteAndHasItsPassword)
{
    const struct {
        const char *name;
        QByteArray bytes;
        std::optional<QString> password;
        ReadStatus parsed;
        bool parses, unlocked;
    } rows[] = {
        {"the right password", "the file", QStringLiteral("pw"), ReadStatus::Ok, true, true},
        {"no password yet: the header only", "the file", std::nullopt, ReadStatus::Ok, true, false},
        {"a wrong password", "the file", QStringLiteral("pw"), ReadStatus::WrongPassword, true, false},
        {"a damaged file", "the file", QStringLiteral("pw"), ReadStatus::UnarchiveFailed, true, false},
        {"an empty file", "", QStringLiteral("pw"), ReadStatus::Ok, false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        StandInDocument doc;
        DocumentOpenSave room(doc, doc);
        doc.roads = &room;
        doc.fileBytes = row.bytes;
        doc.setPassword(row.password);
        doc.parsed = row.parsed;
        const QString path = QStringLiteral("/nowhere/%1.quillmarigold").arg(QString::fromUtf8(row.name));
        EXPECT_TRUE(room.readFromFile(path, kType, nullptr)) << "a damaged file opens too, locked";
        EXPECT_EQ(oxel::prefsGetString(oxel::keys::LastOpenedDocument).toNSString(), path);
        EXPECT_EQ(doc.calls, row.parses ? std::vector<std::string>{"parse"} : std::vector<std::string>{});
        EXPECT_EQ(doc.isLocked(), !row.unlocked);
        EXPECT_EQ(room.isReadWithRightPassword(), row.unlocked);
    }
}

// What is in memory before the file was read with its password is not the file's: no save writes
// it. The refusal is told on the window, or only beeped while a sheet (the password's) is up.
TEST_F(OpenSaveRoads, NothingIsSavedBeforeTheFileWasReadWithItsPassword)
{
    host.setPassword(QStringLiteral("pw"));
    host.parsed = ReadStatus::WrongPassword;
    roads.readFromFile(host.fileName(), kType, nullptr);
    ASSERT_FALSE(roads.isReadWithRightPassword());
    for (const bool sheetUp : {false, true}) {
        SCOPED_TRACE(sheetUp ? "a sheet is up" : "no sheet");
        alerts.clear();
        beeps = 0;
        host.calls.clear();
        QDialog sheet;
        if (sheetUp) {
            ASSERT_TRUE(host.window()->beginSheet(&sheet));
        }
        for (const SaveOperation op : {SaveOperation::Save, SaveOperation::SaveAs, SaveOperation::SaveTo}) {
            std::optional<bool> saved;
            roads.saveToFile(host.fileName(), kType, op, [&saved](bool ok) { saved = ok; });
            EXPECT_EQ(saved, false);
        }
        EXPECT_FALSE(roads.dataOfType(kType).has_value());
        EXPECT_FALSE(roads.saveJobOfType(kType).has_value());
        EXPECT_TRUE(host.calls.empty()) << "neither the contents taken nor the platform's save asked";
        if (sheetUp) {
            EXPECT_EQ(beeps, 3);
            EXPECT_TRUE(alerts.isEmpty());
            host.window()->endAttachedSheet();
        } else {
            EXPECT_EQ(beeps, 0);
            EXPECT_EQ(alerts, QStringList(3, QStringLiteral("The document “doc.quillmarigold” could not be "
                                                            "saved.|It has not been opened with its password "
                                                            "yet.")));
        }
    }
}

// A save stores the selection into the tree before it takes the contents, and a save whose contents
// cannot be made fails with the reason they gave.
TEST_F(OpenSaveRoads, ASaveStoresTheSelectionFirstAndFailsWithTheContentsReason)
{
    host.contentsError = QStringLiteral("no cipher");
    EXPECT_FALSE(roads.dataOfType(kType).has_value());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"store selection", "encode"}));

    host.calls.clear();
    std::optional<platform::ui::Document::SaveJob> job = roads.saveJobOfType(kType);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"store selection", "snapshot"}));
    ASSERT_TRUE(job.has_value()) << "the job tells the failure where the save reports it";
    QByteArray written;
    QString errorText;
    const auto keep = [&written](QByteArrayView bytes) {
        written.append(bytes);
        return true;
    };
    EXPECT_FALSE((*job)(keep, &errorText));
    EXPECT_EQ(errorText, QStringLiteral("no cipher"));
    EXPECT_TRUE(written.isEmpty());

    // With its password, a save goes the platform's road to the file asked for.
    host.setPassword(QStringLiteral("pw"));
    host.calls.clear();
    std::optional<bool> saved;
    roads.saveToFile(QStringLiteral("/nowhere/copy.quillmarigold"), kType, SaveOperation::SaveTo,
                     [&saved](bool ok) { saved = ok; });
    EXPECT_EQ(saved, true);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"save copy.quillmarigold"}));
}

TEST_F(OpenSaveRoads, TheShakeSwingsSixteenTwelveAndTenPointsWithinEightTenthsOfASecond)
{
    std::unique_ptr<QPropertyAnimation> animation(roads.shakeAnimation(QRect(100, 200, 640, 480)));
    EXPECT_EQ(animation->targetObject(), host.window());
    EXPECT_EQ(animation->duration(), 800);
    EXPECT_EQ(animation->propertyName(), "pos");
    QList<int> xs;
    for (const auto &[at, value] : animation->keyValues()) {
        EXPECT_EQ(value.toPoint().y(), 200);
        xs.append(value.toPoint().x() - 100);
    }
    EXPECT_EQ(xs, QList<int>({0, -16, 16, -12, 12, -10, 10, 0}));
    EXPECT_DOUBLE_EQ(animation->keyValues().last().first, 1.0);
}

// Wrong passwords in quick succession (each Return a shake) never add their swings up: every shake
// swings around where the window rests, one at a time, and leaves it there.
TEST_F(OpenSaveRoads, ShakesInQuickSuccessionSwingAroundTheRestingPlaceOneAtATime)
{
    platform::ui::Window *window = host.window();
    window->show();
    window->move(300, 200);
    const QPoint rest = window->frameGeometry().topLeft();
    for (int shake = 0; shake < 25; ++shake) {
        roads.shakeWindow();
        QPropertyAnimation *running = roads.runningShake();
        ASSERT_NE(running, nullptr);
        // Partway through a swing, as the next Return finds it.
        running->setCurrentTime(100 + shake * 7);
        for (const auto &[at, value] : running->keyValues())
            EXPECT_LE(std::abs(value.toPoint().x() - rest.x()), 16) << "shake " << shake;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(roads.findChildren<QPropertyAnimation *>().size(), 1) << "one shake at a time";
    }
    roads.runningShake()->setCurrentTime(800);
    EXPECT_EQ(window->frameGeometry().topLeft(), rest);
    EXPECT_EQ(sounds, QStringList(25, QStringLiteral("nah")));
}
