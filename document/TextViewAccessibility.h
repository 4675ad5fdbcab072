// What assistive technology reads of the entry text view beyond Qt's own text interface: the links
// in the text. Qt 6.4 has no hyperlink interface for a text (nothing a widget could implement, and
// the desktop bridge publishes none), so each link is told through the text's attributes: the
// characters of a link form one attribute run of their own that carries its target and its look.
#pragma once

#include <QString>
#include <QUrl>

// Makes every entry text view answer assistive technology through the interface below; the
// first call installs it, later ones do nothing.
void installTextViewAccessibility();

// The attribute run of a link, as the text interface's attributes() ends it: "link:" with the target,
// its ":" and ";" written as %3A and %3B (the attribute string's own separators), then the look
// links are drawn with.
QString linkTextAttributes(const QUrl &url);
