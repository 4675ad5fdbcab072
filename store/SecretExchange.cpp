// The exchange property list of secrets: a subtree, optionally limited to a selection, as a
// dictionary of node dictionaries, and back.
#include "store/Secret.h"

#include "platform/plist/PropertyList.h"
#include "qm/Version.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>

using namespace platform::cf;

namespace
{

// Nodes nested deeper than a tree can be are dropped on import, so that a value built some other
// way does not exhaust the stack.
constexpr int maxImportDepth = Secret::maxDepth;

// Every tree can be exchanged: each level below the exported node is a dictionary and its
// children array, and the deepest folder's array holds no more.
static_assert(2 * Secret::maxDepth + 3 <= platform::plist::kMaxDepth);

struct Keys {
    Owned<StringRef> exportVersion{
        stringCreateWithCString("QuillMarigoldExportVersion", kStringEncodingUTF8)};
    Owned<StringRef> secrets{stringCreateWithCString("Secrets", kStringEncodingUTF8)};
    Owned<StringRef> name{stringCreateWithCString("Name", kStringEncodingUTF8)};
    Owned<StringRef> number{stringCreateWithCString("Number", kStringEncodingUTF8)};
    Owned<StringRef> expanded{stringCreateWithCString("Expanded", kStringEncodingUTF8)};
    Owned<StringRef> nextChildNumber{stringCreateWithCString("NextChildNumber", kStringEncodingUTF8)};
    Owned<StringRef> children{stringCreateWithCString("Children", kStringEncodingUTF8)};
    Owned<StringRef> selectionLocation{stringCreateWithCString("SelectionLocation", kStringEncodingUTF8)};
    Owned<StringRef> selectionLength{stringCreateWithCString("SelectionLength", kStringEncodingUTF8)};
    Owned<StringRef> dataFormat{stringCreateWithCString("DataFormat", kStringEncodingUTF8)};
    Owned<StringRef> data{stringCreateWithCString("Data", kStringEncodingUTF8)};
};

const Keys &keys()
{
    static const Keys k;
    return k;
}

void setOwned(MutableDictionaryRef dictionary, const Owned<StringRef> &key, TypeRef value)
{
    dictionarySetValue(dictionary, key.get(), value);
    release(value);
}

TypeRef valueFor(DictionaryRef dictionary, const Owned<StringRef> &key)
{
    return dictionaryGetValue(dictionary, key.get());
}

// A number read as a signed 64-bit integer, as the platform's number class answers it: unsigned
// values above the signed range wrap, reals are cut toward zero. Null when the value is no number.
std::optional<qint64> signed64Of(TypeRef value)
{
    if (!isNumber(value))
        return std::nullopt;
    const auto *number = static_cast<NumberRef>(value);
    switch (number->kind) {
    case NumberObject::Kind::Integer:
        return number->integer;
    case NumberObject::Kind::UnsignedInteger:
        return qint64(number->unsignedValue);
    case NumberObject::Kind::Real:
        if (!std::isfinite(number->real))
            return 0;
        if (number->real <= double(std::numeric_limits<qint64>::min()))
            return std::numeric_limits<qint64>::min();
        if (number->real >= double(std::numeric_limits<qint64>::max()))
            return std::numeric_limits<qint64>::max();
        return qint64(number->real);
    }
    return std::nullopt;
}

// The low 32 bits of a number, as a signed 32-bit value.
std::optional<qint32> signed32Of(TypeRef value)
{
    const std::optional<qint64> wide = signed64Of(value);
    if (!wide)
        return std::nullopt;
    return qint32(quint32(quint64(*wide)));
}

bool truthOf(TypeRef value)
{
    if (isBoolean(value))
        return booleanGetValue(static_cast<BooleanRef>(value));
    const std::optional<qint64> number = signed64Of(value);
    return number && *number != 0;
}

QString nameOf(DictionaryRef dictionary)
{
    TypeRef name = valueFor(dictionary, keys().name);
    return isString(name) ? stringToQString(static_cast<StringRef>(name)) : QString();
}

} // namespace

struct Secret::ExportFilter {
    std::unordered_set<const Secret *> secrets;
};

qint64 Secret::exportToArray(MutableArrayRef array, const std::vector<Ptr> *onlySecretsOfArray) const
{
    if (!onlySecretsOfArray)
        return exportFilteredToArray(array, nullptr);
    ExportFilter filter;
    filter.secrets.reserve(onlySecretsOfArray->size());
    for (const Ptr &secret : *onlySecretsOfArray)
        filter.secrets.insert(secret.get());
    return exportFilteredToArray(array, &filter);
}

qint64 Secret::exportFilteredToArray(MutableArrayRef array, const ExportFilter *filter) const
{
    const Keys &k = keys();
    Owned<MutableDictionaryRef> node(dictionaryCreateMutable());
    if (!m_name.isNull())
        setOwned(node.get(), k.name, stringCreateWithQString(m_name));
    setOwned(node.get(), k.number, numberCreateInt64(m_number));

    qint64 exported = 0;
    if (m_children) {
        setOwned(node.get(), k.expanded, retain(booleanFor(m_expandedFlag)));
        setOwned(node.get(), k.nextChildNumber, numberCreateInt64(m_counter));
        Owned<MutableArrayRef> children(arrayCreateMutable());
        for (const Ptr &child : *m_children)
            exported += child->exportFilteredToArray(children.get(), filter);
        dictionarySetValue(node.get(), k.children.get(), children.get());
    } else {
        setOwned(node.get(), k.selectionLocation, numberCreateInt64(qint32(quint32(m_selection.location))));
        setOwned(node.get(), k.selectionLength, numberCreateInt64(qint32(quint32(m_selection.length))));
        if (!m_rtfData.isNull()) {
            setOwned(node.get(), k.dataFormat,
                     stringCreateWithCString(m_rtfdFlag ? "rtfd" : "rtf", kStringEncodingUTF8));
            setOwned(node.get(), k.data, dataCreateWithQByteArray(m_rtfData));
        }
    }

    if (filter && exported == 0 && !filter->secrets.count(this))
        return 0;
    arrayAppendValue(array, node.get());
    return exported + 1;
}

