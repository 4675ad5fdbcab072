// The exchange property list of secrets: the keys written for folders and entries, filtered
// exports, import order and numbering, entries with and without notes, lists of the wrong shape,
// and files in both property-list forms.
#include "platform/plist/PropertyList.h"
#include "qm/Version.h"
#include "store/RootSecret.h"
#include "store/SecretEnumerator.h"
#include "support/DeepTree.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace platform::cf;
namespace plist = platform::plist;

namespace
{

TypeRef valueFor(TypeRef dictionary, const char *key)
{
    // EXPECT records a failure but does not leave the function, so the return below keeps the cast
    // away from a value that is no dictionary. The result is borrowed from the dictionary, and
    // null stands for an absent key.
    EXPECT_TRUE(isDictionary(dictionary));
    if (!isDictionary(dictionary))
        return nullptr;
    Owned<StringRef> k(stringCreateWithCString(key, kStringEncodingUTF8));
    return dictionaryGetValue(static_cast<DictionaryRef>(dictionary), k.get());
}

std::set<std::string> keysOf(TypeRef dictionary)
{
    std::set<std::string> keys;
    // A value of another type gives an empty set without recording a failure; the caller's
    // comparison with the expected keys is what reports it.
    if (!isDictionary(dictionary))
        return keys;
    for (const auto &[key, value] : static_cast<DictionaryRef>(dictionary)->entries)
        keys.insert(stringToQString(static_cast<StringRef>(key)).toStdString());
    return keys;
}

qint64 integerAt(TypeRef dictionary, const char *key)
{
    // This value is returned when the key is absent or holds no number, after the failure has been
    // recorded under the key's name. isNumber comes first in the && below, so the cast is applied
    // to numbers only.
    std::int64_t n = -999;
    TypeRef value = valueFor(dictionary, key);
    EXPECT_TRUE(isNumber(value) && numberGetInt64(static_cast<NumberRef>(value), &n)) << key;
    return n;
}

std::string stringAt(TypeRef dictionary, const char *key)
{
    TypeRef value = valueFor(dictionary, key);
    return isString(value) ? stringToQString(static_cast<StringRef>(value)).toStdString() : "<none>";
}

ArrayRef childrenOf(TypeRef dictionary)
{
    TypeRef value = valueFor(dictionary, "Children");
    // Anything but an array records a failure and gives null. The array is borrowed, so the
    // exported dictionary must outlive its use.
    EXPECT_TRUE(isArray(value));
    return isArray(value) ? static_cast<ArrayRef>(value) : nullptr;
}

// The imported tree as text: name, number, folder marks, note form and bytes, selection.
std::string describe(const Secret &node)
{
    // One text covers shape, order and numbers in a single comparison. A collapsed folder F with
    // the entry two gives F#0[two#0 rtf:two]. A null name becomes -, while an empty one leaves
    // nothing before the #.
    std::string text = node.name().isNull() ? "-" : node.name().toStdString();
    text += "#" + std::to_string(node.getNumber());
    if (node.isFolder()) {
        text += node.getExpandedFlag() ? "+[" : "[";
        bool first = true;
        for (const auto &child : node.childrenEnumerator()) {
            text += (first ? "" : " ") + describe(*child);
            first = false;
        }
        // A folder returns here, so its own note data never appears in the text; a test that cares
        // has to look at RTFData itself.
        return text + "]";
    }
    // Null data adds nothing and empty data adds a bare rtf: or rtfd:, which keeps the two states
    // apart.
    if (!node.RTFData().isNull())
        text += std::string(node.isRTFD() ? " rtfd:" : " rtf:") + node.RTFData().toStdString();
    // The default selection is not printed, so a stored selection of 0,0 and an absent one look
    // the same in the text.
    const SecretSelection selection = node.getSelection();
    if (selection != SecretSelection{})
        text += " sel(" + std::to_string(selection.location) + "," + std::to_string(selection.length) + ")";
    return text;
}

// The next number a folder gives a child.
quint32 counterOf(const Secret::Ptr &folder)
{
    // The probe uses up a number, and removing it does not give the number back, so a second call
    // on the same folder returns one more.
    auto probe = std::make_shared<Secret>();
    EXPECT_TRUE(folder->addChild(probe));
    const quint32 number = probe->getNumber();
    folder->removeChild(probe);
    return number;
}

Owned<TypeRef> parseXml(const std::string &body)
{
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                            "<plist version=\"1.0\">\n" +
                            body + "\n</plist>\n";
    QString error;
    Owned<TypeRef> value(plist::createWithData(QByteArray::fromStdString(xml), nullptr, &error));
    // A parse failure is recorded with the reader's own text, and the caller then goes on with an
    // empty Owned.
    EXPECT_TRUE(value) << error.toStdString();
    return value;
}

// A top dictionary around one node, as the export writes it.
Secret::Ptr importXmlNode(const std::string &node)
{
    // The list is released when this function returns, so the imported tree must not point into
    // it.
    Owned<TypeRef> top = parseXml("<dict><key>QuillMarigoldExportVersion</key><string>1.0</string>"
                                  "<key>Secrets</key>" +
                                  node + "</dict>");
    return Secret::initWithImporting(top.get());
}

//   Top/ (expanded, note data of its own)
//     Mid/   leaf (rtfd), other (rtf)
//     single (no note data, selection)
struct Sample {
    // Numbers follow the order of adding: Mid 0 and single 1 in Top, leaf 0 and other 1 in Mid.
    // The tests below rely on these numbers and positions.
    Secret::Ptr top = std::make_shared<Secret>(true, "Top");
    Secret::Ptr mid = std::make_shared<Secret>(true, "Mid");
    Secret::Ptr leaf = std::make_shared<Secret>(false, "leaf");
    Secret::Ptr other = std::make_shared<Secret>(false, "other");
    Secret::Ptr single = std::make_shared<Secret>(false, "single");

