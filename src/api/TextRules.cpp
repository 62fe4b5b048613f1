/*
 * Trims, classifies and cuts text by Unicode rules, each function working only on its arguments.
 */
#include "api/TextRules.h"

#include <QTextBoundaryFinder>

namespace {

bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

}  // namespace

// Two indexes close in from the ends, so blank-only text makes them meet and gives an empty
// string.
QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

QString firstCharacters(const QString& text, int count)
{
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = characters.toNextBoundary();
        // Fewer clusters than asked: "ab" with count 3 gets -1 on the third call.
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}
