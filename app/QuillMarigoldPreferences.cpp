/*
 * Edits a table of boolean settings and a default text font in a window whose controls serve as
 * the working copy. showPanel loads the window once and fills it through setUI. OK stores the
 * controls with getUI and then posts a notification, while cancelling hides the window and runs
 * setUI again to drop the edits. The save-on-lock box depends on the save-automatically box:
 * updateUI applies that rule and uses the box's enabled flag to tell whether it is currently
 * forced.
 */
#include "app/QuillMarigoldPreferences.h"

#include "base/Log.h"
#include "base/Prefs.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SharedPanel.h"
#include "platform/ui/UserFont.h"
#include "platform/ui/WindowPlacement.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace
{

using Shared = platform::ui::SharedPanel<QuillMarigoldPreferences>;

// What "SaveOnLock" showed before "SaveAutomatically" forced it on, for the whole run.
Qt::CheckState g_rememberedSaveOnLock = Qt::Unchecked;

// Ties one check box to one setting. The pointer to member lets a constant table name a field of
// the controller, so loading, showing and storing can share the same rows.
struct CheckBoxSetting {
    QCheckBox *QuillMarigoldPreferences::*button;
    const char *objectName;
    oxel::SettingKey key;
    bool inverted; // the check box shows the setting's opposite
};

} // namespace

// The check boxes in the order their settings are read and written.
class QuillMarigoldPreferencesTable
{
  public:
    using P = QuillMarigoldPreferences;
    // A row is enough to have a box loaded, shown and stored. Its object name has to match the
    // interface file, because loadWindow fails when one box is missing.
    static constexpr CheckBoxSetting rows[] = {
        {&P::m_useKeychainButton, "useKeychainButton", oxel::keys::UseKeychain, false},
        {&P::m_makeBackupButton, "makeBackupButton", oxel::keys::MakeBackup, false},
        {&P::m_userReadOnlyButton, "userReadOnlyButton", oxel::keys::UserReadOnly, false},
        {&P::m_openLastDocumentButton, "openLastDocumentButton", oxel::keys::OpenLastDocument, false},
        {&P::m_metaMarkAsUnsavedButton, "metaMarkAsUnsavedButton", oxel::keys::MetaMarkAsUnsaved, false},
        {&P::m_selectLastUsedEntryButton, "selectLastUsedEntryButton", oxel::keys::SelectLastUsedEntry,
         false},
        {&P::m_optionTabEntersTabButton, "optionTabEntersTabButton", oxel::keys::OptionTabCyclesFocus, true},
        {&P::m_clickableUrLsButton, "clickableURLsButton", oxel::keys::ClickableURLs, false},
        {&P::m_allowVersionCheckingButton, "allowVersionCheckingButton", oxel::keys::AllowVersionChecking,
         false},
        {&P::m_saveAutomaticallyButton, "saveAutomaticallyButton", oxel::keys::SaveAutomatically, false},
        {&P::m_saveOnLockButton, "saveOnLockButton", oxel::keys::SaveOnLock, false},
        {&P::m_quitOnCloseButton, "quitOnCloseButton", oxel::keys::QuitOnClose, false},
        {&P::m_askBeforeDeletingButton, "askBeforeDeletingButton", oxel::keys::AskBeforeDeleting, false},
    };
};

QuillMarigoldPreferences *QuillMarigoldPreferences::sharedInstance()
{
    return Shared::instance();
}

void QuillMarigoldPreferences::destroySharedInstance()
{
    Shared::destroy();
}

QuillMarigoldPreferences::QuillMarigoldPreferences() = default;

QuillMarigoldPreferences::~QuillMarigoldPreferences() = default;

QDialog *QuillMarigoldPreferences::window() const
{
    return m_myWindow;
}

