/*
 * Reads an update server's property list into plain Qt values and orders version strings. Parsing
 * is lenient below the top level: wrong types become empty strings or are skipped. Comparison
 * splits a version at its dots and passes each pair of components to compareComponents, and the
 * first difference decides.
 */
#include "app/UpdateReply.h"

#include "platform/plist/PropertyList.h"

#include <QStringList>

#include <algorithm>

namespace cf = platform::cf;

namespace
{

cf::TypeRef valueOf(cf::DictionaryRef dictionary, const char *key)
{
    const cf::Owned<cf::StringRef> name(cf::stringCreateWithCString(key, cf::kStringEncodingUTF8));
    return cf::dictionaryGetValue(dictionary, name.get());
}

QString stringOf(cf::TypeRef value)
{
    return cf::isString(value) ? cf::stringToQString(static_cast<cf::StringRef>(value)) : QString();
}

ReleaseNotesEntry entryOf(cf::DictionaryRef dictionary)
{
    ReleaseNotesEntry entry;
    for (const auto &[key, value] : dictionary->entries) {
        // A pair that is not string to string is skipped, and the rest of the entry is still used.
        if (!cf::isString(key) || !cf::isString(value))
            continue;
        const QString name = stringOf(key);
        if (name == QLatin1String("version"))
            entry.version = stringOf(value);
        else
            entry.addresses.insert(name, stringOf(value));
    }
    return entry;
}

bool isAsciiDigit(QChar c)
{
    // Narrower than QChar::isDigit, which accepts digits of other scripts; the comparison below
    // relies on code order matching value.
    return c >= u'0' && c <= u'9';
}

// Compares two components run by run; digits by value, other text as text.
int compareComponents(const QString &a, const QString &b)
{
    // The indexes move separately, since equal runs can differ in length: "007" and "7" match. A
    // component that ends first is the smaller, so "1" comes before "1b", and digits rank above
    // text. For "b2" and "b10" the run "b" ties, then 2 is below 10, giving -1.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() || j < b.size()) {
        if (i >= a.size())
            return -1;
        if (j >= b.size())
            return 1;
        const bool digitA = isAsciiDigit(a.at(i));
        const bool digitB = isAsciiDigit(b.at(j));
        if (digitA != digitB)
            return digitA ? 1 : -1;
        qsizetype endA = i;
        qsizetype endB = j;
        while (endA < a.size() && isAsciiDigit(a.at(endA)) == digitA)
            ++endA;
        while (endB < b.size() && isAsciiDigit(b.at(endB)) == digitB)
            ++endB;
        QStringView runA = QStringView(a).sliced(i, endA - i);
        QStringView runB = QStringView(b).sliced(j, endB - j);
        if (digitA) {
            // Leading zeros do not count; then the longer number is the larger one.
            while (runA.size() > 1 && runA.front() == u'0')
                runA = runA.sliced(1);
            while (runB.size() > 1 && runB.front() == u'0')
                runB = runB.sliced(1);
            // Comparing lengths first orders numbers of any size without converting them, so
            // nothing can overflow: "10" beats "9" by having two digits.
            if (runA.size() != runB.size())
                return runA.size() < runB.size() ? -1 : 1;
        }
        const int order = runA.compare(runB);
        if (order != 0)
            return order < 0 ? -1 : 1;
        i = endA;
        j = endB;
    }
    return 0;
}

} // namespace

std::optional<UpdateReply> parseUpdateReply(const QByteArray &bytes)
{
    // Owns the parsed tree until the return; the reply takes its strings out as QString values
    // before that.
    const cf::Owned<cf::TypeRef> root(platform::plist::createWithData(bytes));
    if (!root || !cf::isDictionary(root.get()))
        return std::nullopt;
    const auto *dictionary = static_cast<cf::DictionaryRef>(root.get());
    UpdateReply reply;
    reply.latestVersion = stringOf(valueOf(dictionary, "LatestVersion"));
    reply.latestDownloadURL = stringOf(valueOf(dictionary, "LatestDownloadURL"));
    const cf::TypeRef notes = valueOf(dictionary, "ReleaseNotes");
    if (cf::isArray(notes)) {
        for (cf::TypeRef item : static_cast<cf::ArrayRef>(notes)->items) {
            if (cf::isDictionary(item))
                reply.releaseNotes.append(entryOf(static_cast<cf::DictionaryRef>(item)));
        }
    }
    return reply;
}

// Missing components count as "0", so "1.2" equals "1.2.0", and "1.10" is above "1.9". An empty
// component is not a missing one: "1." is below "1.0", because empty text ends before "0".
int compareVersions(const QString &a, const QString &b)
{
    const QStringList partsA = a.split(u'.');
    const QStringList partsB = b.split(u'.');
    const qsizetype count = std::max(partsA.size(), partsB.size());
    for (qsizetype k = 0; k < count; ++k) {
        const QString componentA = k < partsA.size() ? partsA.at(k) : QStringLiteral("0");
        const QString componentB = k < partsB.size() ? partsB.at(k) : QStringLiteral("0");
        const int order = compareComponents(componentA, componentB);
        if (order != 0)
            return order;
    }
    return 0;
}
