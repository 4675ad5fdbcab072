/*
 * Holds a page setup as plain values beside the archived dictionary they were read from, and
 * merges the two when writing. Decoding fills the values, a snapshot of them and the position of
 * each modelled key. On writing, the current values are compared with the snapshot: with no
 * difference the dictionary that was read goes out itself, otherwise a copy with the differing
 * entries replaced or added. Groups found after the dictionary follow it again. The key table, the
 * Field enum and the position array share one order, which must be kept in step.
 */
#include "platform/print/PrintInfo.h"

#include "platform/archive/Unarchiver.h"

#include <QLocale>

namespace platform::print
{

using namespace platform::archive;

namespace
{

// Indexed by PrintInfo::Field, so entry 2 is the key of Orientation_. A new field needs its place
// here, in the enum, in Values and in the switches below.
const char *const fieldKeys[] = {
    "NSPaperName",  "NSPaperSize",   "NSOrientation",          "NSTopMargin",          "NSBottomMargin",
    "NSLeftMargin", "NSRightMargin", "NSHorizontallyCentered", "NSVerticallyCentered", "NSScalingFactor",
};

const ClassChainPtr &printInfoChain()
{
    // Serves page setups that were not decoded; a decoded one keeps the chain it came with.
    static const ClassChainPtr chain =
        std::make_shared<const ClassChain>(ClassChain{{"NSPrintInfo", 1}, {"NSObject", 0}});
    return chain;
}

QString stringOf(const ObjectPtr &object, bool &ok)
{
    const auto string = std::dynamic_pointer_cast<StringObject>(object);
    // The flag tells a null or differently typed object from a string that is merely empty.
    ok = string != nullptr;
    return ok ? string->value() : QString();
}

double realOf(const ObjectPtr &object, bool &ok)
{
    const auto number = std::dynamic_pointer_cast<NumberObject>(object);
    ok = number != nullptr;
    return ok ? number->toDouble() : 0;
}

qint64 integerOf(const ObjectPtr &object, bool &ok)
{
    const auto number = std::dynamic_pointer_cast<NumberObject>(object);
    ok = number != nullptr;
    // Reals are cut towards zero, so 1.9 reads as 1.
    return ok ? (number->isReal() ? qint64(number->toDouble()) : number->toInt64()) : 0;
}

double componentOf(const Value &value)
{
    return value.kind == Value::Kind::Real ? value.real : double(value.integer);
}

// A size is an NSValue holding a struct of two reals ("{_NSSize=ff}", "{CGSize=dd}").
QSizeF sizeOf(const ObjectPtr &object, bool &ok)
{
    const auto value = std::dynamic_pointer_cast<ValueObject>(object);
    // The null check comes first because the later tests dereference the value. Exactly two
    // members in a struct type are accepted, whatever the struct's name.
    ok = value && value->group().values.size() == 2 && value->group().type.startsWith('{') &&
         value->group().type.contains('=');
    if (!ok)
        return {};
    for (const Value &v : value->group().values)
        if (v.kind != Value::Kind::Real && v.kind != Value::Kind::Integer)
            ok = false;
    return ok ? QSizeF(componentOf(value->group().values[0]), componentOf(value->group().values[1]))
              : QSizeF();
}

// A number of the same type as `original` (when it is a number), else of `fallbackType`.
ObjectPtr numberLike(const ObjectPtr &original, char fallbackType, double value)
{
    const auto number = std::dynamic_pointer_cast<NumberObject>(original);
    // Keeping the type means a margin read as 'f' goes back as 'f' after a change, not as the
    // fallback 'd'.
    const char type = number ? number->type() : fallbackType;
    if (type == 'f' || type == 'd')
        return NumberObject::fromReal(type, value);
    // Integer types drop the fraction: 72.5 written in the form of an integer original becomes 72.
    return NumberObject::fromInteger(type, qint64(value));
}

// Attributes of an unexpected type keep the default and are written back as they came.
void readReal(const ObjectPtr &object, double &field)
{
    bool ok = false;
    const double value = realOf(object, ok);
    if (ok)
        field = value;
}

void readFlag(const ObjectPtr &object, bool &field)
{
    bool ok = false;
    const qint64 value = integerOf(object, ok);
    // Any non-zero integer counts as true. A stored 2 reads as true and stays 2 in the archive
    // until the flag is changed.
    if (ok)
        field = value != 0;
}

} // namespace

PrintInfo::PrintInfo()
{
    // Position 0 is a valid place in the dictionary, so "not found" has to be -1 and not the
    // array's zero default.
    m_readIndex.fill(-1);
    if (QLocale::system().measurementSystem() == QLocale::ImperialUSSystem) {
        m_paperName = QStringLiteral("na-letter");
        // 612 x 792 points is 8.5 x 11 inches at 72 points to the inch.
        m_paperSize = QSizeF(612, 792);
    } else {
        m_paperName = QStringLiteral("iso-a4");
        m_paperSize = QSizeF(595, 842);
    }
}

ObjectPtr PrintInfo::attribute(const QString &key) const
{
    // Looks in the dictionary as it would be archived now, so a value changed through a setter is
    // found in its new form.
    return attributes()->value(key);
}

const ClassChain &PrintInfo::classChain() const
{
    return m_chain ? *m_chain : *printInfoChain();
}

PrintInfo::Values PrintInfo::values() const
{
    // Filled by position, so the order must follow the members of Values: bottom margin before
    // left margin.
    return Values{m_paperName,  m_paperSize,   m_orientation,          m_topMargin,          m_bottomMargin,
                  m_leftMargin, m_rightMargin, m_horizontallyCentered, m_verticallyCentered, m_scalingFactor};
}

void PrintInfo::setValues(const Values &v)
{
    m_paperName = v.paperName;
    m_paperSize = v.paperSize;
    m_orientation = v.orientation;
    m_topMargin = v.topMargin;
    m_bottomMargin = v.bottomMargin;
    m_leftMargin = v.leftMargin;
    m_rightMargin = v.rightMargin;
    m_horizontallyCentered = v.horizontallyCentered;
    m_verticallyCentered = v.verticallyCentered;
    m_scalingFactor = v.scalingFactor;
}

bool PrintInfo::sameField(Field field, const Values &a, const Values &b)
{
    switch (field) {
    case PaperName:
        // A null and an empty QString compare equal, so the null state is compared separately to
        // count a switch between them as a change.
        return a.paperName == b.paperName && a.paperName.isNull() == b.paperName.isNull();
    case PaperSize:
        // QSizeF compares with a small tolerance, while the margins and the scale below must match
        // exactly.
        return a.paperSize == b.paperSize;
    case Orientation_:
        return a.orientation == b.orientation;
    case TopMargin:
        return a.topMargin == b.topMargin;
    case BottomMargin:
        return a.bottomMargin == b.bottomMargin;
    case LeftMargin:
        return a.leftMargin == b.leftMargin;
    case RightMargin:
        return a.rightMargin == b.rightMargin;
    case HorizontallyCentered:
        return a.horizontallyCentered == b.horizontallyCentered;
    case VerticallyCentered:
        return a.verticallyCentered == b.verticallyCentered;
    case ScalingFactor:
        return a.scalingFactor == b.scalingFactor;
    case FieldCount:
        break;
    }
    return true;
}

ObjectPtr PrintInfo::fieldObject(Field field, const ObjectPtr &original) const
{
    switch (field) {
    case PaperName: {
        const auto string = std::dynamic_pointer_cast<StringObject>(original);
        // Reusing the class chain writes the new name under the same string class as the one it
        // replaces.
        return string ? std::make_shared<StringObject>(m_paperName, string->classChainPtr())
                      : std::make_shared<StringObject>(m_paperName);
    }
    case PaperSize: {
        Group group;
        const auto value = std::dynamic_pointer_cast<ValueObject>(original);
        bool ok = false;
        if (value)
            sizeOf(value, ok);
        // A struct type that was read is kept, so "{_NSSize=ff}" stays that way. The flag is set
        // only when the original passed sizeOf, so the pointer is valid wherever it is true.
        group.type = ok ? value->group().type : QByteArray("{CGSize=dd}");
        for (const double component : {m_paperSize.width(), m_paperSize.height()}) {
            Value v;
            // Both components are written as reals, even where the original held integers.
            v.kind = Value::Kind::Real;
            v.real = component;
            group.values.push_back(v);
        }
        return ok ? std::make_shared<ValueObject>(std::move(group), value->classChainPtr())
                  : std::make_shared<ValueObject>(std::move(group));
    }
    case Orientation_:
        return numberLike(original, 'q', double(qint64(m_orientation)));
    case TopMargin:
        return numberLike(original, 'd', m_topMargin);
    case BottomMargin:
        return numberLike(original, 'd', m_bottomMargin);
    case LeftMargin:
        return numberLike(original, 'd', m_leftMargin);
    case RightMargin:
        return numberLike(original, 'd', m_rightMargin);
    case HorizontallyCentered:
        return numberLike(original, 'c', m_horizontallyCentered ? 1 : 0);
    case VerticallyCentered:
        return numberLike(original, 'c', m_verticallyCentered ? 1 : 0);
    case ScalingFactor:
        return numberLike(original, 'd', m_scalingFactor);
    case FieldCount:
        break;
    }
    return nullptr;
}

// The dictionary to archive: the one that was read while nothing changed; otherwise its pairs
// with the changed values written again, and the modelled keys it lacked added at the end.
std::shared_ptr<DictionaryObject> PrintInfo::attributes() const
{
    const Values now = values();
    const bool wasRead = m_readAttributes != nullptr;
    bool changed = false;
    // Without a dictionary that was read, there is nothing to compare with and every field counts
    // as changed.
    for (int f = 0; f < FieldCount; ++f)
        if (!wasRead || !sameField(Field(f), now, m_readValues))
            changed = true;
    // This is the stored object itself, not a copy, so callers must not modify it.
    if (wasRead && !changed)
        return m_readAttributes;

    std::shared_ptr<DictionaryObject> out;
    if (wasRead) {
        const DictionaryObject &read = *m_readAttributes;
        // Changes go into a copy of the pairs, so the dictionary that was read stays valid as the
        // base for later comparisons.
        out = std::make_shared<DictionaryObject>(read.pairs(), read.classChainPtr());
        for (size_t i = 0; i < read.pairs().size(); ++i) {
            // The copy is made from pairs and class chain alone, so entries with an empty key or
            // value slot need their back references set again.
            if (!read.pairs()[i].first || !read.pairs()[i].second)
                out->setBackReferences(i, {read.keyAt(i), read.valueAt(i)});
        }
    } else {
        out = std::make_shared<DictionaryObject>(std::vector<DictionaryObject::Pair>(), true);
    }
    for (int f = 0; f < FieldCount; ++f) {
        const Field field = Field(f);
        // This also passes over fields the archive lacked or held in an unexpected type: they
        // equal their snapshot, so nothing is added or overwritten until they change.
        if (wasRead && sameField(field, now, m_readValues))
            continue;
        const qint64 index = m_readIndex[size_t(f)];
        if (index >= 0) {
            // Positions from reading still fit the copy, because its pairs keep their order and
            // new ones are only appended.
            auto &pair = out->pairs()[size_t(index)];
            const ObjectPtr original = m_readAttributes->valueAt(size_t(index));
            const ObjectPtr key = m_readAttributes->keyAt(size_t(index));
            pair = {key, fieldObject(field, original)};
            // The pair now holds its key and value itself, so back references set for it above are
            // cleared.
            out->setBackReferences(size_t(index), {});
        } else {
            // A new page setup gets all its entries here, in the order of the key table.
            out->pairs().emplace_back(std::make_shared<StringObject>(QString::fromLatin1(fieldKeys[f])),
                                      fieldObject(field, nullptr));
        }
    }
    return out;
}

void PrintInfo::encodeWithCoder(Archiver &coder) const
{
    // The dictionary comes first and the extra groups after it, the order in which decode reads
    // them.
    coder.encodeObject(attributes());
    for (const Group &group : m_trailingGroups)
        coder.encodeGroup(group);
}

ObjectPtr PrintInfo::decode(Unarchiver &coder, const ClassChainPtr &chain)
{
    const ObjectPtr object = coder.decodeObject();
    auto dictionary = std::dynamic_pointer_cast<DictionaryObject>(object);
    // Tested before the type, so an error the coder has already met is not replaced by the message
    // below.
    if (coder.failed())
        return nullptr;
    if (!dictionary) {
        coder.fail(QStringLiteral("a page setup holds a dictionary of attributes"));
        return nullptr;
    }
    auto info = std::make_shared<PrintInfo>();
    // Starts from the defaults, so a missing or unusable attribute leaves its default in both the
    // values and the snapshot, and does not look like a change.
    Values read = info->values();
    for (size_t i = 0; i < dictionary->pairs().size(); ++i) {
        bool ok = false;
        const QString key = stringOf(dictionary->keyAt(i), ok);
        // Entries with other kinds of keys are not modelled, but they stay in the dictionary and
        // are archived again.
        if (!ok)
            continue;
        const ObjectPtr value = dictionary->valueAt(i);
        for (int f = 0; f < FieldCount; ++f) {
            // The first of several equal keys wins; later ones are left as they are.
            if (key != QLatin1String(fieldKeys[f]) || info->m_readIndex[size_t(f)] >= 0)
                continue;
            switch (Field(f)) {
            case PaperName: {
                const QString name = stringOf(value, ok);
                if (ok)
                    read.paperName = name;
                break;
            }
            case PaperSize: {
                const QSizeF size = sizeOf(value, ok);
                if (ok)
                    read.paperSize = size;
                break;
            }
            case Orientation_: {
                const qint64 orientation = integerOf(value, ok);
                // Anything but 1 reads as portrait. A stored 2 is still written back as 2 unless
                // the orientation changes.
                if (ok)
                    read.orientation = orientation == 1 ? Orientation::Landscape : Orientation::Portrait;
                break;
            }
            case TopMargin:
                readReal(value, read.topMargin);
                break;
            case BottomMargin:
                readReal(value, read.bottomMargin);
                break;
            case LeftMargin:
                readReal(value, read.leftMargin);
                break;
            case RightMargin:
                readReal(value, read.rightMargin);
                break;
            case HorizontallyCentered:
                readFlag(value, read.horizontallyCentered);
                break;
            case VerticallyCentered:
                readFlag(value, read.verticallyCentered);
                break;
            case ScalingFactor:
                readReal(value, read.scalingFactor);
                break;
            case FieldCount:
                break;
            }
            // Recorded even when the value had an unexpected type, so a later change replaces that
            // entry and does not add a second one with the same key.
            info->m_readIndex[size_t(f)] = qint64(i);
        }
    }
    // Later platform versions may archive more after the dictionary; keep it as it came.
    while (!coder.atEndOfObject()) {
        Group group;
        if (!coder.decodeGroup(group))
            return nullptr;
        info->m_trailingGroups.push_back(std::move(group));
    }
    // Values and snapshot come from the same data, so a freshly decoded page setup has no changes
    // and archives the dictionary it was read from.
    info->setValues(read);
    info->m_readValues = read;
    info->m_readAttributes = std::move(dictionary);
    info->m_chain = chain;
    info->m_byteOrder = coder.byteOrder();
    return info;
}

void PrintInfo::registerClass(ClassRegistry &registry)
{
    registry.registerClass("NSPrintInfo", &PrintInfo::decode);
}

const ClassRegistry &PrintInfo::registry()
{
    // Built once, on first use. The Foundation classes are needed too, since decode expects
    // dictionary, string, number and value objects.
    static const ClassRegistry registry = [] {
        ClassRegistry r;
        registerFoundationClasses(r);
        registerClass(r);
        return r;
    }();
    return registry;
}

QByteArray PrintInfo::archivedData() const
{
    // The archiver takes a shared object, so it is given a copy, which shares the dictionary that
    // was read with this one.
    return Archiver::archivedDataWithRootObject(std::make_shared<PrintInfo>(*this), m_byteOrder);
}

std::optional<PrintInfo> PrintInfo::fromArchivedData(const QByteArray &data)
{
    Unarchiver coder(data, registry());
    const ObjectPtr object = coder.decodeObject();
    if (coder.failed())
        return std::nullopt;
    // A null root or an object of another class gives nothing, even though the data itself decoded
    // without error.
    const auto info = std::dynamic_pointer_cast<PrintInfo>(object);
    if (!info)
        return std::nullopt;
    return *info;
}

} // namespace platform::print
