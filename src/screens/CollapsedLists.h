#pragma once

#include <QSet>
#include <QString>

// Which lists the all-lists page shows collapsed to their header, kept across runs in the user
// default "collapsedLists": the ids in ascending order, in decimal, joined by ",".

// The ids of the text: every piece between commas that is a whole decimal integer (an optional
// sign and ASCII digits, nothing else, within 64 bits). Other pieces are skipped without a word,
// so a hand-edited or damaged text never stops the page.
QSet<qint64> readCollapsed(const QString& text);

// The text of a set: ascending, "," between, no blanks; "" for none.
QString writeCollapsed(const QSet<qint64>& ids);

// The user default itself, read afresh every time (another page may have written it).
QSet<qint64> storedCollapsed();
// Replaces the whole stored text, so pieces skipped when reading are gone after the first write.
void storeCollapsed(const QSet<qint64>& ids);
