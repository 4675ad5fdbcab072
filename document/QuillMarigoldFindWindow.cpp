/*
 * Runs the shared find panel: it builds the panel from its interface resource, fills the controls
 * from the find settings when a hidden panel is shown, and stores them back before an action or on
 * closing. Buttons, Return and the shortcuts lead to the action methods, which pass the work to
 * the current document through FindWindowDelegate. Loading has to succeed first, because it sets
 * the control pointers that the other methods use.
 */
#include "document/QuillMarigoldFindWindow.h"

#include "base/Log.h"
#include "base/Prefs.h"
#include "document/FindWindowDelegate.h"
#include "document/QuillMarigoldFindPrefs.h"
#include "platform/ui/Document.h"
#include "platform/ui/DocumentController.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SharedPanel.h"
#include "platform/ui/WindowPlacement.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>

namespace
{

using Shared = platform::ui::SharedPanel<QuillMarigoldFindWindow>;

oxel::String frameSettingKey()
{
    return oxel::String(QuillMarigoldFindWindow::frameKey(), oxel::kCFStringEncodingUTF8);
}

} // namespace

const char *QuillMarigoldFindWindow::frameKey()
{
    return "NSWindow Frame Find";
}

QuillMarigoldFindWindow *QuillMarigoldFindWindow::sharedInstance()
{
    return Shared::instance(&QuillMarigoldFindWindow::loadPanel,
                            [] { oxel::logMessage("Failed to load QuillMarigoldFind.nib"); });
}

// Tells whether the shared instance exists, so a panel that nextAndOrderOutAction has merely
// hidden still counts.
bool QuillMarigoldFindWindow::isVisible()
{
    return Shared::existing() != nullptr;
}

void QuillMarigoldFindWindow::destroySharedInstance()
{
    Shared::destroy();
}

QuillMarigoldFindWindow::QuillMarigoldFindWindow() = default;

// After a failed load there is no panel, and the stored frame stays as it was.
QuillMarigoldFindWindow::~QuillMarigoldFindWindow()
{
    if (m_panel)
        saveFrame();
}

QDialog *QuillMarigoldFindWindow::window() const
{
    return m_panel;
}

