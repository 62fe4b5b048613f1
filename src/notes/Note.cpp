/*
 * Turns the lines of a note into blocks and derives a one-line preview from its raw text. The
 * block loop walks the lines by index; the list and table parsers start at an index and hand back
 * the first line they did not take, which moves the loop on. Quotes and nested lists recurse with
 * a growing depth, bounded by maxNoteNesting, beyond which their markers stay text. The loop and
 * startsBlockAt must agree on what opens a block, since paragraphs and tables end where
 * startsBlockAt says so.
 */
#include "notes/Note.h"

#include <QTextBoundaryFinder>

namespace {

// Takes one quote level with at most one space after it: "> > a" becomes "> a", which the next
// depth reads as a quote again.
const QRegularExpression& quoteMarkerPattern()
{
    static const QRegularExpression pattern = makePattern(QStringLiteral(R"(^\s*> ?)"));
    return pattern;
}

// A search, not a whole-line match: anchoring is left to the pattern's own "^" and "$".
bool matches(const QRegularExpression& pattern, const QString& text)
{
    return pattern.match(text).hasMatch();
}

// With a pattern anchored by "^" this drops one prefix at most; text without a match stays as it
// is.
void removeFirstMatch(QString& text, const QRegularExpression& pattern)
{
    const QRegularExpressionMatch match = pattern.match(text);
    if (match.hasMatch())
        text.remove(match.capturedStart(), match.capturedLength());
}

bool isBlank(QStringView line)
{
    for (const QChar c : line) {
        if (!c.isSpace())
            return false;
    }
    // An empty line counts as blank too.
    return true;
}

QStringView withoutLeadingWhitespace(QStringView line)
{
    qsizetype start = 0;
    while (start < line.size() && line[start].isSpace())
        ++start;
    return line.mid(start);
}

// A list marker is "-", "*", "+" or digits followed by "." or ")".
bool isNumberedMarker(QStringView marker)
{
    // The marker must not be empty; group 2 of listPattern holds at least one character.
    const QChar first = marker.front();
    return first != u'-' && first != u'*' && first != u'+';
}

// Only ASCII digits read as a number; digits of other scripts start the list at 1.
int listStart(QStringView marker)
{
    // The last character is the "." or ")": "12." leaves "12", read as 1 * 10 + 2. listPattern
    // admits nine digits at most, so the value fits an int.
    const QStringView digits = marker.chopped(1);
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return 1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// The block patterns all begin "^\s*" and a marker character, so a pattern can match only where
// its marker is the first character that \s does not take; the cheap test on that character
// spares most lines the expression. \s takes what QChar::isSpace takes and U+180E besides.
QChar leadingCharacter(QStringView line)
{
    for (const QChar c : line) {
        if (!c.isSpace() && c != u'\u180E')
            return c;
    }
    // A null character, which none of the mayOpen and mayBe tests accept, so a blank line matches
    // no block pattern.
    return QChar();
}

bool mayOpenFence(QChar c)
{
    return c == u'`' || c == u'~';
}

bool mayBeHeading(QChar c)
{
    return c == u'#';
}

bool mayBeQuote(QChar c)
{
    return c == u'>';
}

// \d takes decimal digits beyond the basic plane too, which arrive as surrogates.
bool mayBeListItem(QChar c)
{
    return c == u'-' || c == u'*' || c == u'+' || c.isDigit() || c.isSurrogate();
}

// lead must be leadingCharacter of the same line, here and in the two tests below; the caller
// works it out once and shares it.
bool isFence(const QString& line, QChar lead)
{
    return mayOpenFence(lead) && matches(fencePattern(), line);
}

bool isQuote(const QString& line, QChar lead)
{
    return mayBeQuote(lead) && matches(quotePattern(), line);
}

bool isListItem(const QString& line, QChar lead)
{
    return mayBeListItem(lead) && matches(listPattern(), line);
}

// The tests of startsBlock, with quote markers read as text once quotes are nested as deep as
// they may be (so those lines join the paragraph around them).
bool startsBlockAt(const QString& line, int depth)
{
    const QChar lead = leadingCharacter(line);
    return isFence(line, lead) || (mayBeHeading(lead) && matches(headingPattern(), line))
        || (depth < maxNoteNesting && isQuote(line, lead)) || isListItem(line, lead);
}

// lines[at] must match listPattern. The first pass then has the width base and the list's own
// kind, so it adds an item: items.back() is valid further down, and at least one line is taken.
ParsedList parseListAt(const QStringList& lines, int at, int depth)
{
    const QRegularExpressionMatch first = listPattern().match(lines[at]);
    const int base = indentWidth(first.capturedView(1));
    const QStringView marker = first.capturedView(2);
    NoteList list;
    list.ordered = isNumberedMarker(marker);
    list.start = list.ordered ? listStart(marker) : 1;

    int u = at;
    while (u < lines.size()) {
        const QString& line = lines[u];
        // A blank line ends the list, so "1. a", a blank line and "2. b" make two lists, the
        // second starting at 2.
        if (isBlank(line))
            break;
        if (mayBeListItem(leadingCharacter(line))) {
            if (const QRegularExpressionMatch item = listPattern().match(line); item.hasMatch()) {
                const int width = indentWidth(item.capturedView(1));
                // Less indented than this list: the line is left to the caller, which may be an
                // outer list.
                if (width < base)
                    break;
                // One extra column still makes a sibling: with base 0, widths 0 and 1 are items of
                // this list and width 2 begins a nested one.
                if (width < base + 2) {
                    // A change between bullets and numbers ends the list; the caller starts a new
                    // one at this line.
                    if (isNumberedMarker(item.capturedView(2)) != list.ordered)
                        break;
                    ParsedItem parsed = parseItem(item.captured(3));
                    list.items.push_back(NoteItem{parsed.box, std::move(parsed.parts)});
                    ++u;
                    continue;
                }
                // At the nesting limit the line falls through to the text case below and joins the
                // last item with its marker still on it.
                if (depth + 1 < maxNoteNesting) {
                    ParsedList sub = parseListAt(lines, u, depth + 1);
                    list.items.back().parts.emplace_back(std::move(sub.list));
                    u = sub.next;
                    continue;
                }
            }
        }
        // Text belongs to the item only when indented by two columns or more: after "- a", the
        // line "  b" is a part of the item and "b" ends the list. Indented headings and fences are
        // taken as text here.
        if (indentWidth(line) < base + 2)
            break;
        list.items.back().parts.emplace_back(line.trimmed());
        ++u;
    }
    return {std::move(list), u};
}

// at is the head's line and at + 1 the separator's, both already read by tableHead, so the rows
// begin at at + 2.
ParsedTable parseTableAt(const QStringList& lines, int at, NoteTable table, int depth)
{
    const qsizetype columns = table.head.size();
    int u = at + 2;
    while (u < lines.size()) {
        const QString& line = lines[u];
        if (isBlank(line) || startsBlockAt(line, depth))
            break;
        std::optional<QStringList> cells = tableCells(line);
        if (!cells)
            break;
        // Rows take the head's width: under three columns, "a|b" gains an empty cell and "a|b|c|d"
        // loses its last.
        cells->resize(columns);
        table.rows.append(std::move(*cells));
        ++u;
    }
    return {std::move(table), u};
}

// The order of the tests decides between readings: "- a | b" is a list item even above a separator
// row. Each branch moves i forward, which is what ends the loop.
std::vector<NoteBlock> parseBlocksAt(const QStringList& lines, int depth)
{
    std::vector<NoteBlock> blocks;
    int i = 0;
    const int count = int(lines.size());
    while (i < count) {
        const QString& line = lines[i];
        if (isBlank(line)) {
            ++i;
            continue;
        }

        const QChar lead = leadingCharacter(line);
        if (mayOpenFence(lead)) {
            if (const QRegularExpressionMatch fence = fencePattern().match(line); fence.hasMatch()) {
                const QString marker = fence.captured(1);
                QStringList code;
                int u = i + 1;
                // The closing fence repeats the opening marker, so "~~~" inside a "```" block is
                // code. Code lines are kept untrimmed, blank ones included.
                while (u < count && !startsWith(withoutLeadingWhitespace(lines[u]), marker))
                    code.append(lines[u++]);
                blocks.push_back({NoteBlock::Code{code.join(u'\n')}});
                // The closing line is skipped; a fence never closed runs to the end of the lines.
                i = u < count ? u + 1 : count;
                continue;
            }
        }

        if (mayBeHeading(lead)) {
            if (const QRegularExpressionMatch heading = headingPattern().match(line); heading.hasMatch()) {
                blocks.push_back({NoteBlock::Heading{heading.hasCaptured(1) ? heading.captured(1) : QString()}});
                ++i;
                continue;
            }
        }

        if (depth < maxNoteNesting && isQuote(line, lead)) {
            QStringList stripped;
            int u = i;
            // Each line needs its own ">"; a line without one ends the quote. One marker is
            // stripped per line, and the rest is parsed as a note of its own one level deeper.
            while (u < count && isQuote(lines[u], leadingCharacter(lines[u]))) {
                QString inner = lines[u++];
                removeFirstMatch(inner, quoteMarkerPattern());
                stripped.append(std::move(inner));
            }
            blocks.push_back({NoteBlock::Quote{parseBlocksAt(stripped, depth + 1)}});
            i = u;
            continue;
        }

        if (isListItem(line, lead)) {
            ParsedList parsed = parseListAt(lines, i, depth);
            blocks.push_back({std::move(parsed.list)});
            i = parsed.next;
            continue;
        }

        // Tested after the other blocks because tableHead looks only at the cells and not at a
        // block marker in the head line.
        if (std::optional<NoteTable> head = tableHead(lines, i)) {
            ParsedTable parsed = parseTableAt(lines, i, std::move(*head), depth);
            blocks.push_back({std::move(parsed.table)});
            i = parsed.next;
            continue;
        }

        // The first line is taken without a test, so a quote marker beyond the nesting limit still
        // moves the loop on.
        QStringList paragraph{line.trimmed()};
        int u = i + 1;
        // The look-ahead for a table head lets a table begin directly below text, without a blank
        // line between them.
        while (u < count && !isBlank(lines[u]) && !startsBlockAt(lines[u], depth) && !tableHead(lines, u))
            paragraph.append(lines[u++].trimmed());
        blocks.push_back({NoteBlock::Paragraph{std::move(paragraph)}});
        i = u;
    }
    return blocks;
}

// The lines of noteLines, one at a time.
class LineReader {
public:
    // Holds only a view: the text must outlive the reader.
    explicit LineReader(QStringView text)
        : m_text(text)
    {
    }

    std::optional<QString> next()
    {
        // The position passes the size only after the last line, so "a\n" gives "a" and then an
        // empty line, and an empty text gives one empty line.
        if (m_position > m_text.size())
            return std::nullopt;
        qsizetype end = m_text.indexOf(u'\n', m_position);
        if (end < 0)
            end = m_text.size();
        // A CR directly before the LF belongs to the break; a lone CR stays in the line.
        const bool crlf = end > m_position && end < m_text.size() && m_text[end - 1] == u'\r';
        QString line = m_text.mid(m_position, end - m_position - (crlf ? 1 : 0)).toString();
        m_position = end + 1;
        return line;
    }

private:
    QStringView m_text;
    qsizetype m_position = 0;
};

// A pipe is required, so a bare "---" is not a separator row, and neither is a row with an empty
// cell.
bool isSeparatorRow(const QString& line)
{
    const std::optional<QStringList> cells = tableCells(line);
    if (!cells || cells->isEmpty())
        return false;
    for (const QString& cell : *cells) {
        if (!matches(alignPattern(), cell))
            return false;
    }
    return true;
}

} // namespace

QRegularExpression makePattern(const QString& pattern)
{
    // (*ANY) makes every Unicode line break end a line for "." and "$", as ICU does; without it
    // PCRE knows only LF, and "." would run across a lone CR or U+2028 inside a line.
    QRegularExpression expression(QStringLiteral("(*ANY)") + pattern, QRegularExpression::UseUnicodePropertiesOption);
    // Checked in debug builds only; an invalid expression would otherwise just never match.
    Q_ASSERT_X(expression.isValid(), "makePattern", qPrintable(expression.errorString()));
    // Compiles at once, where Qt would otherwise leave part of the work to the first matches.
    expression.optimize();
    return expression;
}

void compileNotePatterns()
{
    // makePattern compiles as it makes; the function-local statics are safe to make from any
    // thread, and a compile under way makes a match elsewhere wait for it.
    quoteMarkerPattern();
    fencePattern();
    headingPattern();
    quotePattern();
    listPattern();
    checkboxPattern();
    alignPattern();
    compileInlinePatterns();
}

// Group 1 is the marker the closing fence must repeat. Whatever follows it on the opening line,
// such as a language name, is not captured and does not reach the block.
const QRegularExpression& fencePattern()
{
    static const QRegularExpression pattern = makePattern(QStringLiteral(R"(^\s*(```|~~~))"));
    return pattern;
}

// White space is needed after the "#" signs, so "#tag" is text. Group 1 leaves out a closing run:
// "## Plan ##" gives "Plan".
const QRegularExpression& headingPattern()
{
    static const QRegularExpression pattern = makePattern(QStringLiteral(R"(^\s{0,3}#{1,6}\s+(.*?)(\s+#+)?\s*$)"));
    return pattern;
}

const QRegularExpression& quotePattern()
{
    static const QRegularExpression pattern = makePattern(QStringLiteral(R"(^\s*>)"));
    return pattern;
}

// The groups are indent, marker and text. White space must follow the marker, which keeps "-5",
// "1.5" and "**bold**" from reading as items.
const QRegularExpression& listPattern()
{
    static const QRegularExpression pattern = makePattern(QStringLiteral(R"(^(\s*)([-*+]|\d{1,9}[.)])\s+(.*)$)"));
    return pattern;
}

// Text must be set off by white space, so a link labelled "x", as in "[x](…)", is no checkbox.
// Group 2 is missing when the box stands alone.
const QRegularExpression& checkboxPattern()
{
    static const QRegularExpression pattern = makePattern(QStringLiteral(R"(^\[([ xX])\](?:\s+(.*))?$)"));
    return pattern;
}

const QRegularExpression& alignPattern()
{
    static const QRegularExpression pattern = makePattern(QStringLiteral(R"(^:?-+:?$)"));
    return pattern;
}

// The index in the result is the group's number, 0 being the whole match. A group that took no
// part is none, unlike one that matched empty text: headingPattern on "# a" gives "# a", "a" and
// none.
std::optional<std::vector<std::optional<QString>>> captureGroups(const QString& text, const QRegularExpression& pattern)
{
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    std::vector<std::optional<QString>> groups;
    for (int group = 0; group <= pattern.captureCount(); ++group) {
        if (match.hasCaptured(group))
            groups.emplace_back(match.captured(group));
        else
            groups.emplace_back(std::nullopt);
    }
    return groups;
}

// Pieces alternate, beginning and ending with an unmatched one that may be empty, and joined they
// give the text back: splitting "a`b`" at code spans gives "a", "`b`" and "".
QList<TextPiece> splitMatches(const QString& text, const QRegularExpression& pattern)
{
    QList<TextPiece> pieces;
    qsizetype position = 0;
    QRegularExpressionMatchIterator iterator = pattern.globalMatch(text);
    while (iterator.hasNext()) {
        const QRegularExpressionMatch match = iterator.next();
        pieces.append({text.mid(position, match.capturedStart() - position), false});
        pieces.append({match.captured(), true});
        position = match.capturedEnd();
    }
    pieces.append({text.mid(position), false});
    return pieces;
}

// A tab counts four columns wherever it stands, not up to the next tab stop: a space and a tab
// make 5.
int indentWidth(QStringView line)
{
    int width = 0;
    for (const QChar c : line) {
        if (c == u'\t')
            width += 4;
        else if (c.isSpace())
            width += 1;
        else
            break;
    }
    return width;
}

bool startsWith(QStringView text, QStringView prefix)
{
    if (!text.startsWith(prefix))
        return false;
    // Here the prefix ends at an edge of the text, which is a boundary anyway.
    if (text.size() == prefix.size() || prefix.isEmpty())
        return true;
    // "```" followed by a combining mark is a different last character, not a fence.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.toString());
    finder.setPosition(prefix.size());
    return finder.isAtBoundary();
}

// Reads the line as at the top level, where quotes count. A table takes two lines to recognise, so
// it is not covered: ask tableHead.
bool startsBlock(const QString& line)
{
    return startsBlockAt(line, 0);
}

// A lone CR stays in its line, and an empty note gives one empty line. LineReader must cut the
// same way.
QStringList noteLines(const QString& note)
{
    QString text = note;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.split(u'\n');
}

std::vector<NoteBlock> parseBlocks(const QStringList& lines)
{
    return parseBlocksAt(lines, 0);
}

ParsedList parseList(const QStringList& lines, int at)
{
    return parseListAt(lines, at, 0);
}

// The box is none without a checkbox, otherwise its state: "[x] milk" gives true and "milk", "[ ]"
// gives false and an empty text.
ParsedItem parseItem(const QString& text)
{
    const QRegularExpressionMatch box = checkboxPattern().match(text);
    if (!box.hasMatch())
        return {std::nullopt, {text}};
    const bool checked = box.capturedView(1) != QLatin1String(" ");
    return {checked, {box.hasCaptured(2) ? box.captured(2) : QString()}};
}

// Splits at pipes that are neither escaped nor inside a code span, then drops the empty cells
// outside the outer pipes: "| a \| b | `c|d` |" gives "a | b" and "`c|d`". None when no pipe
// separates anything.
std::optional<QStringList> tableCells(const QString& line)
{
    // Without a pipe there is no separating pipe; most lines leave here.
    if (!line.contains(u'|'))
        return std::nullopt;
    const QString t = line.trimmed();
    if (t.isEmpty())
        return std::nullopt;

    QStringList cells;
    QString cell;
    int pipes = 0;
    bool endsWithSeparator = false;
    const qsizetype size = t.size();
    qsizetype k = 0;
    while (k < size) {
        const QChar c = t[k];
        // Cleared at each step, so it ends up true only when the last character is a separating
        // pipe; the escaped one closing "a|b\|" does not cost the last cell.
        endsWithSeparator = false;
        if (c == u'\\') {
            if (k + 1 < size && t[k + 1] == u'|') {
                cell += u'|';
                k += 2;
            } else {
                cell += c;
                ++k;
            }
        } else if (c == u'`') {
            // A code span opens with a run of backticks and closes where the same number stands in
            // a row.
            qsizetype runEnd = k;
            while (runEnd < size && t[runEnd] == u'`')
                ++runEnd;
            const qsizetype length = runEnd - k;
            qsizetype closeEnd = -1;
            qsizetype seen = 0;
            for (qsizetype p = runEnd; p < size; ++p) {
                seen = t[p] == u'`' ? seen + 1 : 0;
                if (seen == length) {
                    closeEnd = p + 1;
                    break;
                }
            }
            // Without a closing run the backticks are plain text, and pipes after them separate
            // again.
            if (closeEnd < 0) {
                cell += QStringView(t).mid(k, length);
                k = runEnd;
            } else {
                // Pipes in the span do not split the row; an escaped one still loses its
                // backslash.
                cell += QStringView(t).mid(k, closeEnd - k).toString().replace(QLatin1String("\\|"), QLatin1String("|"));
                k = closeEnd;
            }
        } else if (c == u'|') {
            cells.append(cell.trimmed());
            cell.clear();
            ++pipes;
            endsWithSeparator = true;
            ++k;
        } else {
            cell += c;
            ++k;
        }
    }
    if (pipes == 0)
        return std::nullopt;
    // With at least one pipe there are two cells or more, so both removals below find one. A line
    // of a single "|" ends up with no cells, hence the emptiness checks in the callers.
    cells.append(cell.trimmed());
    if (t.startsWith(u'|'))
        cells.removeFirst();
    if (endsWithSeparator)
        cells.removeLast();
    return cells;
}

// A table needs a head and, directly below, a separator with the same number of cells: "a | b"
// over "---" or over "-|-|-" is none.
std::optional<NoteTable> tableHead(const QStringList& lines, int at)
{
    if (at + 1 >= lines.size())
        return std::nullopt;
    std::optional<QStringList> separator = tableCells(lines[at + 1]);
    if (!separator || separator->isEmpty())
        return std::nullopt;
    std::optional<QStringList> head = tableCells(lines[at]);
    if (!head || head->size() != separator->size())
        return std::nullopt;

    NoteTable table;
    for (const QString& cell : *separator) {
        if (!matches(alignPattern(), cell))
            return std::nullopt;
        // alignPattern demands a dash, so the two colons are never the same character: ":-:" is
        // centred, "-:" trailing, ":-" and "-" leading.
        const bool leadingColon = cell.startsWith(u':');
        const bool trailingColon = cell.endsWith(u':');
        if (leadingColon && trailingColon)
            table.align.append(NoteTable::Align::center);
        else if (trailingColon)
            table.align.append(NoteTable::Align::trailing);
        else
            table.align.append(NoteTable::Align::leading);
    }
    table.head = std::move(*head);
    return table;
}

// tableHead must find a table at this line; its result is used without a check.
ParsedTable parseTable(const QStringList& lines, int at)
{
    return parseTableAt(lines, at, *tableHead(lines, at), 0);
}

// Takes the first line with something to show and strips its markup: "> - [ ] Buy **milk**" gives
// "Buy milk". Only the fence lines themselves are skipped, so the first line of a code block can
// be chosen.
std::optional<QString> notePreview(const std::optional<QString>& note)
{
    static const QRegularExpression quoteMarkers = makePattern(QStringLiteral(R"(^(>\s*)+)"));
    static const QRegularExpression headingMarker = makePattern(QStringLiteral(R"(^#{1,6}\s+)"));
    static const QRegularExpression listMarker = makePattern(QStringLiteral(R"(^([-*+]|\d{1,9}[.)])\s+)"));
    static const QRegularExpression checkbox = makePattern(QStringLiteral(R"(^\[[ xX]\]\s*)"));
    // The look-behind leaves images as they are written.
    static const QRegularExpression link = makePattern(QStringLiteral(R"((?<!!)\[([^\]\n]+)\]\([^)\s]+\))"));
    static const QRegularExpression webAddress = makePattern(QStringLiteral(R"(https?://\S+)"));
    // Single marks go only where a letter or digit is missing on one side: "*a*" becomes "a",
    // while "snake_case" keeps its underscore. Doubled marks go everywhere.
    static const QRegularExpression emphasisMarks =
        makePattern(QStringLiteral(R"(\*\*|__|(?<![\p{L}\p{N}])[*_]|[*_](?![\p{L}\p{N}]))"));

    // Only the chosen line and the one below it matter, so the lines are cut one at a time.
    const QString whole = note.value_or(QString());
    LineReader reader(whole);
    std::optional<QString> chosen;
    while ((chosen = reader.next())) {
        if (!isBlank(*chosen) && !isFence(*chosen, leadingCharacter(*chosen)) && !isSeparatorRow(*chosen))
            break;
    }
    if (!chosen)
        return std::nullopt;

    const QString& line = *chosen;
    QString text;
    std::optional<NoteTable> table;
    // As in parseBlocksAt, a line that opens another block is never a table head.
    if (!startsBlock(line)) {
        if (const std::optional<QString> below = reader.next())
            table = tableHead({line, *below}, 0);
    }
    if (table) {
        QStringList cells;
        // Empty head cells are left out, so no separator dot stands beside nothing.
        for (const QString& cell : table->head) {
            if (!cell.isEmpty())
                cells.append(cell);
        }
        text = cells.join(QStringLiteral(" \u00B7 "));
    } else {
        // Trimmed first, since the patterns are anchored and allow no indent. They then run from
        // the outer marker to the inner one, each exposing the next.
        text = line.trimmed();
        removeFirstMatch(text, quoteMarkers);
        removeFirstMatch(text, headingMarker);
        removeFirstMatch(text, listMarker);
        removeFirstMatch(text, checkbox);
    }

    // Done before web addresses are set aside, so a link leaves just its label and only bare
    // addresses remain.
    text.replace(link, QStringLiteral("\\1"));

    QString joined;
    // Addresses pass through untouched, since underscores and tildes belong to them.
    for (TextPiece& piece : splitMatches(text, webAddress)) {
        if (!piece.isMatch) {
            piece.text.remove(u'`');
            piece.text.remove(QLatin1String("~~"));
            piece.text.remove(emphasisMarks);
        }
        joined += piece.text;
    }
    joined = joined.trimmed();
    // A chosen line made of marks alone gives no preview; later lines are not tried.
    if (joined.isEmpty())
        return std::nullopt;
    return joined;
}

// Link addresses and attributes are dropped; a link contributes the text it shows.
QString plainText(const InlineText& text)
{
    QString plain;
    for (const InlineRun& run : text)
        plain += run.text;
    return plain;
}