    Sample()
    {
        top->setExpandedFlag(true);
        top->setRTFData("folder note");
        leaf->setRTFDData("leaf bytes");
        leaf->setSelection({3, 4});
        other->setRTFData("other bytes");
        single->setSelection({1, 0});
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions cannot be used in a
        // constructor.
        EXPECT_TRUE(top->addChild(mid));
        EXPECT_TRUE(top->addChild(single));
        EXPECT_TRUE(mid->addChild(leaf));
        EXPECT_TRUE(mid->addChild(other));
    }
};

TEST(SecretExport, WritesTheKeysOfFoldersAndEntries)
{
    Sample sample;
    // A null filter exports the whole tree below the node.
    Owned<DictionaryRef> top = sample.top->exportWithSecretsOfArray(nullptr);
    ASSERT_TRUE(top);
    EXPECT_EQ(keysOf(top.get()), (std::set<std::string>{"QuillMarigoldExportVersion", "Secrets"}));
    EXPECT_EQ(stringAt(top.get(), "QuillMarigoldExportVersion"), std::string(QM_SHORT_VERSION));
    // The version is written in two parts with a single dot; a third part would fail here.
    EXPECT_EQ(QStringLiteral(QM_SHORT_VERSION).count(QLatin1Char('.')), 1);

    TypeRef folder = valueFor(top.get(), "Secrets");
    // Top has note data of its own, yet neither DataFormat nor Data appears, so a folder's note is
    // not exported. NextChildNumber is 2 because 0 and 1 are taken.
    EXPECT_EQ(keysOf(folder),
              (std::set<std::string>{"Name", "Number", "Expanded", "NextChildNumber", "Children"}));
    EXPECT_EQ(stringAt(folder, "Name"), "Top");
    // Compared by pointer, so the value has to be the shared boolean object; a number 1 would not
    // do.
    EXPECT_EQ(valueFor(folder, "Expanded"), booleanTrue());
    EXPECT_EQ(integerAt(folder, "NextChildNumber"), 2);
    ASSERT_EQ(arrayGetCount(childrenOf(folder)), 2);

    TypeRef mid = arrayGetValueAtIndex(childrenOf(folder), 0);
    EXPECT_EQ(valueFor(mid, "Expanded"), booleanFalse());
    TypeRef leaf = arrayGetValueAtIndex(childrenOf(mid), 0);
    EXPECT_EQ(keysOf(leaf), (std::set<std::string>{"Name", "Number", "SelectionLocation", "SelectionLength",
                                                   "DataFormat", "Data"}));
    EXPECT_EQ(stringAt(leaf, "DataFormat"), "rtfd");
    EXPECT_EQ(dataToQByteArray(static_cast<DataRef>(valueFor(leaf, "Data"))), "leaf bytes");
    EXPECT_EQ(integerAt(leaf, "SelectionLocation"), 3);
    EXPECT_EQ(integerAt(leaf, "SelectionLength"), 4);
    TypeRef other = arrayGetValueAtIndex(childrenOf(mid), 1);
    EXPECT_EQ(stringAt(other, "DataFormat"), "rtf");
    EXPECT_EQ(integerAt(other, "Number"), 1);

    // An entry without note data carries neither note key.
    TypeRef single = arrayGetValueAtIndex(childrenOf(folder), 1);
    EXPECT_EQ(keysOf(single),
              (std::set<std::string>{"Name", "Number", "SelectionLocation", "SelectionLength"}));
}

TEST(SecretExport, NamelessNodesAndWideFields)
{
    auto folder = std::make_shared<Secret>(true);
    auto entry = std::make_shared<Secret>(false);
    // 0x100000005 is 2^32 + 5, so the cut to 32 bits leaves 5; 0xFFFFFFFF has the sign bit of a
    // 32-bit value set and is written as -1. The import widens that -1 to 18446744073709551615, so
    // neither value returns as it went out.
    entry->setSelection({0x100000005ULL, 0xFFFFFFFFULL});
    ASSERT_TRUE(folder->addChild(entry));
    Owned<DictionaryRef> top = folder->exportWithSecretsOfArray(nullptr);
    TypeRef node = valueFor(top.get(), "Secrets");
    EXPECT_EQ(keysOf(node).count("Name"), 0u);
    TypeRef child = arrayGetValueAtIndex(childrenOf(node), 0);
    EXPECT_EQ(keysOf(child).count("Name"), 0u);
    // The low 32 bits of each selection field, as signed values.
    EXPECT_EQ(integerAt(child, "SelectionLocation"), 5);
    EXPECT_EQ(integerAt(child, "SelectionLength"), -1);

    // Empty note data is note data.
    entry->setRTFData(QByteArray("", 0));
    Owned<DictionaryRef> again = folder->exportWithSecretsOfArray(nullptr);
    TypeRef withNote = arrayGetValueAtIndex(childrenOf(valueFor(again.get(), "Secrets")), 0);
    EXPECT_EQ(stringAt(withNote, "DataFormat"), "rtf");
    EXPECT_EQ(dataGetLength(static_cast<DataRef>(valueFor(withNote, "Data"))), 0);
}

TEST(SecretExport, AFilterKeepsTheSelectedSecretsAndThePathsToThem)
{
    auto root = std::make_shared<RootSecret>();
    root->setSortMode(0);
    Sample sample;
    ASSERT_TRUE(root->addChild(sample.top));

    // One grandchild: the folder, the child folder on the path and the grandchild, nothing else.
    SecretEnumerator grandchild;
    grandchild.addSecretsFrom(sample.other, false, true, false, true);
    Owned<DictionaryRef> top = sample.top->exportWithSecretsOfArray(grandchild.secretArray());
    ASSERT_TRUE(top);
    TypeRef folder = valueFor(top.get(), "Secrets");
    EXPECT_EQ(stringAt(folder, "Name"), "Top");
    // single is gone because it is not in the filter. Mid stays, though it is not listed either,
    // because a listed entry lies below it.
    ASSERT_EQ(arrayGetCount(childrenOf(folder)), 1);
    TypeRef mid = arrayGetValueAtIndex(childrenOf(folder), 0);
    EXPECT_EQ(stringAt(mid, "Name"), "Mid");
    ASSERT_EQ(arrayGetCount(childrenOf(mid)), 1);
    TypeRef other = arrayGetValueAtIndex(childrenOf(mid), 0);
    EXPECT_EQ(stringAt(other, "Name"), "other");
    // The path keeps the stored numbers and counters.
    EXPECT_EQ(integerAt(other, "Number"), 1);
    EXPECT_EQ(integerAt(mid, "NextChildNumber"), 2);

    // The same from the root: one level more, still a single path.
    Owned<DictionaryRef> fromRoot = root->exportWithSecretsOfArray(grandchild.secretArray());
    ASSERT_EQ(arrayGetCount(childrenOf(valueFor(fromRoot.get(), "Secrets"))), 1);

    // One entry exported with a filter of only itself.
    const std::vector<Secret::Ptr> onlyLeaf{sample.leaf};
    Owned<DictionaryRef> entryTop = sample.leaf->exportWithSecretsOfArray(&onlyLeaf);
    ASSERT_TRUE(entryTop);
    EXPECT_EQ(stringAt(valueFor(entryTop.get(), "Secrets"), "Name"), "leaf");

    // A folder in the filter with none of its children is exported with no children.
    const std::vector<Secret::Ptr> onlyMid{sample.mid};
    Owned<DictionaryRef> midTop = sample.top->exportWithSecretsOfArray(&onlyMid);
    TypeRef midNode = arrayGetValueAtIndex(childrenOf(valueFor(midTop.get(), "Secrets")), 0);
    // Being listed keeps a folder itself but does not bring in its contents. The list of children
    // is written empty and not left out, so the node would still import as a folder.
    EXPECT_EQ(arrayGetCount(childrenOf(midNode)), 0);

    // Nothing in the filter below the node: nothing to export.
    const std::vector<Secret::Ptr> elsewhere{sample.single};
    EXPECT_FALSE(sample.mid->exportWithSecretsOfArray(&elsewhere));
    // An empty filter is not a missing one: a pointer to an empty list lets nothing through and
    // the export is null, whereas a null pointer lets everything through.
    const std::vector<Secret::Ptr> none;
    EXPECT_FALSE(sample.top->exportWithSecretsOfArray(&none));

    // The count of exported nodes, and the result array untouched by a node left out.
    Owned<MutableArrayRef> array(arrayCreateMutable());
    // The three are Top, Mid and other. The return value counts nodes at all levels, while the
    // array gains one element, Top with the rest nested in it; that is why the array still has one
    // element after the refused call. The unfiltered call below counts all five nodes of the
    // sample.
    EXPECT_EQ(sample.top->exportToArray(array.get(), grandchild.secretArray()), 3);
    EXPECT_EQ(sample.mid->exportToArray(array.get(), &elsewhere), 0);
    EXPECT_EQ(arrayGetCount(array.get()), 1);
    EXPECT_EQ(sample.top->exportToArray(array.get(), nullptr), 5);
}

TEST(SecretImport, ChildrenAreOrderedAndNumberedAfresh)
{
    // The stored numbers 7, 2 and 5 serve to order the children and are then replaced by 0, 1 and
    // 2. The folder's own number 4 and the stored counter 99 are not taken over either: the folder
    // gets 0 and its next child 3.
    Secret::Ptr folder = importXmlNode(R"(<dict>
        <key>Name</key><string>F</string>
        <key>Number</key><integer>4</integer>
        <key>NextChildNumber</key><integer>99</integer>
        <key>Children</key><array>
          <dict><key>Name</key><string>seven</string><key>Number</key><integer>7</integer>
                <key>DataFormat</key><string>rtf</string><key>Data</key><data>c2V2ZW4=</data></dict>
          <dict><key>Name</key><string>two</string><key>Number</key><integer>2</integer>
                <key>DataFormat</key><string>rtf</string><key>Data</key><data>dHdv</data></dict>
          <dict><key>Name</key><string>five</string><key>Number</key><integer>5</integer>
                <key>DataFormat</key><string>rtf</string><key>Data</key><data>Zml2ZQ==</data></dict>
        </array></dict>)");
    ASSERT_TRUE(folder);
    EXPECT_EQ(describe(*folder), "F#0[two#0 rtf:two five#1 rtf:five seven#2 rtf:seven]");
    EXPECT_EQ(counterOf(folder), 3u);
    // The import links children to their folder but leaves the top node without a parent, so it
    // can be added to a tree afterwards.
    EXPECT_EQ(folder->parent(), nullptr);
    for (const auto &child : folder->childrenEnumerator())
        EXPECT_EQ(child->parent(), folder);
}

TEST(SecretImport, OrderByNumberAsSignedWithMissingNumbersAsZero)
{
    // The sort keys are 4294967295, 0, -3, 0 and 0. big comes out last, so the comparison is wider
    // than 32 bits: cut to a signed 32-bit value, its key would be -1 and land between neg and
    // none.
    Secret::Ptr folder = importXmlNode(R"(<dict><key>Children</key><array>
          <dict><key>Name</key><string>big</string><key>Number</key><integer>4294967295</integer></dict>
          <dict><key>Name</key><string>none</string></dict>
          <dict><key>Name</key><string>neg</string><key>Number</key><integer>-3</integer></dict>
          <dict><key>Name</key><string>tie</string><key>Number</key><integer>0</integer></dict>
          <dict><key>Name</key><string>text</string><key>Number</key><string>1</string></dict>
        </array></dict>)");
    ASSERT_TRUE(folder);
    // Equal numbers keep the list's order; a number that is no number counts as absent.
    EXPECT_EQ(describe(*folder), "-#0[neg#0 none#1 tie#2 text#3 big#4]");
}

TEST(SecretImport, EntriesWithAndWithoutNotes)
{
    // A note needs a format name, matched with its case, together with data bytes. With no Data
    // key the entry comes in without a note, even if a format is given; a Data key that cannot be
    // used drops the whole entry and not just its note. In the selection rows 4294967297 is 2^32 +
    // 1, which leaves 1 after the cut to 32 bits.
    struct Row {
        const char *node;
        const char *expected; // null: dropped
    } rows[] = {
        {"<key>DataFormat</key><string>rtfd</string><key>Data</key><data>YWI=</data>", "e#0 rtfd:ab"},
        {"<key>DataFormat</key><string>rtf</string><key>Data</key><data>e1xydGYxfQ==</data>",
         "e#0 rtf:{\\rtf1}"},
        {"<key>DataFormat</key><string>rtf</string><key>Data</key><data></data>", "e#0 rtf:"},
        // What the export writes for an entry without note data comes back as such an entry.
        {"", "e#0"},
        {"<key>DataFormat</key><string>rtf</string>", "e#0"},
        {"<key>DataFormat</key><string>html</string><key>Data</key><data>AAE=</data>", nullptr},
        {"<key>DataFormat</key><string>RTF</string><key>Data</key><data>AAE=</data>", nullptr},
        {"<key>DataFormat</key><integer>1</integer><key>Data</key><data>AAE=</data>", nullptr},
        {"<key>Data</key><data>AAE=</data>", nullptr},
        {"<key>DataFormat</key><string>rtf</string><key>Data</key><string>text</string>", nullptr},
        {"<key>SelectionLocation</key><integer>7</integer><key>SelectionLength</key><integer>2</integer>",
         "e#0 sel(7,2)"},
        // Each read as a signed 32-bit value and widened with its sign.
        {"<key>SelectionLocation</key><integer>4294967297</integer>"
         "<key>SelectionLength</key><integer>-1</integer>",
         "e#0 sel(1,18446744073709551615)"},
        // Both or nothing.
        {"<key>SelectionLocation</key><integer>7</integer>", "e#0"},
        {"<key>SelectionLocation</key><integer>7</integer><key>SelectionLength</key><string>2</string>",
         "e#0"},
    };
    for (const Row &row : rows) {
        // Each node is placed inside a folder, so a dropped entry shows as an empty folder.
        Secret::Ptr folder = importXmlNode(std::string("<dict><key>Children</key><array><dict>"
                                                       "<key>Name</key><string>e</string>") +
                                           row.node + "</dict></array></dict>");
        ASSERT_TRUE(folder) << row.node;
        const std::string expected = row.expected ? std::string("-#0[") + row.expected + "]" : "-#0[]";
        EXPECT_EQ(describe(*folder), expected) << row.node;
    }
}

TEST(SecretImport, EmptyNoteDataStaysNoteData)
{
    // An entry can be the top node as well; the import does not need a folder there.
    Secret::Ptr entry =
        importXmlNode("<dict><key>DataFormat</key><string>rtf</string><key>Data</key><data></data></dict>");
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->RTFData().isNull());
    EXPECT_TRUE(entry->RTFData().isEmpty());

