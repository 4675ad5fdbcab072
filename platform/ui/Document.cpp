#include "platform/ui/Document.h"

#include "platform/ui/Alert.h"
#include "platform/ui/DocumentController.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/Window.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace platform::ui
{

Document::Document(QObject *parent) : QObject(parent)
{
}

Document::~Document()
{
    if (m_window)
        delete m_window.data();
}

void Document::setFileName(const QString &path)
{
    m_fileName = path;
    updateWindowTitle();
}

QString Document::displayName() const
{
    if (!m_fileName.isEmpty())
        return QFileInfo(m_fileName).fileName();
    const QString untitled = tr("Untitled");
    return m_untitledNumber > 1 ? QStringLiteral("%1 %2").arg(untitled).arg(m_untitledNumber) : untitled;
}

void Document::updateChangeCount(ChangeKind kind)
{
    const bool wasEdited = isDocumentEdited();
    switch (kind) {
    case ChangeKind::Done:
    case ChangeKind::Redone:
        ++m_changeCount;
        break;
    case ChangeKind::Undone:
        --m_changeCount;
        break;
    case ChangeKind::Cleared:
    case ChangeKind::ReadOtherContents:
        m_changeCount = 0;
        break;
    case ChangeKind::Autosaved:
        break;
    }
    if (m_window)
        m_window->setWindowModified(isDocumentEdited());
    if (wasEdited != isDocumentEdited())
        Q_EMIT editedChanged(isDocumentEdited());
}

bool Document::readFromFile(const QString &path, const QString &type, QString *errorText)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    if (!readFromData(data, type)) {
        if (errorText)
            *errorText = tr("The document “%1” could not be opened.").arg(QFileInfo(path).fileName());
        return false;
    }
    return true;
}

bool Document::readFromData(const QByteArray &, const QString &)
{
    return false;
}

std::optional<QByteArray> Document::dataOfType(const QString &)
{
    return std::nullopt;
}

files::SaveOptions Document::fileAttributesToWrite(const QString &, const QString &, SaveOperation)
{
    return {};
}

void Document::saveToFile(const QString &path, const QString &type, SaveOperation op, Completion completion)
{
    const std::optional<QByteArray> data = dataOfType(type);
    files::SaveResult result;
    if (!data) {
        result = {files::SaveStatus::WriteFailed,
                  tr("The document “%1” could not be saved.").arg(QFileInfo(path).fileName())};
    } else {
        files::SaveOptions options = fileAttributesToWrite(path, type, op);
        options.keepBackup = keepBackupFile();
        result = files::saveFile(path, *data, options);
    }
    if (!result.ok()) {
        presentError(tr("The document “%1” could not be saved.").arg(QFileInfo(path).fileName()),
                     result.errorText);
        if (completion)
            completion(false);
        return;
    }
    if (op != SaveOperation::SaveTo) {
        setFileType(type);
        setFileName(path);
        updateChangeCount(ChangeKind::Cleared);
    }
    if (completion)
        completion(true);
}

void Document::saveDocument(Completion completion)
{
    if (m_fileName.isEmpty()) {
        saveDocumentAs(std::move(completion));
        return;
    }
    const QString type = m_fileType.isEmpty() ? DocumentController::shared().defaultType() : m_fileType;
    saveToFile(m_fileName, type, SaveOperation::Save, std::move(completion));
}

void Document::saveDocumentAs(Completion completion)
{
    QPointer<Document> self = this;
    runSavePanel([self, completion = std::move(completion)](const QString &path) {
        if (!self || path.isEmpty()) {
            if (completion)
                completion(false);
            return;
        }
        const QString type =
            self->m_fileType.isEmpty() ? DocumentController::shared().defaultType() : self->m_fileType;
        self->saveToFile(path, type, SaveOperation::SaveAs, completion);
    });
}

