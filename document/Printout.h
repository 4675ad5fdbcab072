// The printout of a document's secrets: one flowing text in which each secret's name is a bold
// heading and each entry's own rich text follows its name.
#pragma once

#include "store/SecretEnumerator.h"

class QTextDocument;

// Appends the secrets the enumerator yields, in its order, to `into`: before every secret but the
// first a blank line, the name in the folder or entry heading, and for an entry its note (RTFD or
// RTF as stored, with its own formatting, pictures included). A folder's own note is not printed.
// Answers how many secrets were appended.
int appendPrintout(SecretEnumerator &secrets, QTextDocument &into);