    Secret::Ptr none = importXmlNode("<dict><key>Name</key><string>n</string></dict>");
    ASSERT_TRUE(none);
    // With no Children key the node becomes an entry, even though it has no note either.
    EXPECT_FALSE(none->isFolder());
    EXPECT_TRUE(none->RTFData().isNull());
}

TEST(SecretExchange, AnEntryWithoutNoteDataSurvives)
{
    Sample sample;
    Owned<DictionaryRef> top = sample.top->exportWithSecretsOfArray(nullptr);
    Secret::Ptr back = Secret::initWithImporting(top.get());
    ASSERT_TRUE(back);
    // The text matches although Top has lost its note data, because describe does not print a
    // folder's note; the next test looks at that part.
    EXPECT_EQ(describe(*back),
              "Top#0+[Mid#0[leaf#0 rtfd:leaf bytes sel(3,4) other#1 rtf:other bytes] single#1 sel(1,0)]");
}

TEST(SecretExchange, AFoldersNoteIsLeftOutAndItsExpansionKept)
{
    Sample sample;
    Owned<DictionaryRef> top = sample.top->exportWithSecretsOfArray(nullptr);
    EXPECT_EQ(keysOf(valueFor(top.get(), "Secrets")).count("Data"), 0u);
    Secret::Ptr back = Secret::initWithImporting(top.get());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->RTFData().isNull());
    EXPECT_TRUE(back->getExpandedFlag());
    // Mid was never expanded while Top was, so the flag is carried for each folder separately.
    EXPECT_FALSE(back->childAtIndex(0, false)->getExpandedFlag());
}

