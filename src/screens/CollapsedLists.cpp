/*
 * Turns the set of collapsed list ids into text and back, and keeps that text in the shared
 * UserDefaults; readCollapsed takes whatever writeCollapsed writes.
 */
#include "screens/CollapsedLists.h"

#include "platform/UserDefaults.h"

#include <QList>
#include <QStringList>
#include <algorithm>

QSet<qint64> readCollapsed(const QString& text)
{
    QSet<qint64> ids;
    for (const QString& piece : text.split(u',', Qt::SkipEmptyParts)) {
        // A lone "-" has size 1 and signs 1, so it is no number; all_of alone would pass its empty
        // rest.
        const qsizetype signs = piece.startsWith(u'+') || piece.startsWith(u'-') ? 1 : 0;
        // toLongLong alone would take blanks around the number, and other scripts' digits.
        const bool digits = piece.size() > signs
            && std::all_of(piece.begin() + signs, piece.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        bool fits = false;
        const qint64 id = digits ? piece.toLongLong(&fits) : 0;
        if (digits && fits)
            ids.insert(id);
    }
    return ids;
}

QString writeCollapsed(const QSet<qint64>& ids)
{
    // A QSet has no fixed order; sorted, equal sets give equal text, and setValue then emits no
    // valueChanged.
    QList<qint64> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList pieces;
    pieces.reserve(sorted.size());
    for (qint64 id : sorted)
        pieces.append(QString::number(id));
    return pieces.join(u',');
}

QSet<qint64> storedCollapsed()
{
    return readCollapsed(UserDefaults::standard().stringValue(UserDefaults::collapsedLists, QString()));
}

void storeCollapsed(const QSet<qint64>& ids)
{
    UserDefaults::standard().setValue(UserDefaults::collapsedLists, writeCollapsed(ids));
}
