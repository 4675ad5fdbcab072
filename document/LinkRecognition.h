// Recognition of web and mail addresses in entry text: the words (runs between white space) that
// the text view shows as clickable links, and the link each one stands for.
#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace linkrecognition
{

// Decides whether a made URL counts as a link (the desktop has an application for it).
using URLAcceptor = std::function<bool(const QUrl &url)>;

// The outcome of the word rules for one word, before acceptance: the characters that would carry
// the link (offset and length inside the word; a word in "<" and ">" loses them) and its URL.
struct Candidate {
    int offset = 0;
    int length = 0;
    QUrl url;
};

// The URL that the first applicable rule makes from a word, in rule order: the colon rule (the
// word itself), the mail rule ("mailto:" + word), the web rule ("https://" + word). A rule that
// yields a URL ends the search; the answer is then empty when that URL has no scheme.
std::optional<Candidate> candidateForWord(QStringView word);

// A URL as the platform's strict URL parser makes it from a string: empty for text that no URL
// may hold (white space, non-ASCII, "<>\"{}|\\^`", a stray "%", two "#").
std::optional<QUrl> urlWithString(QStringView text);

// The scheme of a URL string: the text before its first ":" when that is a scheme by RFC 3986
// (a letter, then letters, digits, "+", "-", "."); empty otherwise.
QString schemeOf(QStringView text);

// Only web and mail links are opened from the text; any other scheme is never shown as a link.
bool isOpenableScheme(const QString &scheme);

struct Link {
    int position = 0; // in the text given to recognizeLinks, plus its base position
    int length = 0;
    QUrl url;
};

// Walks text word by word and answers the accepted links, in text order. basePosition is added
// to every position (the text may be one paragraph of a longer document).
void recognizeLinks(QStringView text, int basePosition, const URLAcceptor &accept, std::vector<Link> &out);

} // namespace linkrecognition