TEST(SecretImport, TheTopDictionaryNeedsBothKeys)
{
    const std::string node = "<dict><key>Name</key><string>n</string></dict>";
    // The version key has to be present, and Secrets must hold one dictionary: a list of nodes or
    // a string is refused, and so is a bare node without the dictionary around it.
    struct Row {
        std::string body;
        bool imports;
    } rows[] = {
        {"<dict><key>QuillMarigoldExportVersion</key><string>1.0</string><key>Secrets</key>" + node +
             "</dict>",
         true},
        // The version's value is not looked at.
        {"<dict><key>QuillMarigoldExportVersion</key><integer>7</integer><key>Secrets</key>" + node +
             "</dict>",
         true},
        {"<dict><key>Secrets</key>" + node + "</dict>", false},
        {"<dict><key>QuillMarigoldExportVersion</key><string>1.0</string></dict>", false},
        {"<dict><key>QuillMarigoldExportVersion</key><string>1.0</string><key>Secrets</key>"
         "<array>" +
             node + "</array></dict>",
         false},
        {"<dict><key>QuillMarigoldExportVersion</key><string>1.0</string><key>Secrets</key>"
         "<string>n</string></dict>",
         false},
        {"<array>" + node + "</array>", false},
        {node, false},
    };
    for (const Row &row : rows) {
        Owned<TypeRef> value = parseXml(row.body);
        EXPECT_EQ(Secret::initWithImporting(value.get()) != nullptr, row.imports) << row.body;
    }
    // Both entry points answer null with null, so a caller can hand on the result of a failed
    // parse.
    EXPECT_EQ(Secret::initWithImporting(nullptr), nullptr);
    EXPECT_EQ(Secret::initWithImportSecretDictionary(nullptr), nullptr);
}

