// The records of a delimited text and the fields of each, as the text-import sheet reads them:
// there is no quoting, so a delimiter splits wherever it stands and quotes stay in the fields.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

struct DelimitedText {
    QStringList records;
    std::vector<QStringList> fields; // one list for each record
    qint64 fieldCount = 0;           // the largest number of fields of any record
};

// Splits text into records at recordDelimiter (at every line break with recordsByLines; an empty
// delimiter leaves the text whole), drops the empty records at both ends (not those in between),
// and splits every record into fields in the same way.
DelimitedText splitDelimitedText(const QString &text, const QString &recordDelimiter, bool recordsByLines,
                                 const QString &fieldDelimiter, bool fieldsByLines);
