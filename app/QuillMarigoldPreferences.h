// The preferences window: the program's boolean settings as check boxes and the default text font
// with a font chooser. OK writes them all and posts "PrefsChanged"; Cancel, Escape and the title
// bar's close button forget the edits. One controller for the whole run, made on first use.
#pragma once

#include "platform/ui/SharedPanel.h"

#include <QDialog>
#include <QFont>
#include <QFontDialog>
#include <QObject>
#include <QPointer>

class QCheckBox;
class QLabel;

class QuillMarigoldPreferences : public QObject
{
    Q_OBJECT
  public:
    static QuillMarigoldPreferences *sharedInstance();
    // Drops the controller and its window (at the end of the run and between tests).
    static void destroySharedInstance();

    // The preferences window; null until its interface file was loaded.
    QDialog *window() const;
    // Shows the window, loading its interface file on first use; a failed load logs, beeps and
    // shows nothing, and the next call tries again.
    void showPanel();

    // Settings into the controls, and controls into the settings.
    void setUI();
    void getUI();
    // The save-on-lock rule and the font label.
    void updateUI(QObject *sender);

    // The font chooser while it exists.
    QFontDialog *fontPanel() const { return m_fontPanel; }

    // "family, size pt" with the size rounded to a whole point, halves away from zero.
    static QString fontLabelText(const QFont &font);

  public Q_SLOTS:
    void okAction(QObject *sender);
    void cancelAction(QObject *sender);
    void selectDefaultFont(QObject *sender);
    // The font chooser's answer.
    void changeFont(const QFont &font);

  private:
    friend class QuillMarigoldPreferencesTable;
    friend class platform::ui::SharedPanel<QuillMarigoldPreferences>;
    QuillMarigoldPreferences();
    ~QuillMarigoldPreferences() override;

    bool loadWindow();
    void closeFontPanel();

    platform::ui::OwnedWindow<QDialog> m_myWindow;
    QCheckBox *m_useKeychainButton = nullptr;
    QCheckBox *m_makeBackupButton = nullptr;
    QCheckBox *m_userReadOnlyButton = nullptr;
    QCheckBox *m_openLastDocumentButton = nullptr;
    QCheckBox *m_metaMarkAsUnsavedButton = nullptr;
    QCheckBox *m_selectLastUsedEntryButton = nullptr;
    QCheckBox *m_optionTabEntersTabButton = nullptr;
    QCheckBox *m_clickableUrLsButton = nullptr;
    QCheckBox *m_saveAutomaticallyButton = nullptr;
    QCheckBox *m_saveOnLockButton = nullptr;
    QCheckBox *m_quitOnCloseButton = nullptr;
    QLabel *m_defaultFontTextField = nullptr;
    QCheckBox *m_allowVersionCheckingButton = nullptr;
    QCheckBox *m_askBeforeDeletingButton = nullptr;
    // The font as edited in the window, stored only by OK.
    QFont m_actualDefaultFont;
    QPointer<QFontDialog> m_fontPanel;
};