// Lists that the export never writes: what is well formed comes in, the rest is left out.
TEST(SecretImport, ValuesOfTheWrongType)
{
    // A Children key makes the node a folder whatever type its value has: with a string or a
    // dictionary there, the folder comes in empty. Expanded takes the integer 1 but not the string
    // YES. In the row with reals the date counts as 0, so the order is c (0), a (1.5), b (2.5). A
    // boolean is no number for SelectionLocation, and the whole selection is then left unset.
    struct Row {
        const char *node;
        const char *expected;
    } rows[] = {
        {"<dict><key>Name</key><integer>5</integer><key>Children</key><array/></dict>", "-#0[]"},
        {"<dict><key>Name</key><string>F</string><key>Children</key><string>none</string></dict>", "F#0[]"},
        {"<dict><key>Name</key><string>F</string><key>Children</key><dict/></dict>", "F#0[]"},
        {"<dict><key>Children</key><array><string>x</string><integer>1</integer><array/>"
         "<dict><key>Name</key><string>ok</string></dict><true/></array></dict>",
         "-#0[ok#0]"},
        {"<dict><key>Expanded</key><string>YES</string><key>Children</key><array/></dict>", "-#0[]"},
        {"<dict><key>Expanded</key><integer>1</integer><key>Children</key><array/></dict>", "-#0+[]"},
        {"<dict><key>Number</key><real>2.5</real><key>Children</key><array>"
         "<dict><key>Name</key><string>b</string><key>Number</key><real>2.5</real></dict>"
         "<dict><key>Name</key><string>a</string><key>Number</key><real>1.5</real></dict>"
         "<dict><key>Name</key><string>c</string><key>Number</key><date>2001-01-01T00:00:00Z</date></dict>"
         "</array></dict>",
         "-#0[c#0 a#1 b#2]"},
        {"<dict><key>Name</key><data>AAE=</data><key>SelectionLocation</key><true/>"
         "<key>SelectionLength</key><integer>1</integer></dict>",
         "-#0"},
    };
    for (const Row &row : rows) {
        Secret::Ptr secret = importXmlNode(row.node);
        ASSERT_TRUE(secret) << row.node;
        EXPECT_EQ(describe(*secret), row.expected) << row.node;
    }
}

