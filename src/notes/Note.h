#pragma once

#include "notes/InlineMarkdown.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

// The note dialect: a line-based Markdown whose blocks are recognised by tests on whole lines.
// Inline markup stays inside the line texts; the renderer turns it into runs (InlineMarkdown.h).

struct NoteItem;

struct NoteList {
    bool ordered = false;
    int start = 1;
    std::vector<NoteItem> items;

    friend bool operator==(const NoteList&, const NoteList&) = default;
};

struct NoteItem {
    // A `QString` part is a line of text (the item's own text first, then continuation lines);
    // a `NoteList` part is a nested list.
    using Part = std::variant<QString, NoteList>;

    std::optional<bool> box;
    std::vector<Part> parts;

    friend bool operator==(const NoteItem&, const NoteItem&) = default;
};

struct NoteTable {
    enum class Align { leading, center, trailing };

    QStringList head;
    QList<Align> align;
    QList<QStringList> rows;

    friend bool operator==(const NoteTable&, const NoteTable&) = default;
};

struct NoteBlock {
    struct Heading {
        QString text;
        friend bool operator==(const Heading&, const Heading&) = default;
    };
    struct Paragraph {
        QStringList lines;
        friend bool operator==(const Paragraph&, const Paragraph&) = default;
    };
    struct Code {
        QString text;
        friend bool operator==(const Code&, const Code&) = default;
    };
    struct Quote {
        std::vector<NoteBlock> blocks;
        friend bool operator==(const Quote&, const Quote&) = default;
    };

    std::variant<Heading, Paragraph, Code, Quote, NoteList, NoteTable> value;

    friend bool operator==(const NoteBlock&, const NoteBlock&) = default;
};

// Quotes and lists nest at most this deep; deeper markers stay text. Without a bound a line of
// thousands of ">" would recurse once per marker and copy the line at every level.
inline constexpr int maxNoteNesting = 16;

// Patterns of the dialect, compiled once and shared.
const QRegularExpression& fencePattern();
const QRegularExpression& headingPattern();
const QRegularExpression& quotePattern();
const QRegularExpression& listPattern();
const QRegularExpression& checkboxPattern();
const QRegularExpression& alignPattern();

// Compiles every pattern of the dialect (these and the inline ones) now, on any thread, so that the
// first note or row read finds them ready: the start of the application calls it on a thread of
// its own.
void compileNotePatterns();

// Compiles an ICU-style pattern: Unicode classes for \s, \d and \w, and every Unicode line
// break (CR, U+2028, ...) ends a line for "." and "$".
QRegularExpression makePattern(const QString& pattern);

// The groups of the first match (group 0 first), or none when the pattern does not match;
// a group that took no part is none.
std::optional<std::vector<std::optional<QString>>> captureGroups(const QString& text, const QRegularExpression& pattern);

struct TextPiece {
    QString text;
    bool isMatch = false;

    friend bool operator==(const TextPiece&, const TextPiece&) = default;
};

// The text cut at every match: non-match, match, non-match, ... always 2m + 1 pieces.
QList<TextPiece> splitMatches(const QString& text, const QRegularExpression& pattern);

// The width of the leading whitespace: a tab counts 4, any other whitespace 1.
int indentWidth(QStringView line);

// Prefix test by user-perceived character: the prefix must end on a character boundary.
bool startsWith(QStringView text, QStringView prefix);

bool startsBlock(const QString& line);

// CRLF becomes LF, then the text is cut at every LF (a lone CR stays inside its line).
QStringList noteLines(const QString& note);

std::vector<NoteBlock> parseBlocks(const QStringList& lines);

struct ParsedList {
    NoteList list;
    int next = 0;
};
// Only called at a line that listPattern matches.
ParsedList parseList(const QStringList& lines, int at);

struct ParsedItem {
    std::optional<bool> box;
    std::vector<NoteItem::Part> parts;

    friend bool operator==(const ParsedItem&, const ParsedItem&) = default;
};
ParsedItem parseItem(const QString& text);

std::optional<QStringList> tableCells(const QString& line);
std::optional<NoteTable> tableHead(const QStringList& lines, int at);

struct ParsedTable {
    NoteTable table;
    int next = 0;
};
// Only called where tableHead gives a table.
ParsedTable parseTable(const QStringList& lines, int at);

// The one-line plain summary of a note shown under a task's title.
std::optional<QString> notePreview(const std::optional<QString>& note);

// The characters of an inline rendering, attributes dropped.
QString plainText(const InlineText& text);
