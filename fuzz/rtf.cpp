// RTF parser on arbitrary bytes, without a document: every event the parser hands over keeps the
// bounds its readers rely on, the work is in proportion to the input, and the plain text built
// from the same events neither loses nor invents a character. The document built from RTF is
// fuzzed by fuzz_rtf_document, which is far slower per input.
#include "platform/text/PlainText.h"
#include "platform/text/RtfParser.h"

#include <cstdint>
#include <cstdlib>

namespace
{

namespace rtf = platform::text::rtf;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool isNoteDestination(const QString &destination)
{
    static const QStringList names = {QStringLiteral("footnote"), QStringLiteral("annotation"),
                                      QStringLiteral("header"),   QStringLiteral("headerl"),
                                      QStringLiteral("headerr"),  QStringLiteral("headerf"),
                                      QStringLiteral("footer"),   QStringLiteral("footerl"),
                                      QStringLiteral("footerr"),  QStringLiteral("footerf")};
    if (destination.isEmpty())
        return true;
    return names.contains(destination.startsWith(QLatin1Char('*')) ? destination.mid(1) : destination);
}

// Characters that the document turns into paragraph breaks or frames: text that holds them would
// read differently as plain text and as a document.
bool breaksStructure(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
           c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1;
}

bool holdsNoBreak(const QString &s)
{
    return std::none_of(s.begin(), s.end(), breaksStructure);
}

void checkChar(const rtf::CharProps &c)
{
    check(c.halfPoints >= 1 && c.halfPoints <= 3276);
    check(c.baselineShift >= -1000 && c.baselineShift <= 1000);
    check(c.expandTwips >= -500000 && c.expandTwips <= 500000);
    check(c.strokeWidth >= -1000 && c.strokeWidth <= 1000);
    check(c.href.size() <= 65536);
    check(isNoteDestination(c.destination));
}

void checkPara(const rtf::ParaProps &p)
{
    check(p.tableLevel() >= 0 && p.tableLevel() <= rtf::kMaxTableDepth);
    check(p.tabs.size() <= 256);
    check(p.list >= 0 && p.listLevel >= 0 && p.listLevel < rtf::kMaxListLevels);
    check(p.spaceBefore >= 0 && p.spaceAfter >= 0);
}

class CheckingSink final : public rtf::Sink
{
  public:
    qsizetype events = 0;
    qsizetype characters = 0; // of text runs, list markers and attachment names
    qsizetype textCharacters = 0;
    qsizetype objects = 0;
    qsizetype markerCharacters = 0;
    qsizetype pictureBytes = 0;
    bool finished = false;

    void text(const QString &run, const rtf::CharProps &props) override
    {
        // A run continues while the properties stay: two in a row differ.
        check(!lastWasText_ || !(props == lastProps_));
        event();
        check(!run.isEmpty() && holdsNoBreak(run));
        checkChar(props);
        characters += run.size();
        textCharacters += run.size();
        lastWasText_ = true;
        lastProps_ = props;
    }
    void paragraphEnd(const rtf::ParaProps &props) override
    {
        event();
        checkPara(props);
    }
    void attachment(const QString &name, int widthTwips, int heightTwips,
                    const rtf::CharProps &props) override
    {
        event();
        check(name.size() <= 4096);
        check(widthTwips >= 0 && widthTwips <= 10000000 && heightTwips >= 0 && heightTwips <= 10000000);
        checkChar(props);
        characters += name.size();
        ++objects;
    }
    void picture(const rtf::Picture &picture, const rtf::CharProps &props) override
    {
        event();
        check(picture.widthTwips >= 0 && picture.heightTwips >= 0);
        check(picture.kind == rtf::PictureKind::Other || picture.kindWord.isEmpty());
        const QSizeF shown = rtf::shownPictureSize(QSizeF(picture.widthTwips, picture.heightTwips) / 20.0);
        check(shown.width() <= 5000 && shown.height() <= 5000);
        checkChar(props);
        pictureBytes += picture.bytes.size();
        ++objects;
    }
    void listMarker(const QString &text, const rtf::CharProps &props) override
    {
        event();
        check(text.size() <= 64);
        checkChar(props);
        characters += text.size();
        markerCharacters += text.size();
    }
    void cellEnd(const rtf::ParaProps &props) override
    {
        event();
        checkPara(props);
    }
    void rowEnd(int level, const rtf::RowDef &row) override
    {
        event();
        check(level >= 1 && level <= rtf::kMaxTableDepth);
        check(row.cells.size() <= size_t(rtf::kMaxCellsPerRow));
    }
    void finish(const rtf::ParaProps &props) override
    {
        event();
        checkPara(props);
        finished = true;
        checkTables();
    }

  private:
    void event()
    {
        check(tables && !finished);
        ++events;
        lastWasText_ = false;
    }
    void checkTables() const
    {
        check(tables->lists.size() <= 1000 && tables->listOverrides.size() <= 1000);
        for (const rtf::ListDef &list : tables->lists) {
            check(list.levels.size() <= size_t(rtf::kMaxListLevels));
            for (const rtf::ListLevel &level : list.levels)
                check(level.text.size() <= 64 && level.marker.size() <= 64);
        }
        for (const auto &[key, font] : tables->fonts) {
            check(font.name == font.name.trimmed() && font.codePage > 0);
            check(std::none_of(font.name.begin(), font.name.end(),
                               [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }));
        }
    }

    bool lastWasText_ = false;
    rtf::CharProps lastProps_;
};

qsizetype countOf(const QString &s, QChar c)
{
    return qsizetype(std::count(s.begin(), s.end(), c));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    CheckingSink sink;
    const rtf::ParseStatus status = rtf::parse(input, sink);
    const std::optional<QString> plain = platform::text::plainTextOfRtf(input);
    check(plain.has_value() == (status == rtf::ParseStatus::Ok));
    if (status == rtf::ParseStatus::NotRtf)
        check(sink.events == 0);
    if (status != rtf::ParseStatus::Ok)
        return 0;
    check(sink.finished);

    // Bounded work: every event and character comes from bytes of the input.
    check(sink.events <= qsizetype(size));
    check(sink.characters <= 2 * qsizetype(size));
    check(sink.pictureBytes <= qsizetype(size));

    // The plain text holds every character of the runs and one object character for each
    // attachment and picture, in paragraphs, cells and tables; list markers the text keeps are
    // the only characters it may add.
    check(holdsNoBreak(QString(*plain).remove(QLatin1Char('\n'))));
    const qsizetype shown = plain->size() - countOf(*plain, QLatin1Char('\n'));
    const qsizetype read = sink.textCharacters + sink.objects;
    check(shown >= read && shown <= read + sink.markerCharacters);
    return 0;
}
