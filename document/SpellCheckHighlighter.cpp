/*
 * Underlines in red the words that a spelling checker rejects. For each block of text,
 * highlightBlock() has wordsOf() cut out the words and asks the shared checker about them one by
 * one. While there is no available checker nothing is marked, and setting another one goes over
 * the whole text again.
 */
#include "document/SpellCheckHighlighter.h"

#include "document/LinkRecognition.h"

namespace
{

bool isWordCharacter(QChar c)
{
    return c.isLetter() || c.isMark();
}

bool isApostrophe(QChar c)
{
    return c == u'\'' || c == QChar(0x2019);
}

} // namespace

SpellCheckHighlighter::SpellCheckHighlighter(QObject *parent) : QSyntaxHighlighter(parent)
{
    m_misspelled.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    m_misspelled.setUnderlineColor(Qt::red);
}

void SpellCheckHighlighter::setChecker(std::shared_ptr<SpellChecker> checker)
{
    m_checker = std::move(checker);
    rehighlight();
}

std::vector<SpellCheckHighlighter::Word> SpellCheckHighlighter::wordsOf(QStringView text)
{
    std::vector<Word> words;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && text[i].isSpace())
            ++i;
        qsizetype e = i;
        while (e < n && !text[e].isSpace())
            ++e;
        const QStringView token = text.mid(i, e - i);
        // Anything that looks like an address is skipped whole, so "name@host" does not yield two
        // words to check.
        const bool address = token.contains(u':') || token.contains(u'@') || token.startsWith(u"www.") ||
                             linkrecognition::candidateForWord(token).has_value();
        if (!address) {
            qsizetype k = i;
            while (k < e) {
                if (!isWordCharacter(text[k])) {
                    ++k;
                    continue;
                }
                qsizetype end = k;
                // An apostrophe belongs to the word only with a letter after it: "don't" is one
                // word of 5, while "dogs'" gives "dogs" with length 4.
                while (end < e && (isWordCharacter(text[end]) || (isApostrophe(text[end]) && end + 1 < e &&
                                                                  isWordCharacter(text[end + 1]))))
                    ++end;
                // Letters touching a digit are not checked, so "2nd" and "mp3" yield no word. The
                // test k > i keeps the look back inside the token.
                const bool digitBefore = k > i && text[k - 1].isDigit();
                const bool digitAfter = end < e && text[end].isDigit();
                if (!digitBefore && !digitAfter)
                    words.push_back(Word{int(k), int(end - k)});
                k = end;
            }
        }
        i = e;
    }
    return words;
}

void SpellCheckHighlighter::highlightBlock(const QString &text)
{
    if (!m_checker || !m_checker->isAvailable())
        return;
    for (const Word &word : wordsOf(text)) {
        if (!m_checker->isCorrect(QStringView(text).mid(word.start, word.length)))
            setFormat(word.start, word.length, m_misspelled);
    }
}