// Deeper than a tree can be: the levels up to the bound come in, the rest is dropped.
TEST(SecretImport, VeryDeepNestingIsCutOff)
{
    Owned<StringRef> childrenKey(stringCreateWithCString("Children", kStringEncodingUTF8));
    Owned<StringRef> nameKey(stringCreateWithCString("Name", kStringEncodingUTF8));
    Owned<TypeRef> node(dictionaryCreateMutable());
    const int levels = 100000;
    // The list is built from the inside out: each turn wraps the node made so far in a list of one
    // inside a new dictionary, so building it needs no recursion.
    for (int i = 0; i < levels; ++i) {
        Owned<MutableArrayRef> children(arrayCreateMutable());
        arrayAppendValue(children.get(), node.get());
        Owned<MutableDictionaryRef> folder(dictionaryCreateMutable());
        dictionarySetValue(folder.get(), childrenKey.get(), children.get());
        // take() gives up the reference that folder holds, so the new dictionary is not released
        // at the end of the turn. The list keeps the previous node alive when node is overwritten.
        node = Owned<TypeRef>(folder.take());
    }
    // This entry point takes a node directly, without the top dictionary and its version key.
    Secret::Ptr imported = Secret::initWithImportSecretDictionary(node.get());
    ASSERT_TRUE(imported);
    int depth = 0;
    // Counts the folders from the top at depth 0 down to the last one kept at Secret::maxDepth,
    // which makes maxDepth + 1. The import succeeds with the levels below cut off, whereas the
    // archive reader refuses a tree that is too deep.
    for (Secret::Ptr level = imported; level && level->isFolder(); level = level->childAtIndex(0, false))
        ++depth;
    EXPECT_EQ(depth, Secret::maxDepth + 1);

    // The value is taken apart from the top so that freeing it does not recurse deeply.
    while (isDictionary(node.get())) {
        TypeRef children = dictionaryGetValue(static_cast<DictionaryRef>(node.get()), childrenKey.get());
        if (!isArray(children) || arrayGetCount(static_cast<ArrayRef>(children)) == 0)
            break;
        // The inner node gets a reference of its own before the outer one is released; without
        // retain it would be freed together with its list. Moving it into node then frees a single
        // level per turn.
        Owned<TypeRef> inner(retain(arrayGetValueAtIndex(static_cast<ArrayRef>(children), 0)));
        node = std::move(inner);
    }
}

