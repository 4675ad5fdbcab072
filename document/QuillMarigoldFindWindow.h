// The find panel: one tool window for the whole program, made from the interface file
// "QuillMarigoldFind" on first use. It shows the find settings and takes them back, and sends each
// of its buttons to the document whose window was active last. Closing the panel drops it; hiding
// it after Next keeps it.
#pragma once

#include "platform/ui/SharedPanel.h"

#include <QObject>

class QCheckBox;
class QDialog;
class QLineEdit;
class QRadioButton;
class FindWindowDelegate;

class QuillMarigoldFindWindow : public QObject
{
    Q_OBJECT
  public:
    // The panel's object, made on first use; null when the interface file does not load (logged,
    // with a beep; the next call tries again).
    static QuillMarigoldFindWindow *sharedInstance();
    // Whether the object exists, on screen or not.
    static bool isVisible();
    // Drops the object and its panel at once (the end of the run, and between tests).
    static void destroySharedInstance();

    QDialog *window() const;
    // Brings the panel to the front as the key window; shown from hidden, it first takes the find
    // buffer's text and fills its controls.
    void showWindow();
    // The panel closes: the controls go into the settings, and the object goes.
    void windowWillClose();
    // The settings into the controls, and the controls into the settings.
    void setUI();
    void getUI();

    // The panel's buttons, each on the current document (a beep without one).
    void replaceAllAction(QObject *sender);
    void replaceAction(QObject *sender);
    void replaceAndFindAction(QObject *sender);
    void previousAction(QObject *sender);
    void nextAction(QObject *sender);
    // Next, then the panel leaves the screen without closing.
    void nextAndOrderOutAction(QObject *sender);

    // Where the panel's frame is kept between runs.
    static const char *frameKey();

  private:
    friend class platform::ui::SharedPanel<QuillMarigoldFindWindow>;
    QuillMarigoldFindWindow();
    ~QuillMarigoldFindWindow() override;
    bool loadPanel();
    void restoreFrame();
    void saveFrame() const;
    // The document the buttons act on, with the controls taken into the settings; null (after a
    // beep) without one.
    FindWindowDelegate *delegateForAction();

    platform::ui::OwnedWindow<QDialog> m_panel;
    QLineEdit *m_searchField = nullptr;
    QLineEdit *m_replaceField = nullptr;
    QRadioButton *m_allEntriesRadio = nullptr;
    QRadioButton *m_actualEntryRadio = nullptr;
    QCheckBox *m_replaceAllOnSelectionButton = nullptr;
    QCheckBox *m_ignoreCaseButton = nullptr;
    QCheckBox *m_wholeWordsButton = nullptr;
};
