#include "document/LinkRecognition.h"

namespace linkrecognition
{

namespace
{

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isSchemeCharacter(QChar c, bool first)
{
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (first)
        return letter;
    return letter || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

// The url must hold a value. text is the full address including any prefix added to it, while
// offset and length describe the word as it stands in the document.
std::optional<Candidate> accepted(const std::optional<QUrl> &url, QStringView text, int offset, int length)
{
    if (!url->isValid() || schemeOf(text).isEmpty())
        return std::nullopt;
    return Candidate{offset, length, *url};
}

} // namespace

std::optional<QUrl> urlWithString(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    int hashes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Only visible ASCII passes; other characters have to be percent-encoded already.
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return std::nullopt;
        switch (c.unicode()) {
        case u'<':
        case u'>':
        case u'"':
        case u'{':
        case u'}':
        case u'|':
        case u'\\':
        case u'^':
        case u'`':
            return std::nullopt;
        case u'#':
            if (++hashes > 1)
                return std::nullopt;
            break;
        case u'%':
            // Both digits must lie inside the text: "%41" passes, "%4" does not.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return std::nullopt;
            break;
        default:
            break;
        }
    }
    // The result may still be an invalid QUrl; accepted() tests that.
    return QUrl(text.toString(), QUrl::StrictMode);
}

QString schemeOf(QStringView text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0)
        return {};
    for (qsizetype i = 0; i < colon; ++i) {
        if (!isSchemeCharacter(text[i], i == 0))
            return {};
    }
    return text.left(colon).toString().toLower();
}

// The comparison is case-sensitive, so it expects the lower case that schemeOf() returns.
bool isOpenableScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

std::optional<Candidate> candidateForWord(QStringView whole)
{
    int offset = 0;
    QStringView word = whole;
    if (word.size() >= 3 && word.front() == u'<' && word.back() == u'>') {
        word = word.mid(1, word.size() - 2);
        offset = 1;
    }
    const int length = int(word.size());

    const qsizetype colon = word.indexOf(u':');
    if (colon > 0 && colon < word.size() - 1) {
        const std::optional<QUrl> url = urlWithString(word);
        if (url)
            return accepted(url, word, offset, length);
    }

    const qsizetype at = word.indexOf(u'@');
    if (at >= 0 && word.indexOf(u'@', at + 1) < 0 && at < word.size() - 1) {
        const qsizetype dot = word.indexOf(u'.', at + 1);
        if (dot >= 0 && dot < word.size() - 1) {
            const QString text = QStringLiteral("mailto:") + word.toString();
            const std::optional<QUrl> url = urlWithString(text);
            if (url)
                return accepted(url, text, offset, length);
        }
    }

    if (word.size() >= 8 && word.startsWith(u"www.")) {
        const qsizetype dot = word.indexOf(u'.', 5);
        if (dot >= 0 && dot < word.size() - 1) {
            const QString text = QStringLiteral("https://") + word.toString();
            const std::optional<QUrl> url = urlWithString(text);
            if (url)
                return accepted(url, text, offset, length);
        }
    }
    return std::nullopt;
}

void recognizeLinks(QStringView text, int basePosition, const URLAcceptor &accept, std::vector<Link> &out)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype e = i;
        while (e < n && !text[e].isSpace())
            ++e;
        if (e > i) {
            const QStringView word = text.mid(i, e - i);
            // Most words hold none of the characters a rule starts from; skip them cheaply.
            bool maybe = word.startsWith(u"www.") || word.startsWith(u"<www.");
            for (qsizetype k = 0; !maybe && k < word.size(); ++k)
                maybe = word[k] == u':' || word[k] == u'@';
            if (maybe) {
                if (const std::optional<Candidate> candidate = candidateForWord(word);
                    candidate && accept(candidate->url)) {
                    out.push_back(
                        Link{basePosition + int(i) + candidate->offset, candidate->length, candidate->url});
                }
            }
        }
        // Steps over the space that ended the word; on a run of spaces e equals i, and this keeps
        // the loop moving.
        i = e + 1;
    }
}

} // namespace linkrecognition
