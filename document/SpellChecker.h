// Spelling of words against a Hunspell dictionary: whether a word is known, and guesses for one
// that is not. Loading a dictionary takes a while, so the program shares one per dictionary.
#pragma once

#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

class Hunspell;

class SpellChecker
{
  public:
    // A checker over the dictionary pair (.aff, .dic); not available when either cannot be read.
    SpellChecker(const QString &affixPath, const QString &dictionaryPath);
    ~SpellChecker();
    SpellChecker(const SpellChecker &) = delete;
    SpellChecker &operator=(const SpellChecker &) = delete;

    // The shared checker for the locale's language from the system's dictionaries (the "C"
    // locale reads as American English); null when no dictionary for it is installed.
    static std::shared_ptr<SpellChecker> forLocale(const QLocale &locale);
    // Folders searched for "<language>_<TERRITORY>.dic" and ".aff".
    static QStringList dictionaryFolders();

    bool isAvailable() const { return m_hunspell != nullptr; }
    // Known words, and anything that is not a word the dictionary can judge (no dictionary,
    // characters its encoding lacks), count as correct.
    bool isCorrect(QStringView word) const;
    QStringList suggestions(QStringView word) const;

  private:
    std::unique_ptr<Hunspell> m_hunspell;
    bool m_utf8 = true;
    mutable QHash<QString, bool> m_known; // answers so far; notes repeat most of their words
};