void Document::runSavePanel(std::function<void(const QString &)> chosen)
{
    const QString filter = DocumentController::shared().fileFilter();
    if (!m_window) {
        chosen(QFileDialog::getSaveFileName(nullptr, QString(), displayName(), filter));
        return;
    }
    auto *panel = new QFileDialog(m_window, QString(), QString(), filter);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without the extension still makes a file of the program's kind.
    const QRegularExpressionMatch suffix = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
    if (suffix.hasMatch())
        panel->setDefaultSuffix(suffix.captured(1));
    panel->selectFile(displayName());
    const bool begun = m_window->beginSheet(panel, [panel, chosen](int code) {
        const QStringList files = panel->selectedFiles();
        panel->deleteLater();
        chosen(code == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
    });
    if (!begun) {
        delete panel;
        chosen(QString());
    }
}

void Document::revertDocumentToSaved()
{
    if (m_fileName.isEmpty())
        return;
    Alert alert;
    alert.messageText = tr("Do you want to revert to the most recently saved version of the document “%1”?")
                            .arg(displayName());
    alert.informativeText = tr("Your current changes will be lost.");
    alert.addButton(tr("Revert"));
    alert.setEscapeButton(alert.addButton(tr("Cancel")));
    QPointer<Document> self = this;
    const auto answer = [self](int code) {
        if (!self || code != Alert::FirstButtonReturn)
            return;
        QString error;
        if (!self->revertToContentsOfFile(self->m_fileName, self->m_fileType, &error))
            self->presentError(tr("The document “%1” could not be reverted.").arg(self->displayName()),
                               error);
    };
    if (!m_window || !alert.beginSheet(m_window, answer))
        answer(alert.runModal());
}

bool Document::revertToContentsOfFile(const QString &path, const QString &type, QString *errorText)
{
    if (!readFromFile(path, type, errorText))
        return false;
    updateChangeCount(ChangeKind::Cleared);
    return true;
}

bool Document::makeWindowControllers(QString *errorText)
{
    if (m_window)
        return true;
    const QString name = windowNibName();
    QString error;
    QWidget *root = name.isEmpty() ? nullptr : InterfaceLoader::load(name, nullptr, &error);
    auto *window = qobject_cast<Window *>(root);
    if (!window) {
        delete root;
        if (errorText)
            *errorText = root ? tr("the interface file “%1” holds no document window").arg(name) : error;
        return false;
    }
    m_window = window;
    window->setDocument(this);
    updateWindowTitle();
    connect(window, &Window::didBecomeKey, this,
            [this] { DocumentController::shared().noteActivated(this); });
    windowControllerDidLoadNib();
    return true;
}

Window *Document::window() const
{
    return m_window;
}

void Document::showWindows()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    DocumentController::shared().noteActivated(this);
}

void Document::canCloseDocument(Completion shouldClose)
{
    if (m_window && m_window->attachedSheet()) {
        shouldClose(false);
        return;
    }
    if (!isDocumentEdited()) {
        shouldClose(true);
        return;
    }
    Alert alert;
    alert.messageText = tr("Do you want to save the changes made to the document “%1”?").arg(displayName());
    alert.informativeText = tr("Your changes will be lost if you don’t save them.");
    const int save = alert.addButton(tr("Save"));
    const int cancel = alert.addButton(tr("Cancel"));
    alert.addButton(tr("Don’t Save"));
    alert.setDefaultButton(save);
    alert.setEscapeButton(cancel);
    QPointer<Document> self = this;
    const auto answer = [self, shouldClose](int code) {
        if (!self) {
            shouldClose(false);
            return;
        }
        if (code == Alert::FirstButtonReturn)
            self->saveDocument([shouldClose](bool saved) { shouldClose(saved); });
        else
            shouldClose(code == Alert::FirstButtonReturn + 2);
    };
    if (!m_window || !alert.beginSheet(m_window, answer))
        answer(alert.runModal());
}

void Document::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_window) {
        m_window->closeWithoutAsking();
        m_window->deleteLater();
    }
    DocumentController::shared().removeDocument(this);
    Q_EMIT closed();
    deleteLater();
}

void Document::presentError(const QString &message, const QString &informative)
{
    Alert alert;
    alert.style = Alert::Style::Critical;
    alert.messageText = message;
    alert.informativeText = informative;
    alert.setEscapeButton(alert.addButton(tr("OK")));
    if (!m_window || !alert.beginSheet(m_window, {}))
        alert.runModal();
}

void Document::updateWindowTitle()
{
    if (!m_window)
        return;
    m_window->setWindowTitle(displayName() + QStringLiteral("[*]"));
    m_window->setWindowFilePath(m_fileName);
    m_window->setWindowModified(isDocumentEdited());
}

} // namespace platform::ui
