// The two services the program offers other programs: a new entry of the front document made from
// their selected text, and the text of an entry found by name. Each works on a pasteboard (the
// request's types and their bytes; the reply goes back into the same pasteboard) and reports a
// failure by one of five fixed texts.
#pragma once

#include "store/Secret.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

// A pasteboard's contents: each type with its bytes.
using ServicePasteboard = QMap<QString, QByteArray>;

namespace servicetypes
{
// Rich text with its attachments, in the serialized form the documents store.
inline const QString rtfd = QStringLiteral("application/x-quillmarigold-rtfd");
inline const QString rtf = QStringLiteral("text/rtf");
inline const QString string = QStringLiteral("text/plain;charset=utf-8");
} // namespace servicetypes

// The error names, as the services report them (they are not localized).
namespace serviceerrors
{
inline const QString noDocument = QStringLiteral("No document");
inline const QString documentLocked = QStringLiteral("Document locked");
inline const QString failed = QStringLiteral("Error");
inline const QString notFound = QStringLiteral("Not found");
inline const QString tooLarge = QStringLiteral("Too large");
} // namespace serviceerrors

class QuillMarigoldServices : public QObject
{
    Q_OBJECT
  public:
    // What the services do with the front document. A front document is one that exists; every
    // other call is made only on it, after it was found unlocked.
    struct Target {
        std::function<bool()> hasFrontDocument;
        std::function<bool()> isFrontDocumentLocked;
        // Inserts into the root, with its name open for editing, as the next number.
        std::function<void(const Secret::Ptr &entry)> insertNewEntry;
        // The first entry in tree order whose name contains the text, ignoring case; folders never.
        std::function<Secret::Ptr(const QString &text)> findEntryByName;
        // Brings the program to the front.
        std::function<void()> activate;
    };

    // No request may carry more than this in one type.
    static constexpr qsizetype maximumDataSize = 64 * 1024 * 1024;
    // A new entry's text (the string, the RTF, or the RTF member of RTFD) is at most what the text
    // view shows whole without holding the window.
    static constexpr qsizetype maximumTextSize = 512 * 1024;

    explicit QuillMarigoldServices(Target target, QObject *parent = nullptr);

    // A new entry from the pasteboard's RTFD, else its RTF, else its plain string (in the default
    // font). Rich text is kept only when the rich-text reader reads it.
    void serviceNewEntry(const ServicePasteboard &pboard, const QString &userData, QString *errorName);
    // The entry named by the pasteboard's string, given back as its data (RTFD or RTF) and its
    // plain text; the pasteboard is left as it was when anything fails.
    void serviceReplaceWithContents(ServicePasteboard &pboard, const QString &userData, QString *errorName);

  private:
    bool checkFrontDocument(QString *errorName) const;

    Target m_target;
};

// The services on the front document: the most recently active window's, through the document's
// own insertion road and look-up.
QuillMarigoldServices::Target frontDocumentServiceTarget();