bool QuillMarigoldFindWindow::loadPanel()
{
    // Until every control has been found, root owns the widgets, so a failed load deletes them on
    // return.
    std::unique_ptr<QWidget> root(platform::ui::InterfaceLoader::load(QStringLiteral("QuillMarigoldFind")));
    auto *panel = qobject_cast<QDialog *>(root.get());
    using platform::ui::outlet;
    m_searchField = outlet<QLineEdit>(panel, QStringLiteral("searchField"));
    m_replaceField = outlet<QLineEdit>(panel, QStringLiteral("replaceField"));
    m_allEntriesRadio = outlet<QRadioButton>(panel, QStringLiteral("allEntriesRadio"));
    m_actualEntryRadio = outlet<QRadioButton>(panel, QStringLiteral("actualEntryRadio"));
    m_replaceAllOnSelectionButton = outlet<QCheckBox>(panel, QStringLiteral("replaceAllOnSelectionButton"));
    m_ignoreCaseButton = outlet<QCheckBox>(panel, QStringLiteral("ignoreCaseButton"));
    m_wholeWordsButton = outlet<QCheckBox>(panel, QStringLiteral("wholeWordsButton"));
    using Action = void (QuillMarigoldFindWindow::*)(QObject *);
    // The table serves twice: a button listed here is required for loading to succeed, and its
    // click is then connected to the action beside it.
    const std::pair<const char *, Action> buttons[] = {
        {"replaceAllButton", &QuillMarigoldFindWindow::replaceAllAction},
        {"replaceButton", &QuillMarigoldFindWindow::replaceAction},
        {"replaceAndFindButton", &QuillMarigoldFindWindow::replaceAndFindAction},
        {"previousButton", &QuillMarigoldFindWindow::previousAction},
        {"nextButton", &QuillMarigoldFindWindow::nextAction},
    };
    bool complete = panel && m_searchField && m_replaceField && m_allEntriesRadio && m_actualEntryRadio &&
                    m_replaceAllOnSelectionButton && m_ignoreCaseButton && m_wholeWordsButton;
    for (const auto &[name, action] : buttons)
        complete = complete && outlet<QPushButton>(panel, QString::fromLatin1(name));
    // The pointers are cleared because root is about to delete the widgets they refer to.
    if (!complete) {
        m_searchField = m_replaceField = nullptr;
        m_allEntriesRadio = m_actualEntryRadio = nullptr;
        m_replaceAllOnSelectionButton = m_ignoreCaseButton = m_wholeWordsButton = nullptr;
        return false;
    }
    // From here the panel outlives this function; the cast cannot give null, as the same cast has
    // already succeeded.
    m_panel.reset(qobject_cast<QDialog *>(root.release()));
    panel->setWindowFlag(Qt::Tool, true);
    panel->setModal(false);
    for (const auto &[name, action] : buttons) {
        QPushButton *button = outlet<QPushButton>(panel, QString::fromLatin1(name));
        // The action is copied into the lambda because the table is a local array that is gone by
        // the time of a click. The button goes along as the sender.
        connect(button, &QPushButton::clicked, this,
                [this, button, action = action] { (this->*action)(button); });
    }
    // Return in the search text finds the next match and puts the panel away, so that the match
    // shows in the document window; the panel's own keys for Next and Previous are the menu's.
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] { nextAndOrderOutAction(m_searchField); });
    // Being children of the panel, the shortcuts are deleted with it and by default respond only
    // while its window is active.
    auto *next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), panel);
    connect(next, &QShortcut::activated, this, [this] { nextAction(m_panel); });
    auto *previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), panel);
    connect(previous, &QShortcut::activated, this, [this] { previousAction(m_panel); });
    // Escape and the title bar's close button close the panel.
    connect(panel, &QDialog::finished, this, [this] { windowWillClose(); });
    // Centring comes first, so that the panel still has a sensible place when restoreFrame finds
    // no usable frame.
    platform::ui::centreOnScreen(panel);
    restoreFrame();
    return true;
}

// Reads back the form saveFrame writes, x, y, width and height: "100 80 420 180" puts the corner
// at 100, 80 and asks for a size of 420 by 180. Any other number of parts, or a part that is not
// an integer, changes nothing.
void QuillMarigoldFindWindow::restoreFrame()
{
    const QStringList parts =
        oxel::prefsGetString(frameSettingKey(), oxel::String()).toNSString().split(QLatin1Char(' '));
    if (parts.size() != 4)
        return;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return;
    }
    const QRect frame(values[0], values[1], values[2], values[3]);
    // A frame kept from another screen arrangement is used only where it can be seen.
    for (const QScreen *screen : QGuiApplication::screens()) {
        // Only the top left corner has to lie in the screen's available area; the rest of the
        // panel may reach beyond it.
        if (screen->availableGeometry().contains(frame.topLeft())) {
            m_panel->move(frame.topLeft());
            // The size never goes below the minimum hint in either direction: a stored 500 by 100
            // with a hint of 320 by 150 gives 500 by 150. A zero or negative size restores the
            // position alone.
            if (frame.width() > 0 && frame.height() > 0)
                m_panel->resize(frame.size().expandedTo(m_panel->minimumSizeHint()));
            return;
        }
    }
}

void QuillMarigoldFindWindow::saveFrame() const
{
    // In Qt, pos and move include the window's decoration while size and resize leave it out, so
    // these values fit the calls in restoreFrame and the panel does not creep between runs.
    const QRect frame(m_panel->pos(), m_panel->size());
    const QString value =
        QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    oxel::prefsSetString(oxel::String(value), frameSettingKey(), true);
}

void QuillMarigoldFindWindow::showWindow()
{
    if (!m_panel)
        return;
    // The fields are refilled only when the panel was hidden, so calling this with the panel open
    // keeps what the user is typing. The find buffer is read before setUI so that its text reaches
    // the search field.
    if (!m_panel->isVisible()) {
        QuillMarigoldFindPrefs::sharedInstance().loadSearchStringFromPasteboard();
        setUI();
        m_panel->setContextMenuPolicy(Qt::NoContextMenu);
    }
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    m_searchField->setFocus(Qt::OtherFocusReason);
}

