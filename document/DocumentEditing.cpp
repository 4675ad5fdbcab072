// The tree-editing commands and their undo: every secret that enters the tree from the user, a
// service, an import or a drop goes through insertEntry.
#include "document/DocumentEditing.h"

#include "base/Prefs.h"
#include "document/DateTimeText.h"
#include "document/QuillMarigoldOutlineModel.h"
#include "document/QuillMarigoldOutlineView.h"
#include "document/QuillMarigoldTextView.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Resources.h"

#include <QLocale>
#include <QPointer>
#include <QUndoCommand>

#include <algorithm>

using platform::ui::ChangeKind;
using platform::ui::localizedString;

namespace
{

// A delete on the tree's undo stack. The removal itself has run when the command is pushed; the
// secrets stay alive here, each with its former folder as undo parent.
class DeleteSecretsCommand : public QUndoCommand
{
  public:
    DeleteSecretsCommand(DocumentEditing *editing, std::vector<Secret::Ptr> secrets)
        : QUndoCommand(localizedString(QStringLiteral("UndoDelete"))), m_editing(editing),
          m_secrets(std::move(secrets))
    {
    }

    void undo() override
    {
        if (m_editing)
            m_editing->undoDelete(m_secrets);
    }

    void redo() override
    {
        if (m_pushed && m_editing)
            m_editing->removeSecrets(m_secrets);
        m_pushed = true;
    }

  private:
    QPointer<DocumentEditing> m_editing;
    std::vector<Secret::Ptr> m_secrets;
    bool m_pushed = false;
};

} // namespace

DocumentEditing::DocumentEditing(Host &host, platform::ui::Document &document)
    : m_host(host), m_document(document)
{
}

DocumentEditing::~DocumentEditing() = default;

bool DocumentEditing::textUndoApplies() const
{
    // A view that shows no entry has no text to undo; the tree's undo is reached from there too.
    return m_host.textViewHasFocus() && !m_host.textView()->isReadOnly();
}

// --- tree-editing commands

void DocumentEditing::newSecret(bool isFolder)
{
    auto secret = std::make_shared<Secret>(isFolder, localizedString(QStringLiteral("Untitled")));
    insertEntry(secret, m_host.commonAncestorOfSelectedSecrets(), true, -1);
}

void DocumentEditing::newEntry(QObject *)
{
    newSecret(false);
}

void DocumentEditing::newFolder(QObject *)
{
    newSecret(true);
}

void DocumentEditing::duplicate(QObject *)
{
    // A copy of the entry being typed in must carry what the user sees.
    m_host.storeTextView();
    if (const Secret::Ptr selected = m_host.selectedSecret()) {
        const Secret::Ptr copy = selected->copy();
        insertEntry(copy, selected->parent(), true, -1);
        copy->setJustCreated(false);
        return;
    }
    std::vector<Secret::Ptr> copies;
    for (const Secret::Ptr &secret : m_host.selectedSecrets()) {
        const Secret::Ptr copy = secret->copy();
        insertEntry(copy, secret->parent(), false, -1);
        copies.push_back(copy);
    }
    m_host.selectSecrets(copies);
}

void DocumentEditing::delete_(QObject *)
{
    if (m_host.numberOfSelectedSecrets() <= 0)
        return;
    if (oxel::prefsGetBool(oxel::keys::AskBeforeDeleting)) {
        platform::ui::Alert alert;
        alert.messageText = localizedString(QStringLiteral("WarnDeleteTitle"));
        alert.informativeText = localizedString(QStringLiteral("WarnDeleteText"));
        alert.addButton(localizedString(QStringLiteral("WarnDeleteOK")));
        alert.setEscapeButton(alert.addButton(localizedString(QStringLiteral("Cancel"))));
        QPointer<DocumentEditing> self = this;
        const int answer = alert.runModal();
        // The alert's loop may have let the document lock or close meanwhile.
        if (!self || answer != platform::ui::Alert::FirstButtonReturn || m_host.isLocked())
            return;
    }
    doDelete(m_host.selectedSecrets());
}

void DocumentEditing::doDelete(const std::vector<Secret::Ptr> &secrets)
{
    if (secrets.empty())
        return;
    removeSecrets(secrets);
    m_document.undoStack()->push(new DeleteSecretsCommand(this, secrets));
}

void DocumentEditing::removeSecrets(const std::vector<Secret::Ptr> &secrets)
{
    // Stores the shown text first, so that every removed entry keeps its latest text.
    m_host.endEditAndDeselect();
    Secret::Ptr candidate;
    for (const Secret::Ptr &secret : secrets) {
        const Secret::Ptr parent = secret->parent();
        if (!parent)
            continue;
        candidate = secret->next();
        if (!candidate)
            candidate = secret->prev();
        if (!candidate && parent != m_host.rootSecret())
            candidate = parent;
        secret->setUndoParent(parent);
        parent->removeChild(secret);
    }
    m_host.updateSecret(nullptr, true);
    // A candidate inside a folder removed with it has no row any more: nothing is selected then.
    if (candidate && candidate->root() != m_host.rootSecret())
        candidate = nullptr;
    m_host.selectSecret(candidate.get());
    m_host.updateChangeCount(ChangeKind::Done);
}

