// A document window as the window benchmarks measure it: folders of entries with notes of about
// 2 KB of RTFD, every folder open, the window shown.
#pragma once

#include "document/QuillMarigoldDocument.h"
#include "platform/text/RichText.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>
#include <memory>
#include <vector>

namespace qmbench
{

// About 2 KB of RTFD: paragraphs of styled text as notes hold them, with word in it when given.
inline QByteArray noteOfAbout2KB(int number, const QString &word = {})
{
    QTextDocument text;
    QTextCursor cursor(&text);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("Note %1\n").arg(number), bold);
    while (text.characterCount() < 1900)
        cursor.insertText(QStringLiteral("Account 4711-%1, user name, the question and its answer; "
                                         "a link https://example.org/%1 and a few words more.\n")
                              .arg(number),
                          QTextCharFormat());
    if (!word.isEmpty())
        cursor.insertText(QStringLiteral("The %1 is here.").arg(word), QTextCharFormat());
    return platform::text::writeRtfd(text);
}

struct OpenDocument {
    std::unique_ptr<QuillMarigoldDocument> document;
    std::vector<Secret::Ptr> entries; // in tree order
};

// folders × entriesPerFolder entries in numbered order; noteOf(n) is the n-th entry's RTFD.
inline OpenDocument makeOpenDocument(int folders, int entriesPerFolder,
                                     const std::function<QByteArray(int)> &noteOf)
{
    OpenDocument made;
    made.document = std::make_unique<QuillMarigoldDocument>();
    const RootSecret::Ptr root = made.document->rootSecret();
    root->setSortMode(0);
    for (int f = 0; f < folders; ++f) {
        auto folder = std::make_shared<Secret>(true, QStringLiteral("Folder %1").arg(f));
        folder->setExpandedFlag(true);
        root->addChild(folder);
        for (int e = 0; e < entriesPerFolder; ++e) {
            auto entry = std::make_shared<Secret>(false, QStringLiteral("Entry %1").arg(e));
            entry->setRTFDData(noteOf(f * entriesPerFolder + e));
            folder->addChild(entry);
            made.entries.push_back(entry);
        }
    }
    made.document->makeWindowControllers();
    made.document->window()->resize(1000, 700);
    made.document->window()->show();
    made.document->updateSecret(nullptr, true);
    made.document->initExpansions(root.get());
    QCoreApplication::processEvents();
    return made;
}

} // namespace qmbench
