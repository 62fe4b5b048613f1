#pragma once

#include "api/Records.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// The rules of the task editor, apart from any widget: when a note may be sent, what a save sends
// and keeps, how a line break ends the title, and which server changes reach the fields.

// The longest note that is sent, in Unicode scalars; a longer one stays on this device as a draft.
inline constexpr qsizetype noteLimit = 10000;

// The two fields of the editor that take the keyboard focus.
enum class EditorField { title, note };

// The server's title and note that the edit in the form started from.
struct EditBase {
    QString title;
    QString note;

    bool operator==(const EditBase&) const = default;
};

// True when the note holds at most noteLimit Unicode scalars (code points, not characters).
bool noteFits(const QString& note);

// The text with white space and line breaks trimmed from both ends: the Unicode space separators,
// the tab, U+000A to U+000D, U+0085, U+2028 and U+2029.
QString trimSpacesAndLineBreaks(const QString& text);

// What one save of the form works with.
struct SaveInput {
    QString title;  // as typed
    QString note;   // as typed
    EditBase base;
    TaskItem live;  // the task's current copy in the cache
    bool gone = false;    // the task was deleted from this form
    bool cached = false;  // a cached view holds the task
};

// What one save does.
struct SaveDecision {
    enum class Draft {
        leave,   // the task's draft file stays as it is
        remove,  // the note fits: any draft of it goes
        write,   // the note is too long: it is kept as the draft, untrimmed
    };

    Draft draft = Draft::leave;
    // The one PATCH of the fields that really changed: "title" (trimmed, cut to its first 500
    // characters, never empty) and "note" (trimmed; null when empty; only while it fits). Empty:
    // nothing is sent.
    QJsonObject changes;
    EditBase base;  // the base after the save

    bool operator==(const SaveDecision&) const = default;
};

// A field counts as changed when its trimmed text differs both from the trimmed base and from the
// live copy; a sent change makes the untyped values the new base (the note only while it fits).
// A gone task, or one no cached view holds, is saved not at all.
SaveDecision saveDecision(const SaveInput& input);

// The change set of a save applied to a copy of the task.
void applyChanges(TaskItem& task, const QJsonObject& changes);

// The title after a line break came into it: line feeds become spaces, then spaces and tabs go
// from both ends; none when it holds no line break. Other line breaks stay inside.
std::optional<QString> titleAfterLineBreak(const QString& title);

// True when the note shows rendered rather than as its text field: it has text, fits, is not
// being edited and the field does not hold the focus.
bool showsRenderedNote(const QString& note, bool editingNote, bool noteFocused);

// What the form's fields hold.
struct FormText {
    QString title;
    QString note;
    EditBase base;

    bool operator==(const FormText&) const = default;
};

// The fields once the live copy changed from seen to live: a changed title is taken unless the
// title has the focus; a changed note unless the note has the focus, is being edited, or the note
// in the form is too long (its draft is kept on this device). A taken value becomes its base too.
FormText takeServerChanges(FormText form, const TaskItem& seen, const TaskItem& live,
                           std::optional<EditorField> focus, bool editingNote);
