// Continuous spell checking of an entry text: misspelled words get a red wavy underline that is
// drawn by the layout only, so it never reaches the text's formatting or the stored note.
#pragma once

#include "document/SpellChecker.h"

#include <QSyntaxHighlighter>

#include <memory>
#include <vector>

class SpellCheckHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
  public:
    explicit SpellCheckHighlighter(QObject *parent = nullptr);

    // Null, or a checker without a dictionary: nothing is underlined.
    void setChecker(std::shared_ptr<SpellChecker> checker);
    const std::shared_ptr<SpellChecker> &checker() const { return m_checker; }

    struct Word {
        int start = 0; // in the paragraph's text
        int length = 0;
    };
    // The words of a paragraph that spelling applies to: runs of letters (with apostrophes inside),
    // leaving out web and mail addresses and runs that touch digits.
    static std::vector<Word> wordsOf(QStringView text);

  protected:
    void highlightBlock(const QString &text) override;

  private:
    std::shared_ptr<SpellChecker> m_checker;
    QTextCharFormat m_misspelled;
};
