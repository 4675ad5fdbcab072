// The application's documents: makes them (new ones and from files), keeps them in the order their
// windows were last active (front first; Qt cannot ask the window stacking), and closes them all.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform::ui
{

class Document;

class DocumentController : public QObject
{
    Q_OBJECT
  public:
    using Factory = std::function<Document *()>;

    static DocumentController &shared();

    // How documents are made (the program's document class).
    void setDocumentFactory(Factory factory) { m_factory = std::move(factory); }
    void setDefaultType(const QString &type) { m_defaultType = type; }
    QString defaultType() const { return m_defaultType; }
    // The open and save panels' name filter ("Documents (*.ext)").
    void setFileFilter(const QString &filter) { m_fileFilter = filter; }
    QString fileFilter() const { return m_fileFilter; }
    // The open panel's: the program's type first, then every file.
    QString openPanelFilter() const;

    // Front to back: the document whose window was active last comes first.
    QList<Document *> documents() const;
    Document *currentDocument() const;
    Document *documentForFile(const QString &path) const;

    // Opens the file (or answers the document that has it open already), shows it when display is
    // set; null, with a reason, when the file cannot be read or its window cannot be made.
    Document *openDocument(const QString &path, bool display, QString *errorText = nullptr);
    Document *openUntitledDocument(bool display, QString *errorText = nullptr);
    // The alert that tells a file could not be opened, with the reason openDocument gave.
    static void alertCouldNotOpen(const QString &path, const QString &errorText);

    // The menu commands: a new untitled document; an open panel, then the chosen files.
    void newDocument();
    void openDocument();
    // Asks for files to open; the default runs a file dialog. Tests replace it.
    void setOpenPanel(std::function<QStringList()> panel) { m_openPanel = std::move(panel); }

    // --- recent documents, front first, kept in the settings; each one opened is added to the
    // desktop's recently-used list too.
    static constexpr int maximumRecentDocuments = 10;
    QStringList recentDocuments() const;
    void noteNewRecentDocument(const QString &path);
    void clearRecentDocuments();
    // The desktop's list (none until set; the program sets recentlyUsedFilePath()) and the type its
    // entries are given.
    void setRecentlyUsedListPath(const QString &path) { m_recentlyUsedListPath = path; }
    void setRecentlyUsedMimeType(const QString &type) { m_recentlyUsedMimeType = type; }

    void addDocument(Document *document);
    void removeDocument(Document *document);
    // Moves the document to the front of the order.
    void noteActivated(Document *document);

    // Closes every document, front to back, each after its own close check; done(false) as soon as
    // one refuses (the rest stay open), done(true) once all are closed.
    void closeAllDocuments(std::function<void(bool allClosed)> done);

  Q_SIGNALS:
    void documentAdded(platform::ui::Document *document);
    void documentRemoved(platform::ui::Document *document);
    void recentDocumentsChanged();

  private:
    Document *makeDocument();
    // Makes the window (when display is set), adds and shows the document; deletes it and answers
    // null when its window cannot be made.
    Document *addAndDisplay(Document *document, bool display, QString *errorText);
    void closeNext(std::function<void(bool)> done);

    Factory m_factory;
    QString m_defaultType;
    QString m_fileFilter;
    QList<QPointer<Document>> m_documents; // front first
    std::function<QStringList()> m_openPanel;
    int m_untitledCount = 0;
    QString m_recentlyUsedListPath;
    QString m_recentlyUsedMimeType;
};

} // namespace platform::ui
