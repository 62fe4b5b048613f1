#pragma once

#include <QChar>
#include <QString>

// The two text rules that several layers share.

// The text without the spaces and tabs at either end: the Unicode space separators and U+0009.
// Line breaks stay, unlike QString::trimmed().
QString trimBlanks(const QString& text);

// U+000A to U+000D, U+0085, U+2028 and U+2029.
bool isLineBreak(QChar c);

// The most user-perceived characters a task title keeps.
inline constexpr int titleLimit = 500;

// The first count user-perceived characters (grapheme clusters) of the text, so that no emoji
// sequence or accented letter is cut in the middle; the whole text when it has no more.
QString firstCharacters(const QString& text, int count);
