#pragma once

#include "api/Records.h"
#include "notes/InlineMarkdown.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// What a task row shows of its task, as text: the title with its web addresses shortened to their
// hosts, and the subtitle line.

// A link found in free text: where it stands (in UTF-16 units) and the address it means.
struct FoundLink {
    qsizetype start = 0;
    qsizetype length = 0;
    QUrl url;

    bool operator==(const FoundLink&) const = default;
};
// The links a reader sees in free text, in order: addresses with a scheme ("https://…",
// "ftp://…", "mailto:…"), addresses that begin with "www.", bare host names of the common
// top-level domains ("example.com/path"), and mail addresses (as "mailto:" links). Punctuation
// that ends a sentence is not part of a link.
QList<FoundLink> findLinks(const QString& text);

// The text with each http or https link shown as its host, without a leading "www.", as a run
// linked to the whole address; everything else (mail addresses, other schemes) stays plain, as
// typed.
InlineText linkedText(const QString& text);

// The title as a row shows it: linkedText of the title, its line breaks shown as spaces so that
// it wraps like one paragraph.
InlineText shownTitle(const QString& title);

// The subtitle line of a task row: its list name (when showList and it has one) and its note's
// preview, with links read as their hosts, joined by " · "; empty when neither is there.
QString rowSubtitle(const TaskItem& task, bool showList);

// The draft of an inline rename as it first stands: the title with its line breaks as spaces, as
// the row shows it.
QString renameDraft(const QString& title);

// The title an inline rename sends for its draft: every line break becomes one space (a carriage
// return with a line feed counts as one), spaces and tabs go from both ends, at most 500
// characters stay. None when nothing is to be sent: the draft is as it first stood, the result is
// empty or equals the title of current, or the task is no longer cached (no current).
std::optional<QString> renamedTitle(const QString& draft, const QString& firstDraft,
                                    const std::optional<TaskItem>& current);

// Compiles every pattern a row's text is read with (the links' and the note dialect's) now, on any
// thread, so that the first rows measured find them ready.
void compileRowTextPatterns();
