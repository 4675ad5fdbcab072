/*
 * Serves two requests on the front document: one turns pasteboard data into a new entry, the other
 * finds an entry by name and replaces the pasteboard with its contents. Both start with
 * checkFrontDocument, and a refused request returns early with an error name, before anything is
 * inserted or replaced. The document is reached through the callbacks in Target. Those made by
 * frontDocumentServiceTarget look up the topmost document afresh on each call, so the check for a
 * document has to come before the others are used.
 */
#include "app/QuillMarigoldServices.h"

#include "base/Prefs.h"
#include "document/QuillMarigoldDocument.h"
#include "document/QuillMarigoldTextView.h"
#include "platform/text/RichText.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

#include <QTextCursor>
#include <QTextDocument>

// Ties the two limits together: raising the one here above what the text view shows stops the
// build.
static_assert(QuillMarigoldServices::maximumTextSize <= QuillMarigoldTextView::largestShownNoteBytes);

namespace
{

// The caller may pass null when it does not want the error name. Returning void lets the services
// write "return fail(...)" in one step.
void fail(QString *errorName, const QString &name)
{
    if (errorName)
        *errorName = name;
}

// Parses into a throwaway document, since only success matters here; the entry later gets the
// original bytes.
bool readsAs(const QByteArray &data, bool rtfd)
{
    QTextDocument document;
    return rtfd ? platform::text::readRtfd(data, document) : platform::text::readRtf(data, document);
}

// RTF of a plain string set in the default font over its whole length.
QByteArray rtfOfString(const QString &string)
{
    QTextDocument document;
    QTextCharFormat format;
    format.setFont(oxel::defaultTextFont());
    QTextCursor(&document).insertText(string, format);
    return platform::text::writeRtf(document);
}

// Callers in C pass their strings with the terminating NUL: it is no part of the text.
QString stringOf(QByteArray bytes)
{
    // Removes every NUL at the end, so "abc" followed by two NULs gives "abc"; a NUL inside the
    // text stays.
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

} // namespace

QuillMarigoldServices::QuillMarigoldServices(Target target, QObject *parent)
    : QObject(parent), m_target(std::move(target))
{
}

bool QuillMarigoldServices::checkFrontDocument(QString *errorName) const
{
    // The order matters: an empty callback must not be called, and the lock callback made below
    // dereferences the topmost document, so it may run only once there is one.
    if (!m_target.hasFrontDocument || !m_target.hasFrontDocument()) {
        fail(errorName, serviceerrors::noDocument);
        return false;
    }
    if (m_target.isFrontDocumentLocked()) {
        fail(errorName, serviceerrors::documentLocked);
        return false;
    }
    return true;
}

void QuillMarigoldServices::serviceNewEntry(const ServicePasteboard &pboard, const QString &,
                                            QString *errorName)
{
    if (!checkFrontDocument(errorName))
        return;
    // The entry stays local until insertNewEntry at the end, so each early return simply drops it.
    auto entry = std::make_shared<Secret>(false, platform::ui::localizedString(QStringLiteral("Untitled")));

    // Another program's bytes: only what the rich-text reader reads, and of a bounded size, is kept.
    // Reading and showing a larger text would hold the window (and its auto-save and auto-lock).
    const auto usable = [](const QByteArray &data) {
        return !data.isEmpty() && data.size() <= maximumDataSize;
    };
    const auto tooLarge = [](const QByteArray &data, bool rtfd) {
        return QuillMarigoldTextView::richTextSizeOf(data, rtfd) > maximumTextSize;
    };
    // The first kind present decides, in the order RTFD, RTF, plain string. Unreadable RTFD fails
    // the request even if a plain string is there too.
    if (pboard.contains(servicetypes::rtfd)) {
        const QByteArray data = pboard.value(servicetypes::rtfd);
        // usable comes first, so the text is measured only in data within the size limit.
        if (usable(data) && tooLarge(data, true))
            return fail(errorName, serviceerrors::tooLarge);
        if (!usable(data) || !readsAs(data, true))
            return fail(errorName, serviceerrors::failed);
        entry->setRTFDData(data);
    } else if (pboard.contains(servicetypes::rtf)) {
        const QByteArray data = pboard.value(servicetypes::rtf);
        if (tooLarge(data, false))
            return fail(errorName, serviceerrors::tooLarge);
        if (!usable(data) || !readsAs(data, false))
            return fail(errorName, serviceerrors::failed);
        entry->setRTFData(data);
    } else if (pboard.contains(servicetypes::string)) {
        const QByteArray bytes = pboard.value(servicetypes::string);
        // Counts the bytes as received, before stringOf drops trailing NULs, so a terminator
        // counts towards the limit.
        if (bytes.size() > maximumTextSize)
            return fail(errorName, serviceerrors::tooLarge);
        const QByteArray rtf = rtfOfString(stringOf(bytes));
        if (rtf.isEmpty())
            return fail(errorName, serviceerrors::failed);
        entry->setRTFData(rtf);
    } else {
        return fail(errorName, serviceerrors::failed);
    }
    // This callback is optional, unlike insertNewEntry below.
    if (m_target.activate)
        m_target.activate();
    m_target.insertNewEntry(entry);
}

void QuillMarigoldServices::serviceReplaceWithContents(ServicePasteboard &pboard, const QString &,
                                                       QString *errorName)
{
    if (!checkFrontDocument(errorName))
        return;
    if (!pboard.contains(servicetypes::string) || pboard.value(servicetypes::string).size() > maximumDataSize)
        return fail(errorName, serviceerrors::failed);
    const QString wanted = stringOf(pboard.value(servicetypes::string));
    const Secret::Ptr entry = m_target.findEntryByName(wanted);
    if (!entry)
        return fail(errorName, serviceerrors::notFound);

    const QByteArray data = entry->RTFData();
    QTextDocument text;
    if (!data.isEmpty())
        entry->isRTFD() ? platform::text::readRtfd(data, text) : platform::text::readRtf(data, text);
    // The reply is built apart and assigned whole at the end, so the request's own types do not
    // linger in it and a failed request leaves the pasteboard as it was.
    ServicePasteboard reply;
    // An entry without any text gives empty contents of its kind.
    reply.insert(entry->isRTFD() ? servicetypes::rtfd : servicetypes::rtf, data);
    // With empty data the document was never filled, so the string is empty too.
    reply.insert(servicetypes::string, text.toPlainText().toUtf8());
    pboard = reply;
}

// The lambdas fill Target by position, so their order has to follow its fields. All but the first
// and last use topmost() without a null check and count on checkFrontDocument having run.
QuillMarigoldServices::Target frontDocumentServiceTarget()
{
    return {
        [] { return QuillMarigoldDocument::topmost() != nullptr; },
        [] { return QuillMarigoldDocument::topmost()->isLocked(); },
        [](const Secret::Ptr &entry) {
            QuillMarigoldDocument::topmost()->editing().insertEntry(entry, nullptr, true, -1);
        },
        [](const QString &text) {
            return QuillMarigoldDocument::topmost()->editing().findSecretByName(text, false);
        },
        [] {
            if (platform::ui::Window *window = QuillMarigoldDocument::topmost()->window()) {
                window->show();
                window->raise();
                window->activateWindow();
            }
        },
    };
}