// The deepest tree a document holds travels through the exchange list in both forms.
TEST(SecretExchange, TheDeepestTreeTravelsWhole)
{
    const RootSecret::Ptr root = qmtest::deepTree(Secret::maxDepth);
    Owned<DictionaryRef> exported = root->exportWithSecretsOfArray(nullptr);
    ASSERT_TRUE(exported);
    for (const plist::Format format : {plist::Format::Xml, plist::Format::Binary}) {
        QByteArray bytes;
        QString error;
        ASSERT_TRUE(plist::createData(exported.get(), format, &bytes, &error)) << error.toStdString();
        Owned<TypeRef> read(plist::createWithData(bytes, nullptr, &error));
        ASSERT_TRUE(read) << error.toStdString();
        const Secret::Ptr imported = Secret::initWithImporting(read.get());
        ASSERT_TRUE(imported);
        // The height shows that no level was cut at the bound, and the note at the bottom that the
        // last level arrived with its content.
        EXPECT_EQ(imported->height(), Secret::maxDepth);
        EXPECT_EQ(qmtest::deepestOf(imported)->RTFData(), "{\\rtf1 deep}");
    }
}

class SecretExchangeFile : public ::testing::Test
{
  protected:
    // GoogleTest makes a new fixture for each test, so each one gets its own directory, which is
    // removed with its files when the fixture is destroyed.
    QTemporaryDir dir;

    QByteArray writeAndRead(const QByteArray &bytes, const char *name)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        EXPECT_EQ(out.write(bytes), bytes.size());
        // Closing writes out the buffered bytes; reading the file before that could find it short.
        out.close();
        QFile in(path);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        return in.readAll();
    }
};

