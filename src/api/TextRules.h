#pragma once

#include <QString>

// The text without the spaces and tabs at either end: the Unicode space separators and U+0009.
// Line breaks stay, unlike QString::trimmed().
QString trimBlanks(const QString& text);
