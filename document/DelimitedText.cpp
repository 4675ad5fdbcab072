#include "document/DelimitedText.h"

#include <QStringView>

#include <algorithm>
#include <optional>
#include <utility>

namespace
{

constexpr QChar kQuote = u'"';

// One delimiter: a fixed string (none when empty) or any line break, "\r\n" counting as one.
class Delimiter
{
  public:
    Delimiter(const QString &text, bool byLines) : m_text(text), m_byLines(byLines) {}

    // Line breaks end a component only between two of them: no empty last component after one.
    bool byLines() const { return m_byLines; }
    bool contains(QChar c) const { return !m_byLines && m_text.contains(c); }

    // The first delimiter in text[from, to): its start and length; {to, 0} when there is none.
    std::pair<qsizetype, qsizetype> find(QStringView text, qsizetype from, qsizetype to) const
    {
        if (m_byLines) {
            for (qsizetype i = from; i < to; ++i) {
                const char16_t c = text[i].unicode();
                if (c == u'\r')
                    return {i, i + 1 < to && text[i + 1] == u'\n' ? 2 : 1};
                if (c == u'\n' || c == 0x0085 || c == 0x2028 || c == 0x2029)
                    return {i, 1};
            }
            return {to, 0};
        }
        if (m_text.isEmpty() || from >= to)
            return {to, 0};
        const qsizetype at = text.sliced(from, to - from).indexOf(m_text);
        return at < 0 ? std::pair<qsizetype, qsizetype>{to, 0}
                      : std::pair<qsizetype, qsizetype>{from + at, m_text.size()};
    }

  private:
    QString m_text;
    bool m_byLines;
};

// Reads the quoted field whose opening quote is at open: appends its value to value and answers the
// position after the closing quote, or nothing when no quote closes it.
std::optional<qsizetype> readQuoted(QStringView text, qsizetype open, QString &value)
{
    QString read;
    qsizetype i = open + 1;
    for (;;) {
        const qsizetype quote = text.indexOf(kQuote, i);
        if (quote < 0)
            return std::nullopt;
        read += text.sliced(i, quote - i);
        if (quote + 1 < text.size() && text[quote + 1] == kQuote) {
            read += kQuote;
            i = quote + 2;
            continue;
        }
        value += read;
        return quote + 1;
    }
}

} // namespace

DelimitedText splitDelimitedText(const QString &text, const QString &recordDelimiter, bool recordsByLines,
                                 const QString &fieldDelimiter, bool fieldsByLines)
{
    const Delimiter records(recordDelimiter, recordsByLines);
    const Delimiter fields(fieldDelimiter, fieldsByLines);
    // A delimiter that holds a quote would be cut by the quoting: such a text is read as it stands.
    bool quoting = !records.contains(kQuote) && !fields.contains(kQuote);
    const QStringView view(text);
    const qsizetype size = view.size();

    DelimitedText result;
    qsizetype position = 0;
    for (;;) {
        const qsizetype recordStart = position;
        auto [recordEnd, recordDelimiterLength] = records.find(view, position, size);
        QStringList recordFields;
        qsizetype fieldStart = position;
        for (;;) {
            QString value;
            qsizetype literalStart = fieldStart;
            if (quoting && fieldStart < size && view[fieldStart] == kQuote) {
                if (const std::optional<qsizetype> closed = readQuoted(view, fieldStart, value)) {
                    literalStart = *closed;
                    // The quotes held the record delimiter found first: the record goes on after them.
                    if (recordEnd < literalStart)
                        std::tie(recordEnd, recordDelimiterLength) = records.find(view, literalStart, size);
                } else {
                    // No quote closes this one, so none after it can open a field either.
                    quoting = false;
                }
            }
            const auto [fieldEnd, fieldDelimiterLength] = fields.find(view, literalStart, recordEnd);
            value += view.sliced(literalStart, fieldEnd - literalStart);
            const bool last = fieldDelimiterLength == 0;
            if (!(last && fields.byLines() && fieldEnd == fieldStart))
                recordFields.append(value);
            if (last)
                break;
            fieldStart = fieldEnd + fieldDelimiterLength;
        }
        result.records.append(text.sliced(recordStart, recordEnd - recordStart));
        result.fields.push_back(std::move(recordFields));
        if (recordDelimiterLength == 0)
            break;
        position = recordEnd + recordDelimiterLength;
    }

    qsizetype first = 0;
    qsizetype end = result.records.size();
    while (first < end && result.records.at(first).isEmpty())
        ++first;
    while (end > first && result.records.at(end - 1).isEmpty())
        --end;
    result.records = result.records.sliced(first, end - first);
    result.fields.erase(result.fields.begin() + end, result.fields.end());
    result.fields.erase(result.fields.begin(), result.fields.begin() + first);
    for (const QStringList &recordFields : result.fields)
        result.fieldCount = std::max<qint64>(result.fieldCount, recordFields.size());
    return result;
}