void QuillMarigoldFindWindow::windowWillClose()
{
    // An instance that is no longer the shared one must neither overwrite the settings nor have
    // its successor destroyed.
    if (Shared::existing() != this)
        return;
    getUI();
    saveFrame();
    // The panel is in the middle of its own closing: both go once it has finished.
    Shared::destroyLater();
}

void QuillMarigoldFindWindow::setUI()
{
    if (!m_panel)
        return;
    const QuillMarigoldFindPrefs &prefs = QuillMarigoldFindPrefs::sharedInstance();
    m_searchField->setText(prefs.getSearchString());
    m_replaceField->setText(prefs.getReplaceString());
    // One flag drives both radio buttons: true checks the first, false the second. Both are set
    // because unchecking one does not check the other.
    m_allEntriesRadio->setChecked(prefs.allEntries());
    m_actualEntryRadio->setChecked(!prefs.allEntries());
    m_replaceAllOnSelectionButton->setChecked(prefs.replaceAllOnSelection());
    m_ignoreCaseButton->setChecked(prefs.ignoreCase());
    m_wholeWordsButton->setChecked(prefs.wholeWords());
}

void QuillMarigoldFindWindow::getUI()
{
    if (!m_panel)
        return;
    QuillMarigoldFindPrefs &prefs = QuillMarigoldFindPrefs::sharedInstance();
    prefs.setSearchString(m_searchField->text());
    prefs.setReplaceString(m_replaceField->text());
    prefs.setAllEntries(m_allEntriesRadio->isChecked());
    prefs.setReplaceAllOnSelection(m_replaceAllOnSelectionButton->isChecked());
    prefs.setIgnoreCase(m_ignoreCaseButton->isChecked());
    prefs.setWholeWords(m_wholeWordsButton->isChecked());
}

// Gives null after a beep when there is no current document or it does not implement the delegate
// interface; the settings then stay untouched. Otherwise the controls are stored before the
// delegate is returned, so the settings are up to date when the action runs.
FindWindowDelegate *QuillMarigoldFindWindow::delegateForAction()
{
    auto *delegate =
        qobject_cast<FindWindowDelegate *>(platform::ui::DocumentController::shared().currentDocument());
    if (!delegate) {
        platform::ui::beep();
        return nullptr;
    }
    getUI();
    return delegate;
}

void QuillMarigoldFindWindow::replaceAllAction(QObject *sender)
{
    if (FindWindowDelegate *delegate = delegateForAction())
        delegate->replaceAllAction(sender);
}

void QuillMarigoldFindWindow::replaceAction(QObject *sender)
{
    if (FindWindowDelegate *delegate = delegateForAction())
        delegate->replaceAction(sender);
}

void QuillMarigoldFindWindow::replaceAndFindAction(QObject *sender)
{
    FindWindowDelegate *delegate = delegateForAction();
    if (!delegate)
        return;
    // The document may be gone once the replacement returns: the find goes only to one still there.
    const QPointer<QObject> document = platform::ui::DocumentController::shared().currentDocument();
    // The delegate is a plain pointer into the document, so the guard taken above is what tells
    // whether it may still be used after this call.
    delegate->replaceAction(sender);
    if (document)
        delegate->findNextAction(sender);
}

void QuillMarigoldFindWindow::previousAction(QObject *sender)
{
    if (FindWindowDelegate *delegate = delegateForAction())
        delegate->findPreviousAction(sender);
}

void QuillMarigoldFindWindow::nextAction(QObject *sender)
{
    if (FindWindowDelegate *delegate = delegateForAction())
        delegate->findNextAction(sender);
}

void QuillMarigoldFindWindow::nextAndOrderOutAction(QObject *sender)
{
    // The search may end with this object destroyed, so self is tested before m_panel is touched.
    // Hiding does not emit finished, which means the instance stays and showWindow can bring the
    // same panel back.
    QPointer<QuillMarigoldFindWindow> self = this;
    nextAction(sender);
    if (self && m_panel)
        m_panel->hide();
}