void DocumentEditing::undoDelete(const std::vector<Secret::Ptr> &secrets)
{
    m_host.endEditAndDeselect();
    const auto isAmongThem = [&secrets](const Secret::Ptr &folder) {
        return std::find(secrets.begin(), secrets.end(), folder) != secrets.end();
    };
    std::vector<Secret::Ptr> restored;
    for (const Secret::Ptr &secret : secrets) {
        if (secret->parent())
            continue;
        Secret::Ptr folder = secret->getUndoParent();
        // A folder that left the tree some other way cannot take the secret back: the root does,
        // so that nothing deleted is lost.
        if (!folder || (folder->root() != m_host.rootSecret() && !isAmongThem(folder)))
            folder = m_host.rootSecret();
        if (!addSecret(secret, folder, -1))
            continue;
        restored.push_back(secret);
        m_host.updateChangeCount(ChangeKind::Done);
    }
    m_host.updateSecret(nullptr, true);
    for (const Secret::Ptr &secret : restored)
        m_host.initExpansions(secret.get());
    m_host.selectSecrets(restored);
}

void DocumentEditing::undo(QObject *)
{
    if (textUndoApplies())
        m_host.textView()->undo();
    else
        m_document.undoStack()->undo();
}

void DocumentEditing::redo(QObject *)
{
    if (textUndoApplies())
        m_host.textView()->redo();
    else
        m_document.undoStack()->redo();
}

// --- insertion

bool DocumentEditing::addSecret(const Secret::Ptr &entry, const Secret::Ptr &asChildOf, qint32 withNumber)
{
    // The tree refuses a secret that lies in a folder already, or a folder put into itself.
    const Secret::Ptr folder = asChildOf ? asChildOf : m_host.rootSecret();
    return entry && folder->addChild(entry, withNumber);
}

bool DocumentEditing::insertEntry(const Secret::Ptr &entry, const Secret::Ptr &asChildOf, bool editMode,
                                  qint32 withNumber)
{
    m_host.endEditAndDeselect();
    if (!addSecret(entry, asChildOf, withNumber))
        return false;
    m_host.updateSecret(nullptr, true);
    m_host.selectSecret(entry.get());
    m_host.updateChangeCount(ChangeKind::Done);
    if (editMode) {
        if (QuillMarigoldOutlineView *outline = m_host.outlineView()) {
            const QModelIndex index = outline->outlineModel()->indexOf(entry.get());
            if (index.isValid())
                outline->edit(index);
        }
        entry->setJustCreated(true);
    }
    return true;
}

// --- date and time entries

void DocumentEditing::pasteCurrent(int kind)
{
    if (m_host.textViewHasFocus()) {
        switch (DateTimeKind(kind)) {
        case DateTimeKind::Date:
            m_host.textView()->pasteCurrentDate();
            break;
        case DateTimeKind::Time:
            m_host.textView()->pasteCurrentTime();
            break;
        case DateTimeKind::DateAndTime:
            m_host.textView()->pasteCurrentDateAndTime();
            break;
        }
        return;
    }
    // The desktop keeps no calendar formats of its own: the locale's short forms stand for them.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    const QString name = formattedDateTime(DateTimeKind(kind), now, QLocale());
    insertEntry(std::make_shared<Secret>(false, name), m_host.commonAncestorOfSelectedSecrets(), false, -1);
    if (m_host.textView())
        m_host.textView()->setFocus(Qt::OtherFocusReason);
}

void DocumentEditing::setClock(std::function<QDateTime()> clock)
{
    m_clock = clock;
    if (m_host.textView())
        m_host.textView()->setClock(std::move(clock));
}

void DocumentEditing::pasteCurrentDate(QObject *)
{
    pasteCurrent(int(DateTimeKind::Date));
}

void DocumentEditing::pasteCurrentTime(QObject *)
{
    pasteCurrent(int(DateTimeKind::Time));
}

void DocumentEditing::pasteCurrentDateAndTime(QObject *)
{
    pasteCurrent(int(DateTimeKind::DateAndTime));
}

// --- look-up

Secret::Ptr DocumentEditing::findSecretByName(const QString &name, bool folder)
{
    if (name.isEmpty() || !m_host.rootSecret())
        return nullptr;
    for (Secret::Ptr node = m_host.rootSecret()->firstInTree(); node; node = node->nextInTree()) {
        if (node->isFolder() && !folder)
            continue;
        if (!node->name().contains(name, Qt::CaseInsensitive))
            continue;
        if (node == m_host.lastSelectedSecret())
            m_host.storeTextView();
        return node;
    }
    return nullptr;
}