TEST_F(SecretExchangeFile, WrittenAsXmlReadBackAndReadAgainFromBinary)
{
    ASSERT_TRUE(dir.isValid());
    auto root = std::make_shared<RootSecret>();
    Sample sample;
    // The & and the angle brackets have to be escaped in XML, and the other characters need more
    // than one byte in UTF-8.
    sample.leaf->setName(QString::fromUtf8("Blätter & <Äste> \xE2\x82\xAC"));
    // Nine bytes with a zero in front, so the length must be given. FF cannot occur in UTF-8, so
    // the note has to travel as data and not as text.
    sample.other->setRTFData(QByteArray("\x00\xFF{\\rtf1}", 9));
    ASSERT_TRUE(root->addChild(sample.top));
    Owned<DictionaryRef> top = root->exportWithSecretsOfArray(nullptr);
    ASSERT_TRUE(top);

    QByteArray xml;
    QString error;
    ASSERT_TRUE(plist::createData(top.get(), plist::Format::Xml, &xml, &error)) << error.toStdString();
    EXPECT_TRUE(xml.startsWith("<?xml"));
    EXPECT_TRUE(xml.contains("<key>QuillMarigoldExportVersion</key>"));

    // Set to the other form beforehand, so the check after the read passes only if the reader
    // fills it in. Before the binary read it still holds Xml, with the same effect.
    plist::Format format = plist::Format::Binary;
    Owned<TypeRef> fromXml(plist::createWithData(writeAndRead(xml, "export.plist"), &format, &error));
    ASSERT_TRUE(fromXml) << error.toStdString();
    EXPECT_EQ(format, plist::Format::Xml);
    EXPECT_TRUE(equal(fromXml.get(), top.get()));

    QByteArray binary;
    // Made from the list that was read from XML and not from the export itself, so the binary
    // result has been through both forms.
    ASSERT_TRUE(plist::createData(fromXml.get(), plist::Format::Binary, &binary, &error));
    EXPECT_TRUE(binary.startsWith("bplist00"));
    Owned<TypeRef> fromBinary(plist::createWithData(writeAndRead(binary, "export.bplist"), &format, &error));
    ASSERT_TRUE(fromBinary) << error.toStdString();
    EXPECT_EQ(format, plist::Format::Binary);

    // The exported root comes back as an unnamed folder around Top, hence the -#0[ in front.
    const std::string expected = "-#0[" + describe(*sample.top) + "]";
    for (TypeRef list : {fromXml.get(), fromBinary.get()}) {
        Secret::Ptr back = Secret::initWithImporting(list);
        ASSERT_TRUE(back);
        EXPECT_EQ(describe(*back), expected);
        // The path runs from the root through Top and Mid to the entry at position 1, whose bytes
        // are compared directly, including the leading zero.
        EXPECT_EQ(back->childAtIndex(0, false)->childAtIndex(0, false)->childAtIndex(1, false)->RTFData(),
                  sample.other->RTFData());
    }
}

// A list in the form the platform's own writer gives it (tabs, the DOCTYPE, a byte-order mark
// from some editors), written by hand.
TEST(SecretImport, AHandWrittenExportFile)
{
    // The two entries carry the numbers 3 and 1, so they change places on import: Empty becomes 0
    // and Bank 1. The line breaks and tabs around the Base64 text must not reach the note.
    const QByteArray file =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n"
        "\t<key>QuillMarigoldExportVersion</key>\n\t<string>2.1</string>\n"
        "\t<key>Secrets</key>\n\t<dict>\n"
        "\t\t<key>Children</key>\n\t\t<array>\n"
        "\t\t\t<dict>\n"
        "\t\t\t\t<key>Data</key>\n\t\t\t\t<data>\n\t\t\t\te1xydGYxXGFuc2kgSGl9\n\t\t\t\t</data>\n"
        "\t\t\t\t<key>DataFormat</key>\n\t\t\t\t<string>rtf</string>\n"
        "\t\t\t\t<key>Name</key>\n\t\t\t\t<string>Bank</string>\n"
        "\t\t\t\t<key>Number</key>\n\t\t\t\t<integer>3</integer>\n"
        "\t\t\t\t<key>SelectionLength</key>\n\t\t\t\t<integer>0</integer>\n"
        "\t\t\t\t<key>SelectionLocation</key>\n\t\t\t\t<integer>2</integer>\n"
        "\t\t\t</dict>\n"
        "\t\t\t<dict>\n"
        "\t\t\t\t<key>Name</key>\n\t\t\t\t<string>Empty</string>\n"
        "\t\t\t\t<key>Number</key>\n\t\t\t\t<integer>1</integer>\n"
        "\t\t\t\t<key>SelectionLength</key>\n\t\t\t\t<integer>0</integer>\n"
        "\t\t\t\t<key>SelectionLocation</key>\n\t\t\t\t<integer>0</integer>\n"
        "\t\t\t</dict>\n"
        "\t\t</array>\n"
        "\t\t<key>Expanded</key>\n\t\t<true/>\n"
        "\t\t<key>Name</key>\n\t\t<string>Accounts</string>\n"
        "\t\t<key>NextChildNumber</key>\n\t\t<integer>4</integer>\n"
        "\t\t<key>Number</key>\n\t\t<integer>0</integer>\n"
        "\t</dict>\n</dict>\n</plist>\n";
    Owned<TypeRef> list(plist::createWithData(file));
    ASSERT_TRUE(list);
    Secret::Ptr back = Secret::initWithImporting(list.get());
    ASSERT_TRUE(back);
    EXPECT_EQ(describe(*back), "Accounts#0+[Empty#0 Bank#1 rtf:{\\rtf1\\ansi Hi} sel(2,0)]");
    // Two children numbered 0 and 1 make the next number 2; the NextChildNumber of 4 in the file
    // is not used.
    EXPECT_EQ(counterOf(back), 2u);
}

} // namespace