bool QuillMarigoldPreferences::loadWindow()
{
    std::unique_ptr<QWidget> root(
        platform::ui::InterfaceLoader::load(QStringLiteral("QuillMarigoldPreferences")));
    auto *dialog = qobject_cast<QDialog *>(root.get());
    bool complete = dialog != nullptr;
    for (const CheckBoxSetting &row : QuillMarigoldPreferencesTable::rows) {
        this->*row.button = platform::ui::outlet<QCheckBox>(dialog, QString::fromLatin1(row.objectName));
        // Once false, this stays false, while the loop goes on to assign the remaining fields.
        complete = complete && this->*row.button;
    }
    m_defaultFontTextField = platform::ui::outlet<QLabel>(dialog, QStringLiteral("defaultFontTextField"));
    auto *okButton = platform::ui::outlet<QPushButton>(dialog, QStringLiteral("okButton"));
    auto *cancelButton = platform::ui::outlet<QPushButton>(dialog, QStringLiteral("cancelButton"));
    auto *fontButton = platform::ui::outlet<QPushButton>(dialog, QStringLiteral("selectDefaultFontButton"));
    // The widgets die with root on this return, so the fields are cleared rather than left
    // pointing at deleted boxes. m_myWindow is still null, which makes the next showPanel load
    // again.
    if (!complete || !m_defaultFontTextField || !okButton || !cancelButton || !fontButton) {
        for (const CheckBoxSetting &row : QuillMarigoldPreferencesTable::rows)
            this->*row.button = nullptr;
        m_defaultFontTextField = nullptr;
        return false;
    }
    // Ownership moves only after the checks have passed. The cast is known to succeed, and dialog
    // stays valid for the connections below.
    m_myWindow.reset(qobject_cast<QDialog *>(root.release()));
    connect(okButton, &QPushButton::clicked, this, [this, okButton] { okAction(okButton); });
    connect(cancelButton, &QPushButton::clicked, this, [this, cancelButton] { cancelAction(cancelButton); });
    // Escape and the title bar's close button reject the dialog: they cancel as the button does.
    connect(dialog, &QDialog::rejected, this, [this, dialog] { cancelAction(dialog); });
    connect(fontButton, &QPushButton::clicked, this, [this, fontButton] { selectDefaultFont(fontButton); });
    // The user's clicks only: setting the controls from the settings applies the rule once at the end.
    connect(m_saveAutomaticallyButton, &QCheckBox::clicked, this,
            [this] { updateUI(m_saveAutomaticallyButton); });
    return true;
}

void QuillMarigoldPreferences::showPanel()
{
    // The controls are filled only after a load: a call while the window is open must not wipe
    // unsaved edits, and cancelAction has already reset a window it hid.
    if (!m_myWindow) {
        if (!loadWindow()) {
            oxel::logMessage("Failed to load QuillMarigoldPreferences.nib");
            platform::ui::beep();
            return;
        }
        m_myWindow->setContextMenuPolicy(Qt::NoContextMenu);
        setUI();
        platform::ui::centreOnScreen(m_myWindow);
    }
    m_myWindow->show();
    m_myWindow->raise();
    m_myWindow->activateWindow();
}

void QuillMarigoldPreferences::setUI()
{
    if (!m_myWindow)
        return;
    for (const CheckBoxSetting &row : QuillMarigoldPreferencesTable::rows) {
        QCheckBox *button = this->*row.button;
        // updateUI reads an enabled box as holding the user's own choice. Left disabled from
        // before, the box would miss the forcing, or would get an old remembered state in place of
        // the stored one.
        if (button == m_saveOnLockButton)
            button->setEnabled(true);
        // Comparing with inverted flips such a row: a stored true with inverted true gives false,
        // so the box is cleared. setChecked does not emit clicked, so updateUI does not run
        // halfway through the loop.
        button->setChecked(oxel::prefsGetBool(row.key) != row.inverted);
    }
    // On this desktop a program without a window cannot be reached: it always ends with its last
    // window. The box says so and leaves the stored choice as it was.
    m_quitOnCloseButton->setChecked(true);
    m_quitOnCloseButton->setEnabled(false);
    m_quitOnCloseButton->setToolTip(platform::ui::localizedString(
        QStringLiteral("On this desktop the program always quits when its last window closes.")));
    // Set before updateUI, which builds the font label from it.
    m_actualDefaultFont = oxel::defaultTextFont();
    updateUI(this);
}

void QuillMarigoldPreferences::getUI()
{
    if (!m_myWindow)
        return;
    for (const CheckBoxSetting &row : QuillMarigoldPreferencesTable::rows) {
        QCheckBox *button = this->*row.button;
        // While saving automatically forces it on, the stored choice stays as it was.
        if ((button == m_saveOnLockButton || button == m_quitOnCloseButton) && !button->isEnabled())
            continue;
        const bool on = button->checkState() == Qt::Checked;
        // The same comparison turns the box back into the setting: a cleared box in an inverted
        // row gives false != true, so true is stored.
        oxel::prefsSetBool(on != row.inverted, oxel::settingKey(row.key), true);
    }
    oxel::setDefaultTextFont(m_actualDefaultFont);
    platform::ui::setUserFont(m_actualDefaultFont);
}

