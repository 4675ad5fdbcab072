// The find buffer: the text last searched for, shared by the program's find panel and every
// document. The desktop has no system-wide find buffer, so it lives in the program and other
// programs neither see nor change it.
#pragma once

#include <QString>

namespace platform::ui
{

// The buffer's plain text, or nothing when none was put there.
QString findPasteboardString();
// Replaces the buffer's content with text as its only form.
void setFindPasteboardString(const QString &text);

} // namespace platform::ui
