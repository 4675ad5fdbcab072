// The records of a delimited text and the fields of each, as the text-import sheet reads them. A
// field that begins with a double quote is quoted as spreadsheets write them (RFC 4180): it runs to
// the next quote that is not doubled, may hold both delimiters and line breaks, and a doubled quote
// in it stands for one. Quotes anywhere else are part of the field.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

struct DelimitedText {
    QStringList records;             // each record's text as it stands in the file, quotes included
    std::vector<QStringList> fields; // one list for each record
    qint64 fieldCount = 0;           // the largest number of fields of any record
};

// Splits text into records at recordDelimiter (at every line break with recordsByLines; an empty
// delimiter leaves the text whole), drops the empty records at both ends (not those in between),
// and splits every record into fields in the same way; a record delimiter inside a quoted field
// does not end its record. A text without quotes splits exactly at every delimiter. A quote that is
// never closed, or a delimiter that holds a quote, leaves the quotes as they are.
DelimitedText splitDelimitedText(const QString &text, const QString &recordDelimiter, bool recordsByLines,
                                 const QString &fieldDelimiter, bool fieldsByLines);
