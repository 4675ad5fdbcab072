/*
 * Cuts a text into records and each record into fields by one shared rule, and notes the widest
 * record.
 */
#include "document/DelimitedText.h"

#include "store/String2File.h"

#include <algorithm>

namespace
{

QStringList split(const QString &text, const QString &delimiter, bool byLines)
{
    if (byLines)
        return componentsSeparatedByNewline(text);
    // QString::split would cut at every character for an empty delimiter.
    if (delimiter.isEmpty())
        return {text};
    return text.split(delimiter);
}

} // namespace

DelimitedText splitDelimitedText(const QString &text, const QString &recordDelimiter, bool recordsByLines,
                                 const QString &fieldDelimiter, bool fieldsByLines)
{
    DelimitedText result;
    result.records = split(text, recordDelimiter, recordsByLines);
    // With ";" as delimiter, ";;a;;b;" keeps "a", "" and "b"; a text of delimiters alone leaves no
    // records and a field count of 0.
    while (!result.records.isEmpty() && result.records.first().isEmpty())
        result.records.removeFirst();
    while (!result.records.isEmpty() && result.records.last().isEmpty())
        result.records.removeLast();
    result.fields.reserve(std::size_t(result.records.size()));
    for (const QString &record : std::as_const(result.records)) {
        result.fields.push_back(split(record, fieldDelimiter, fieldsByLines));
        result.fieldCount = std::max<qint64>(result.fieldCount, result.fields.back().size());
    }
    return result;
}