Owned<DictionaryRef> Secret::exportWithSecretsOfArray(const std::vector<Ptr> *onlySecretsOfArray) const
{
    Owned<MutableArrayRef> exported(arrayCreateMutable());
    exportToArray(exported.get(), onlySecretsOfArray);
    if (arrayGetCount(exported.get()) != 1)
        return Owned<DictionaryRef>();
    const Keys &k = keys();
    Owned<MutableDictionaryRef> top(dictionaryCreateMutable());
    setOwned(top.get(), k.exportVersion, stringCreateWithQString(QStringLiteral(QM_SHORT_VERSION)));
    dictionarySetValue(top.get(), k.secrets.get(), arrayGetValueAtIndex(exported.get(), 0));
    return Owned<DictionaryRef>(top.take());
}

Secret::Ptr Secret::initWithImportSecretDictionary(TypeRef dictionary)
{
    return importNode(dictionary, 0);
}

Secret::Ptr Secret::importNode(TypeRef value, int depth)
{
    if (!isDictionary(value) || depth > maxImportDepth)
        return nullptr;
    const auto *dictionary = static_cast<DictionaryRef>(value);
    const Keys &k = keys();

    if (TypeRef children = valueFor(dictionary, k.children)) {
        auto folder = std::make_shared<Secret>(true, nameOf(dictionary));
        folder->setExpandedFlag(truthOf(valueFor(dictionary, k.expanded)));
        // A "Children" value that is no array leaves the folder empty.
        if (!isArray(children))
            return folder;
        std::vector<std::pair<qint64, DictionaryRef>> ordered;
        for (TypeRef child : static_cast<ArrayRef>(children)->items) {
            if (!isDictionary(child))
                continue;
            const auto *childDictionary = static_cast<DictionaryRef>(child);
            ordered.emplace_back(signed64Of(valueFor(childDictionary, k.number)).value_or(0),
                                 childDictionary);
        }
        // Siblings with equal numbers keep the order in which the list holds them.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        // Appending in that order gives the children the fresh numbers 0, 1, 2 ... and the folder
        // a counter of their count, as one append after the other would; building the array at
        // once keeps a large folder from being resorted at every child.
        std::vector<Ptr> &kept = *folder->m_children;
        kept.reserve(ordered.size());
        for (const auto &[number, childDictionary] : ordered) {
            Ptr child = importNode(childDictionary, depth + 1);
            if (!child)
                continue;
            child->m_parent = folder.get();
            child->m_number = quint32(kept.size());
            kept.push_back(std::move(child));
        }
        folder->m_counter = quint32(kept.size());
        return folder;
    }

    auto entry = std::make_shared<Secret>(false, nameOf(dictionary));
    TypeRef location = valueFor(dictionary, k.selectionLocation);
    TypeRef length = valueFor(dictionary, k.selectionLength);
    const std::optional<qint32> selectionLocation = signed32Of(location);
    const std::optional<qint32> selectionLength = signed32Of(length);
    if (selectionLocation && selectionLength)
        entry->setSelection({quint64(qint64(*selectionLocation)), quint64(qint64(*selectionLength))});

    TypeRef format = valueFor(dictionary, k.dataFormat);
    TypeRef data = valueFor(dictionary, k.data);
    // Note bytes must be data; an entry whose note cannot be taken as it stands is dropped whole.
    if (data && !isData(data))
        return nullptr;
    // An entry without note data is exported with neither key; it comes back without data.
    if (!format && !data)
        return entry;
    if (!isString(format))
        return nullptr;
    const QString formatName = stringToQString(static_cast<StringRef>(format));
    if (formatName != QLatin1String("rtfd") && formatName != QLatin1String("rtf"))
        return nullptr;
    // "Data" may be absent: the entry then has no note data.
    QByteArray bytes;
    if (data) {
        bytes = dataToQByteArray(static_cast<DataRef>(data));
        // Empty note data is still note data, unlike none.
        if (bytes.isNull())
            bytes = QByteArray("", 0);
    }
    if (formatName == QLatin1String("rtfd"))
        entry->setRTFDData(bytes);
    else
        entry->setRTFData(bytes);
    return entry;
}

Secret::Ptr Secret::initWithImporting(TypeRef topDictionary)
{
    if (!isDictionary(topDictionary))
        return nullptr;
    const auto *top = static_cast<DictionaryRef>(topDictionary);
    const Keys &k = keys();
    if (!valueFor(top, k.exportVersion))
        return nullptr;
    TypeRef secrets = valueFor(top, k.secrets);
    if (!secrets)
        return nullptr;
    return initWithImportSecretDictionary(secrets);
}
