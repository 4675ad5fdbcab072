// Records and fields of delimited text: quoted fields as spreadsheets write them (RFC 4180, with its
// own examples among the rows) under every delimiter the import sheet offers, and text without
// quotes split exactly at its delimiters.
#include "document/DelimitedText.h"

#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace
{

using Records = std::vector<std::vector<const char *>>;

// One row of the tables below. The pointers are string literals, which live as long as the
// program, so copies of a row made by the test framework stay valid. The text is read as UTF-8 up
// to its terminating zero, so a row cannot hold a zero character.
struct SplitCase {
    const char *name;
    const char *text;
    const char *recordDelimiter; // "\n" means by lines, as the sheet's first record item
    const char *fieldDelimiter;  // "\n" means by lines, as the sheet's fourth field item
    // The outer list holds records, the inner one the fields of a record. An empty outer list
    // means no records at all, {""} a record with one empty field, and an inner {} a record
    // without any field; the comparison keeps all three apart.
    Records fields;
};

// Must stay in the same namespace as SplitCase, because the test framework finds it by
// argument-dependent lookup; otherwise a failing row would be printed as raw bytes.
void PrintTo(const SplitCase &row, std::ostream *out)
{
    *out << row.name;
}

// Builds the same type that the parser returns, so that one comparison covers the number of
// records, the number of fields in each and their text.
std::vector<QStringList> expected(const Records &records)
{
    std::vector<QStringList> lists;
    // A record without fields is still pushed, as an empty list. With records by comma and fields
    // by line, "a\nb\n,\n,,c" has the records "a\nb\n", "\n", "" and "c", which give two fields,
    // one empty field, none and one.
    for (const auto &record : records) {
        QStringList list;
        for (const char *field : record)
            list.append(QString::fromUtf8(field));
        lists.push_back(list);
    }
    return lists;
}

// The two by-lines flags are derived from the delimiters and are not given in the row, so a row
// cannot ask for a bare "\n" as an ordinary typed delimiter.
DelimitedText split(const SplitCase &row)
{
    const QString records = QString::fromUtf8(row.recordDelimiter);
    const QString fields = QString::fromUtf8(row.fieldDelimiter);
    return splitDelimitedText(QString::fromUtf8(row.text), records, records == QStringLiteral("\n"), fields,
                              fields == QStringLiteral("\n"));
}

class DelimitedTextSplit : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(DelimitedTextSplit, GivesTheRecordsAndFields)
{
    const SplitCase &row = GetParam();
    const DelimitedText parsed = split(row);
    // Only an expectation, so the checks of record count and width below still run and report when
    // the fields differ.
    EXPECT_EQ(parsed.fields, expected(row.fields));
    // Records and fields are parallel lists with one entry for each record, even for a record that
    // has no fields. The cast avoids comparing a signed size with an unsigned one.
    ASSERT_EQ(std::size_t(parsed.records.size()), parsed.fields.size());
    // Starts at zero, so a text without records must report a field count of 0. Records of 2, 1, 0
    // and 1 fields must report 2: the widest record counts, not the first or the last.
    qint64 widest = 0;
    for (const QStringList &fields : parsed.fields)
        widest = std::max<qint64>(widest, fields.size());
    EXPECT_EQ(parsed.fieldCount, widest);
}

// Quoted fields, by the delimiters the sheet offers (tab, space, comma, line break; records by
// line break, tab, space, comma) and typed ones.
INSTANTIATE_TEST_SUITE_P(
    Quoted, DelimitedTextSplit,
    ::testing::Values(
        SplitCase{"comma inside quotes",
                  "Ann,\"likes tea, coffee\",5\n",
                  "\n",
                  ",",
                  {{"Ann", "likes tea, coffee", "5"}}},
        SplitCase{"rfc example of quoted fields",
                  "\"aaa\",\"bbb\",\"ccc\"\r\nzzz,yyy,xxx",
                  "\n",
                  ",",
                  {{"aaa", "bbb", "ccc"}, {"zzz", "yyy", "xxx"}}},
        SplitCase{"rfc example of a line break in quotes",
                  "\"aaa\",\"b\r\nbb\",\"ccc\"\r\nzzz,yyy,xxx",
                  "\n",
                  ",",
                  {{"aaa", "b\r\nbb", "ccc"}, {"zzz", "yyy", "xxx"}}},
        SplitCase{"rfc example of doubled quotes",
                  "\"aaa\",\"b\"\"bb\",\"ccc\"",
                  "\n",
                  ",",
                  {{"aaa", "b\"bb", "ccc"}}},
        SplitCase{
            "a quoted empty field and a lone doubled pair", "\"\",\"\"\"\",x", "\n", ",", {{"", "\"", "x"}}},
        SplitCase{"tab inside quotes", "a\t\"b\tc\"\td\ne\tf", "\n", "\t", {{"a", "b\tc", "d"}, {"e", "f"}}},
        SplitCase{"space inside quotes", "\"New York\" 12", "\n", " ", {{"New York", "12"}}},
        SplitCase{"a line break in quotes with fields by lines",
                  "\"one\ntwo\"\nthree,x",
                  ",",
                  "\n",
                  {{"one\ntwo", "three"}, {"x"}}},
        SplitCase{"records by tabs hold a quoted tab", "\"a\tb\"\tc", "\t", ",", {{"a\tb"}, {"c"}}},
        SplitCase{"records by spaces hold a quoted space", "\"a b\" c", " ", "\t", {{"a b"}, {"c"}}},
        SplitCase{"records by commas hold a quoted comma", "\"a,b\",c", ",", "\t", {{"a,b"}, {"c"}}},
        SplitCase{"a typed delimiter inside quotes", "\"x;;y\";;z", "\n", ";;", {{"x;;y", "z"}}},
        SplitCase{
            "a record of one quoted line break is kept", "a\n\"\n\"\nb", "\n", ",", {{"a"}, {"\n"}, {"b"}}},
        SplitCase{"text after the closing quote stays in the field", "\"a\"b,c", "\n", ",", {{"ab", "c"}}},
        SplitCase{"a quote inside a field is text", "5\" disk,\"x\"", "\n", ",", {{"5\" disk", "x"}}},
        SplitCase{"a quote after a space is text", "a, \"b, c\"", "\n", ",", {{"a", " \"b", " c\""}}},
        SplitCase{"a quote closes at the next lone quote, lines later",
                  "a,\"b,c\nd,\"e\"",
                  "\n",
                  ",",
                  {{"a", "b,c\nd,e\""}}},
        SplitCase{"a quote never closed leaves the rest as it stands",
                  "a,\"b,c\nd,\"\"e",
                  "\n",
                  ",",
                  {{"a", "\"b", "c"}, {"d", "\"\"e"}}},
        SplitCase{
            "a delimiter holding a quote reads quotes as text", "\"a\"\"b\"", "\n", "\"\"", {{"\"a", "b\""}}},
        SplitCase{"a quoted field closing the text", "a,\"b\nc\"", "\n", ",", {{"a", "b\nc"}}}),
    qmtest::PrintedName());

// Text without quotes: every delimiter splits where it stands.
INSTANTIATE_TEST_SUITE_P(
    Unquoted, DelimitedTextSplit,
    ::testing::Values(
        SplitCase{"tabs and lines", "a\tb\tc\nd\te", "\n", "\t", {{"a", "b", "c"}, {"d", "e"}}},
        SplitCase{"empty records at the ends go and inside stay",
                  "\n\na,b\n\nc\n\n",
                  "\n",
                  ",",
                  {{"a", "b"}, {""}, {"c"}}},
        SplitCase{"every line break kind",
                  "a\rb\r\nc\nd\u0085e\u2028f\u2029g",
                  "\n",
                  ",",
                  {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}, {"g"}}},
        SplitCase{"empty fields between delimiters", ",a,,b,", "\n", ",", {{"", "a", "", "b", ""}}},
        SplitCase{"fields by lines drop the empty last line",
                  "a\nb\n,\n,,c",
                  ",",
                  "\n",
                  {{"a", "b"}, {""}, {}, {"c"}}},
        SplitCase{"an empty typed delimiter leaves the record whole", "a,b\nc", "\n", "", {{"a,b"}, {"c"}}},
        SplitCase{"a typed record delimiter of two characters", "a;;b;c;;", ";;", ",", {{"a"}, {"b;c"}}},
        SplitCase{"a record delimiter is found before a field delimiter", "xaba", "ba", "ab", {{"xa"}}},
        SplitCase{"nothing at all", "", "\n", ",", {}}),
    qmtest::PrintedName());

} // namespace
