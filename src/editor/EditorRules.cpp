/*
 * Works on plain values, without widgets or the Store. saveDecision turns one save into a draft
 * action, a change set and the next base, and applyChanges reads such a change set back into a
 * task, so the two must agree on the keys and on null for an empty note. noteFits is the one
 * length test behind saving, rendering and taking server changes.
 */
#include "editor/EditorRules.h"

#include "api/TextRules.h"

#include <QJsonValue>
#include <algorithm>

bool noteFits(const QString& note)
{
    if (note.size() <= noteLimit)
        return true;
    // Each scalar takes one or two UTF-16 units.
    if (note.size() > 2 * noteLimit)
        return false;
    qsizetype scalars = 0;
    for (qsizetype i = 0; i < note.size(); ++i) {
        // A surrogate pair counts once, a lone surrogate also once: 6,000 pairs are 12,000 units
        // but 6,000 scalars, so they fit.
        if (note[i].isHighSurrogate() && i + 1 < note.size() && note[i + 1].isLowSurrogate())
            ++i;
        if (++scalars > noteLimit)
            return false;
    }
    return true;
}

QString trimSpacesAndLineBreaks(const QString& text)
{
    // QChar::isSpace is exactly that set: the separators (spaces, U+2028, U+2029), U+0009 to
    // U+000D and U+0085.
    return text.trimmed();
}

SaveDecision saveDecision(const SaveInput& input)
{
    SaveDecision decision;
    decision.base = input.base;
    if (input.gone || !input.cached)
        return decision;

    const QString title = trimSpacesAndLineBreaks(input.title);
    const QString note = trimSpacesAndLineBreaks(input.note);
    // The note is measured untrimmed: 10,000 letters and a trailing space do not fit.
    const bool fits = noteFits(input.note);
    decision.draft = fits ? SaveDecision::Draft::remove : SaveDecision::Draft::write;

    if (!title.isEmpty() && title != trimSpacesAndLineBreaks(input.base.title) && title != input.live.title)
        decision.changes.insert(QStringLiteral("title"), firstCharacters(title, titleLimit));
    if (fits && note != trimSpacesAndLineBreaks(input.base.note) && note != input.live.note.value_or(QString()))
        decision.changes.insert(QStringLiteral("note"), note.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(note));
    // The draft action is already set, so a long note is kept even when nothing is sent.
    if (decision.changes.isEmpty())
        return decision;

    // The title becomes the base uncut, so a 600-character title sent as 500 does not count as
    // changed at the next save. A note too long to send keeps its old base and still counts as
    // changed once shortened.
    decision.base = EditBase{input.title, fits ? input.note : input.base.note};
    return decision;
}

void applyChanges(TaskItem& task, const QJsonObject& changes)
{
    const auto title = changes.constFind(QStringLiteral("title"));
    if (title != changes.constEnd())
        task.title = title->toString();
    const auto note = changes.constFind(QStringLiteral("note"));
    if (note != changes.constEnd())
        task.note = note->isNull() ? std::nullopt : std::optional<QString>(note->toString());
}

std::optional<QString> titleAfterLineBreak(const QString& title)
{
    if (std::none_of(title.begin(), title.end(), isLineBreak))
        return std::nullopt;
    QString joined = title;
    joined.replace(u'\n', u' ');
    return trimBlanks(joined);
}

bool showsRenderedNote(const QString& note, bool editingNote, bool noteFocused)
{
    return !note.isEmpty() && !editingNote && !noteFocused && noteFits(note);
}

FormText takeServerChanges(FormText form, const TaskItem& seen, const TaskItem& live,
                           std::optional<EditorField> focus, bool editingNote)
{
    // Text and base move together, so a taken value does not pass for a typed one.
    if (live.title != seen.title && focus != EditorField::title) {
        form.title = live.title;
        form.base.title = live.title;
    }
    if (live.note != seen.note && focus != EditorField::note && !editingNote && noteFits(form.note)) {
        form.note = live.note.value_or(QString());
        form.base.note = form.note;
    }
    return form;
}