void QuillMarigoldPreferences::updateUI(QObject *)
{
    if (!m_myWindow)
        return;
    const bool saveAutomatically = m_saveAutomaticallyButton->checkState() != Qt::Unchecked;
    // The enabled flag lets the choice be remembered once per change. Without it a later call,
    // such as the one from changeFont, would remember the forced tick instead. With save-on-lock
    // off, turning on automatic saving remembers off, then ticks and disables the box; turning it
    // off again enables the box and restores off.
    if (saveAutomatically && m_saveOnLockButton->isEnabled()) {
        g_rememberedSaveOnLock = m_saveOnLockButton->checkState();
        m_saveOnLockButton->setChecked(true);
        m_saveOnLockButton->setEnabled(false);
    } else if (!saveAutomatically && !m_saveOnLockButton->isEnabled()) {
        m_saveOnLockButton->setEnabled(true);
        m_saveOnLockButton->setCheckState(g_rememberedSaveOnLock);
    }
    m_defaultFontTextField->setText(fontLabelText(m_actualDefaultFont));
}

QString QuillMarigoldPreferences::fontLabelText(const QFont &font)
{
    // A font sized in pixels reports -1 points, so QFontInfo supplies the size in that case. A
    // size of 12.5 is shown as "13 pt".
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
    // Joined, not formatted: a family name is shown as it is, whatever characters it holds.
    return font.family() + QStringLiteral(", ") + QString::number(std::lround(size)) + QStringLiteral(" pt");
}

void QuillMarigoldPreferences::okAction(QObject *)
{
    getUI();
    closeFontPanel();
    if (m_myWindow)
        m_myWindow->hide();
    // Posted after getUI, so that an observer reading the settings finds the new values.
    platform::ui::NotificationCenter::defaultCenter().post(QStringLiteral("PrefsChanged"), this);
}

void QuillMarigoldPreferences::cancelAction(QObject *)
{
    closeFontPanel();
    if (m_myWindow)
        m_myWindow->hide();
    // Reads the stored settings back into the hidden window, which also discards a font chosen but
    // not confirmed with OK.
    setUI();
}

void QuillMarigoldPreferences::selectDefaultFont(QObject *)
{
    if (!m_myWindow)
        return;
    if (!m_fontPanel) {
        // The window is the chooser's parent and deletes it with itself; the QPointer then turns
        // null, so no dangling pointer is left behind.
        m_fontPanel = new QFontDialog(m_myWindow);
        // Qt's own chooser: it stays non-modal beside the window and closes with it.
        m_fontPanel->setOption(QFontDialog::DontUseNativeDialog);
        m_fontPanel->setModal(false);
        m_fontPanel->setWindowTitle(platform::ui::localizedString(QStringLiteral("Default Font")));
        // fontSelected comes only when the user confirms a font, so browsing in the chooser leaves
        // the edited font alone.
        connect(m_fontPanel, &QFontDialog::fontSelected, this, &QuillMarigoldPreferences::changeFont);
    }
    m_fontPanel->setCurrentFont(m_actualDefaultFont);
    m_fontPanel->show();
    m_fontPanel->raise();
    m_fontPanel->activateWindow();
}

void QuillMarigoldPreferences::changeFont(const QFont &font)
{
    // The settings keep a family and a size, so that is what the window offers to keep.
    QFont chosen(font.family());
    // A bold 14-point choice is kept as the plain family at 14 points; a font sized in pixels gets
    // its point size from QFontInfo.
    chosen.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF());
    m_actualDefaultFont = chosen;
    updateUI(this);
}

void QuillMarigoldPreferences::closeFontPanel()
{
    if (m_fontPanel) {
        m_fontPanel->hide();
        // Deletion waits for the event loop, and until then the QPointer would stay set. Clearing
        // it at once makes selectDefaultFont build a new chooser instead of reusing one about to
        // go.
        m_fontPanel->deleteLater();
        m_fontPanel = nullptr;
    }
}
