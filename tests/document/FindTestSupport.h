// Shared set-up of the find tests: the find settings and buffer as a new run has them, beeps
// counted, and notes made from plain text.
#pragma once

#include "DocumentTestSupport.h"

#include "document/QuillMarigoldFindPrefs.h"
#include "document/QuillMarigoldFindWindow.h"
#include "platform/text/PlainText.h"
#include "platform/text/RichText.h"
#include "platform/ui/FindPasteboard.h"

#include <QTextDocument>

namespace findtest
{

inline QByteArray rtfdOf(const QString &plain)
{
    QTextDocument text;
    text.setPlainText(plain);
    return platform::text::writeRtfd(text);
}

inline QByteArray rtfOf(const QString &plain)
{
    QTextDocument text;
    text.setPlainText(plain);
    return platform::text::writeRtf(text);
}

// The stored note's text, as searches read it.
inline QString plainOf(const Secret &entry)
{
    return platform::text::plainTextOfData(entry.RTFData(), entry.isRTFD())
        .value_or(QStringLiteral("(unreadable)"));
}

class FindSettingsFixture : public doctest::DocumentFixture
{
  protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        platform::ui::setFindPasteboardString(QString());
        QuillMarigoldFindPrefs::sharedInstance().resetForTesting();
        platform::ui::setBeepHandlerForTesting([this] { ++m_beeps; });
    }

    void TearDown() override
    {
        QuillMarigoldFindWindow::destroySharedInstance();
        platform::ui::setBeepHandlerForTesting({});
        DocumentFixture::TearDown();
    }

    QuillMarigoldFindPrefs &prefs() { return QuillMarigoldFindPrefs::sharedInstance(); }

    std::string selectedName()
    {
        const Secret::Ptr selected = m_document->selectedSecret();
        return selected ? selected->name().toStdString() : std::string();
    }

    int m_beeps = 0;
};

} // namespace findtest
