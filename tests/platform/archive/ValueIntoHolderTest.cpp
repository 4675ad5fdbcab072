// Strings and data read straight into their holders: the values must be those that decoding the
// objects gives, a later reference must still find them (as a value or, through decodeObject, as
// the object with its archived class), and a value of the wrong kind must fail the decoding, from
// a whole buffer and from a source alike.
#include "Probe.h"
#include "platform/archive/Archiver.h"
#include "platform/archive/Foundation.h"
#include "platform/archive/Unarchiver.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace platform::archive;
using archivetest::Probe;

namespace
{

// The archive a piece at a time, as an inflating reader gives it.
class PieceSource final : public ByteSource
{
  public:
    explicit PieceSource(QByteArray data) : m_data(std::move(data)) {}
    qint64 size() const override { return m_data.size(); }
    // Relies on the caller to stay within size(), as neither the copy nor the position is checked.
    // It reports no failure of its own, so an error in these tests comes from the archive's
    // content.
    bool read(char *to, qint64 count) override
    {
        std::memcpy(to, m_data.constData() + m_position, size_t(count));
        m_position += count;
        return true;
    }

  private:
    QByteArray m_data;
    // Only moves forward, so one source serves one decoding.
    qint64 m_position = 0;
};

// Puts the class name before the value, which shows whether an object made from a reference kept
// its archived class, as in NSMutableString:Bank.
QString describe(const ObjectPtr &object)
{
    if (!object)
        return QStringLiteral("nil");
    if (const auto *string = dynamic_cast<const StringObject *>(object.get()))
        return QString::fromLatin1(object->className()) + ':' + string->value();
    if (const auto *data = dynamic_cast<const DataObject *>(object.get()))
        return QString::fromLatin1(object->className()) + ':' + QString::fromLatin1(data->value());
    return QString::fromLatin1(object->className());
}

// Tells null from empty, which compare equal as QString values and would otherwise look the same
// in the result.
QString describe(const QString &value)
{
    return value.isNull() ? QStringLiteral("null") : value;
}

QString describe(const QByteArray &value)
{
    return value.isNull() ? QStringLiteral("null") : QString::fromLatin1(value);
}

// The flag makes it a mutable string, archived as NSMutableString. That class name differs from
// the plain NSString, so losing it on the way would show.
const auto bank = std::make_shared<StringObject>(QStringLiteral("Bank"), true);
const auto note = std::make_shared<DataObject>(QByteArray("{\\rtf1 1234}"));
const QString longName(100000, QChar(0x00E9)); // twice as many bytes: past the reader's window

// A row states either `expected` or `errorStart`; the test takes a non-empty `errorStart` to mean
// that decoding must fail. Both functions must handle the values in the same order, since the
// archive is read strictly forward.
struct Row {
    const char *name;
    std::function<void(Archiver &)> encode;
    // What the probe's decoder reads, described one value after the other.
    std::function<QString(Unarchiver &)> decode;
    QString expected;   // when the decoding succeeds
    QString errorStart; // when it fails: the beginning of the reason
};

void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

const Row rows[] = {
    {"string_then_a_reference_made_an_object",
     [](Archiver &c) {
         // The same pointer twice: the first call writes the string out, the second only a
         // reference to it.
         c.encodeObject(bank);
         c.encodeObject(bank);
     },
     [](Unarchiver &u) {
         QString name;
         // Takes the value without asking for an object. The decodeObject() call that follows
         // meets only the reference and must still deliver a string object with its class.
         u.decodeStringInto(name);
         return describe(name) + ' ' + describe(u.decodeObject());
     },
     "Bank NSMutableString:Bank",
     {}},
    {"string_referred_to_by_a_second_holder",
     [](Archiver &c) {
         c.encodeObject(bank);
         c.encodeObject(bank);
     },
     [](Unarchiver &u) {
         QString first, second;
         u.decodeStringInto(first);
         u.decodeStringInto(second);
         return describe(first) + ' ' + describe(second);
     },
     "Bank Bank",
     {}},
    {"object_first_then_its_value",
     [](Archiver &c) {
         c.encodeObject(note);
         c.encodeObject(note);
     },
     [](Unarchiver &u) {
         // The reverse order: the object exists first, and the holder is then filled through the
         // reference to it.
         const QString object = describe(u.decodeObject());
         QByteArray value;
         u.decodeDataInto(value);
         return object + ' ' + describe(value);
     },
     "NSData:{\\rtf1 1234} {\\rtf1 1234}",
     {}},
    {"data_then_a_reference_made_an_object",
     [](Archiver &c) {
         c.encodeObject(note);
         // Here the reference sits inside another container, so it is resolved while the array is
         // being decoded and not by a direct call.
         c.encodeObject(std::make_shared<ArrayObject>(std::vector<ObjectPtr>{note}));
     },
     [](Unarchiver &u) {
         QByteArray value;
         u.decodeDataInto(value);
         const ObjectPtr array = u.decodeObject();
         const auto *elements = dynamic_cast<const ArrayObject *>(array.get());
         return describe(value) + ' ' + (elements ? describe(elements->element(0)) : QStringLiteral("?"));
     },
     "{\\rtf1 1234} NSData:{\\rtf1 1234}",
     {}},
    {"nil_and_empty_values",
     [](Archiver &c) {
         c.encodeObject(nullptr);
         c.encodeObject(std::make_shared<StringObject>(QString()));
         c.encodeObject(std::make_shared<DataObject>(QByteArray()));
     },
     [](Unarchiver &u) {
         // Starts with a value to prove that nil overwrites the holder. The result "null|||00"
         // reads: nil became null, the empty string and the empty data print as nothing, and
         // neither of them is null.
         QString nil = QStringLiteral("set"), empty;
         QByteArray data;
         u.decodeStringInto(nil);
         u.decodeStringInto(empty);
         u.decodeDataInto(data);
         return describe(nil) + '|' + describe(empty) + '|' + describe(data) + '|' +
                QString::number(empty.isNull()) + QString::number(data.isNull());
     },
     "null|||00",
     {}},
    {"leading_byte_order_mark_kept",
     [](Archiver &c) { c.encodeObject(std::make_shared<StringObject>(QStringLiteral(u"\uFEFFPIN"))); },
     [](Unarchiver &u) {
         QString name;
         u.decodeStringInto(name);
         // The size of 4 counts the mark and the three letters; a decoder that dropped the mark
         // would give 3. The mark is cut off before printing because it is invisible.
         return QString::number(name.size()) + ' ' + describe(name.mid(1));
     },
     "4 PIN",
     {}},
    {"string_longer_than_the_window",
     [](Archiver &c) {
         c.encodeObject(std::make_shared<StringObject>(longName));
         // A short string follows the long one to show that reading goes on at the right byte
         // after the window has moved.
         c.encodeObject(bank);
     },
     [](Unarchiver &u) {
         QString first, second;
         u.decodeStringInto(first);
         u.decodeStringInto(second);
         // Compares here and prints 1 or 0, which keeps 100000 characters out of the failure
         // message.
         return QString::number(first == longName) + ' ' + describe(second);
     },
     "1 Bank",
     {}},
    {"reference_of_the_other_kind",
     [](Archiver &c) {
         c.encodeObject(note);
         c.encodeObject(note);
     },
     [](Unarchiver &u) {
         QByteArray data;
         QString name;
         u.decodeDataInto(data);
         // The data was read without trouble; the error comes from asking for the same object as a
         // string, so the kind is checked for references too.
         u.decodeStringInto(name);
         return describe(name);
     },
     {},
     "unexpected object of class NSData"},
    {"object_of_another_class",
     [](Archiver &c) { c.encodeObject(std::make_shared<ArrayObject>()); },
     [](Unarchiver &u) {
         QString name;
         u.decodeStringInto(name);
         return describe(name);
     },
     {},
     "unexpected object of class NSArray"},
    {"reference_past_a_filter",
     [](Archiver &c) {
         c.encodeObject(bank);
         c.encodeObject(bank);
     },
     [](Unarchiver &u) {
         // The string was first read with no filter. The filter must still apply when the
         // reference to it is decoded, and the error names the archived class, NSMutableString.
         static const ClassFilter dataOnly{{"NSData"}, nullptr};
         QString name;
         u.decodeStringInto(name);
         return describe(u.decodeObject(&dataOnly));
     },
     {},
     "unexpected object of class NSMutableString"},
};

class ValueIntoHolder : public testing::TestWithParam<Row>
{
};

TEST_P(ValueIntoHolder, ReadsWhatTheObjectHoldsAndFailsOnAnotherKind)
{
    const Row &row = GetParam();
    // Encoded once and decoded in both rounds, so buffer and source are given identical bytes.
    const QByteArray archive = Archiver::archivedDataWithRootObject(std::make_shared<Probe>(row.encode));
    for (const bool fromSource : {false, true}) {
        SCOPED_TRACE(fromSource ? "from a source" : "from a buffer");
        // A new registry for each round, because the function registered below holds references to
        // that round's variables.
        ClassRegistry registry;
        registerFoundationClasses(registry);
        QString decoded;
        // Called when the root's class, Probe, is met. It runs the row's decoder on the probe's
        // content and passes a failure on as null. The probe it returns has no encoding function
        // and must not be archived.
        registry.registerClass("Probe", [&](Unarchiver &coder, const ClassChainPtr &) -> ObjectPtr {
            decoded = row.decode(coder);
            return coder.failed() ? nullptr : std::make_shared<Probe>(nullptr);
        });
        // Declared before the coder, so it is destroyed after the coder that reads from it.
        PieceSource source(archive);
        std::unique_ptr<Unarchiver> coder = fromSource ? std::make_unique<Unarchiver>(source, registry)
                                                       : std::make_unique<Unarchiver>(archive, registry);
        // The returned object is not needed: what counts has been stored in `decoded` or in the
        // coder's error.
        coder->decodeObject();
        if (row.errorStart.isEmpty()) {
            ASSERT_FALSE(coder->failed()) << coder->errorString().toStdString();
            EXPECT_EQ(decoded, row.expected);
        } else {
            ASSERT_TRUE(coder->failed());
            // Only the beginning is compared, which leaves the decoder free to add details after
            // the reason.
            EXPECT_TRUE(coder->errorString().startsWith(row.errorStart))
                << coder->errorString().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ValueIntoHolder, testing::ValuesIn(rows), qmtest::PrintedName());

} // namespace
