// Text forms of the attributes the rich-text layer promises to keep, for comparing documents.
#pragma once

#include "platform/text/RichText.h"

#include <QStringList>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <string>

namespace qmtest
{

// Turns character and paragraph formats into pipe-separated strings and compares two documents
// through them. Each character attribute keeps a fixed slot, so a failed comparison shows which
// one differs. expectSameContent checks the raw text first, because the walk after it uses the
// same positions in both documents, then compares characters and finally paragraphs.
inline std::string describeChar(const QTextCharFormat &f)
{
    using namespace platform::text;
    QStringList parts;
    const QString family = f.fontFamilies().toStringList().value(0);
    // A stored name equal to the family leaves an empty slot, so Helvetica stored as Helvetica
    // compares equal to Helvetica with no stored name.
    const QString storedName = f.stringProperty(RtfFontNameProperty);
    parts << family << (storedName == family ? QString() : storedName) << QString::number(f.fontPointSize())
          << (f.fontWeight() >= QFont::DemiBold ? QStringLiteral("bold") : QString())
          << (f.fontItalic() ? QStringLiteral("italic") : QString())
          << QString::number(int(f.underlineStyle())) << QString::number(f.intProperty(RtfUnderlineProperty))
          << (f.hasProperty(QTextFormat::TextUnderlineColor) ? f.underlineColor().name() : QString())
          << (f.fontStrikeOut() ? QStringLiteral("strike") : QString())
          << QString::number(f.boolProperty(RtfDoubleStrikeProperty))
          << f.colorProperty(RtfStrikeColorProperty).name()
          << QString::number(f.boolProperty(RtfOutlineProperty))
          << QString::number(f.intProperty(RtfStrokeWidthProperty))
          << (f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name() : QString())
          << (f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color().name() : QString())
          << QString::number(int(f.verticalAlignment()))
          << QString::number(f.intProperty(RtfBaselineShiftProperty))
          << QString::number(f.fontLetterSpacing()) << f.anchorHref()
          << QString::number(int(f.fontCapitalization())) << f.stringProperty(AttachmentFileNameProperty);
    return parts.join(QLatin1Char('|')).toStdString();
}

inline std::string describeBlock(const QTextBlockFormat &f)
{
    QStringList parts;
    parts << QString::number(int(f.alignment() & Qt::AlignHorizontal_Mask)) << QString::number(f.leftMargin())
          << QString::number(f.rightMargin()) << QString::number(f.textIndent())
          << QString::number(f.topMargin()) << QString::number(f.bottomMargin())
          << QString::number(f.lineHeightType()) << QString::number(f.lineHeight())
          << QString::number(int(f.layoutDirection()));
    // Tabs come last, as their number varies; a right tab at 72 becomes tab1@72.
    for (const QTextOption::Tab &t : f.tabPositions())
        parts << QStringLiteral("tab%1@%2").arg(int(t.type)).arg(t.position);
    return parts.join(QLatin1Char('|')).toStdString();
}

// Same characters, same attributes at every character, same paragraph formats where there is text.
inline void expectSameContent(const QTextDocument &expected, const QTextDocument &actual)
{
    // A fatal failure here leaves only this helper; the calling test goes on.
    ASSERT_EQ(actual.toRawText().toStdString(), expected.toRawText().toStdString());
    QTextCursor a(const_cast<QTextDocument *>(&expected));
    QTextCursor b(const_cast<QTextDocument *>(&actual));
    // A cursor's charFormat describes the character before it, so position 1 stands for character
    // 0. For the text ab characterCount is 3, counting the final separator, and the loop visits 1
    // and 2.
    for (int pos = 1; pos < expected.characterCount(); ++pos) {
        if (expected.characterAt(pos - 1) == QChar::ParagraphSeparator)
            continue;
        a.setPosition(pos);
        b.setPosition(pos);
        ASSERT_EQ(describeChar(b.charFormat()), describeChar(a.charFormat())) << "at " << pos;
    }
    for (QTextBlock x = expected.begin(), y = actual.begin(); x.isValid() && y.isValid();
         x = x.next(), y = y.next()) {
        // Formats of empty paragraphs may differ without failing the comparison.
        if (!x.text().isEmpty()) {
            EXPECT_EQ(describeBlock(y.blockFormat()), describeBlock(x.blockFormat()))
                << x.text().toStdString();
        }
    }
}

} // namespace qmtest
