/*
 * Feeds note text to the parser and compares the block trees it returns with trees written out by
 * hand. Small builders such as heading, item, bullets and block make the expected values, and the
 * describe overloads turn either side into one line of text for failure messages. The block tests
 * run noteLines first and hand its lines to parseBlocks; later tests call the lower-level helpers
 * directly, with a start index where one is needed. Most tests are tables of cases, and a failed
 * expectation lets the remaining cases run, so one run can report several.
 */
#include "notes/Note.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using Align = NoteTable::Align;

// Declared ahead because an item's parts can hold a nested list, so the overload for parts and the
// one for lists call each other.
std::string describe(const NoteList& list);

// The text is not escaped: a line break or a quotation mark inside it reaches the message as it
// is.
std::string quoted(const QString& text)
{
    return '"' + text.toStdString() + '"';
}

// Joins the parts of one item with commas, as in "a", bullets[item("b")], "c" for a text, a nested
// list and a further text.
std::string describe(const std::vector<NoteItem::Part>& parts)
{
    std::string out;
    for (const NoteItem::Part& part : parts) {
        // An empty string can stand for "no part yet" because every part prints at least its two
        // quotation marks or a pair of brackets.
        if (!out.empty())
            out += ", ";
        if (const QString* line = std::get_if<QString>(&part))
            out += quoted(*line);
        else
            out += describe(std::get<NoteList>(part));
    }
    return out;
}

// An ordered list starting at 3 with items a and b prints as ordered(3)[item("a")item("b")]. The
// start of a bullet list is left out, so two bullet lists that differ only there print alike.
std::string describe(const NoteList& list)
{
    std::string out = list.ordered ? "ordered(" + std::to_string(list.start) + ")[" : "bullets[";
    for (const NoteItem& item : list.items) {
        out += "item(";
        // The box is an optional bool: the outer test asks whether there is a box at all, the
        // inner one whether it is ticked. An empty box must not be taken for a missing one.
        if (item.box)
            out += *item.box ? "[x] " : "[ ] ";
        out += describe(item.parts) + ")";
    }
    return out + "]";
}

// Declared ahead for the same reason as the list overload: a quote holds blocks, so the overloads
// for one block and for a vector of blocks call each other.
std::string describe(const NoteBlock& block);

// Ends every block with a semicolon, the last one included; no blocks give an empty string.
std::string describe(const std::vector<NoteBlock>& blocks)
{
    std::string out;
    for (const NoteBlock& block : blocks)
        out += describe(block) + "; ";
    return out;
}

// Tries the alternatives of the block's variant one after another and returns at the first that
// fits. Quotes and lists recurse, so the text shows the whole tree below the block.
std::string describe(const NoteBlock& block)
{
    if (const auto* heading = std::get_if<NoteBlock::Heading>(&block.value))
        return "heading(" + quoted(heading->text) + ")";
    if (const auto* paragraph = std::get_if<NoteBlock::Paragraph>(&block.value)) {
        std::string out = "paragraph(";
        for (const QString& line : paragraph->lines)
            out += quoted(line) + " ";
        return out + ")";
    }
    if (const auto* code = std::get_if<NoteBlock::Code>(&block.value))
        return "code(" + quoted(code->text) + ")";
    if (const auto* quote = std::get_if<NoteBlock::Quote>(&block.value))
        return "quote[" + describe(quote->blocks) + "]";
    if (const auto* list = std::get_if<NoteList>(&block.value))
        return describe(*list);
    // The table is what remains after the tests above. A new alternative in the variant needs its
    // own branch before this line, or std::get throws std::bad_variant_access while a message is
    // being built.
    const auto& table = std::get<NoteTable>(block.value);
    std::string out = "table(" + table.head.join(u'|').toStdString() + "; align";
    // Prints L for leading and C for center; whatever is left, which is trailing, becomes T.
    for (const Align align : table.align)
        out += align == Align::leading ? " L" : align == Align::center ? " C" : " T";
    for (const QStringList& row : table.rows)
        out += "; " + row.join(u'|').toStdString();
    return out + ")";
}

NoteBlock heading(const QString& text)
{
    // The inner braces make the variant alternative, the outer ones the block around it. The other
    // block builders follow the same pattern.
    return {NoteBlock::Heading{text}};
}

NoteBlock paragraph(const QStringList& lines)
{
    return {NoteBlock::Paragraph{lines}};
}

NoteBlock code(const QString& text)
{
    return {NoteBlock::Code{text}};
}

NoteBlock quote(std::vector<NoteBlock> blocks)
{
    return {NoteBlock::Quote{std::move(blocks)}};
}

// Takes the parts first because nearly all callers give them, while the struct has the box first.
// Without a second argument the item has no box, which differs from false, a box that is not
// ticked.
NoteItem item(std::vector<NoteItem::Part> parts, std::optional<bool> box = std::nullopt)
{
    return {box, std::move(parts)};
}

NoteItem item(const QString& text)
{
    // Naming the vector type selects the overload above; passing the bare text would call this
    // function again without end.
    return item(std::vector<NoteItem::Part>{text});
}

NoteList bullets(std::vector<NoteItem> items)
{
    // Bullets have no number to keep, so start gets the fixed value 1.
    return {false, 1, std::move(items)};
}

NoteList ordered(int start, std::vector<NoteItem> items)
{
    return {true, start, std::move(items)};
}

// A list can stand in two places: as a block of its own, which needs this wrapper, or as a part
// inside an item, where the bare NoteList is used.
NoteBlock block(NoteList list)
{
    return {std::move(list)};
}

// Takes its arguments in the order of the table's fields. Each inner list in rows is one row, and
// an empty rows means a table of header and separator alone.
NoteBlock table(QStringList head, QList<Align> align, QList<QStringList> rows)
{
    return {NoteTable{std::move(head), std::move(align), std::move(rows)}};
}

// One row of the table below: the name labels a failure, the note is raw text with its line
// breaks, and blocks is the complete expected result, so a surplus block fails the case as well.
struct BlockCase {
    const char* name;
    QString note;
    std::vector<NoteBlock> blocks;
};

} // namespace

// GoogleTest finds this by argument-dependent lookup, which does not search the unnamed namespace
// above; moved in there, it would be ignored and blocks would print as raw bytes.
void PrintTo(const NoteBlock& block, std::ostream* out)
{
    *out << describe(block);
}

TEST(NoteTest, ParseBlocksFollowsTheDialect)
{
    // Some cases come in pairs around a limit. Nine digits always fit a 32-bit int, as 999999999
    // is below 2147483647, while ten may not, so the longer number stays text. A marker indented
    // by one space is a sibling and by two a child. An Arabic-Indic three counts as a digit for
    // the marker, yet the list starts at 1. Uneven table rows take the header's width: with two
    // columns, one cell gains an empty one and a third is dropped.
    const std::vector<BlockCase> cases = {
        {"empty note", "", {}},
        {"blank lines only", "  \n\t\n\u2028", {}},

        {"fence drops its info string and keeps blank lines", "```js\nlet a = 1\n\n```", {code("let a = 1\n")}},
        {"fence keeps indentation and trailing spaces", "~~~\n  a  \n~~~", {code("  a  ")}},
        {"unclosed tilde fence runs to the end", "~~~\na\n```\nb", {code("a\n```\nb")}},
        {"tilde fence does not close backticks", "```\na\n~~~\nb\n```\nafter", {code("a\n~~~\nb"), paragraph({"after"})}},
        {"longer fence or a word after the marker closes", "```\na\n````\n```\nb\n  ``` end", {code("a"), code("b")}},
        {"empty fence", "```\n```", {code("")}},

        {"indented heading with closing hashes", "   ### Title ###", {heading("Title")}},
        {"four spaces make no heading", "    # x", {paragraph({"# x"})}},
        {"hash without space is text", "#x", {paragraph({"#x"})}},
        {"seven hashes are text", "####### x", {paragraph({"####### x"})}},
        {"heading with empty text", "# ", {heading("")}},
        {"hashes only, then spaces", "###   ", {heading("")}},
        {"hash inside the text stays", "# a #b", {heading("a #b")}},
        {"every level is a heading", "###### six", {heading("six")}},

        {"quote with an empty quote line", "> a\n>\n> b", {quote({paragraph({"a"}), paragraph({"b"})})}},
        {"quote in a quote", "> > x", {quote({quote({paragraph({"x"})})})}},
        {"paragraph then quote", "a\n> b", {paragraph({"a"}), quote({paragraph({"b"})})}},
        {"quote without a space", ">a", {quote({paragraph({"a"})})}},
        {"quote holds a list and a heading", "> # h\n> - x", {quote({heading("h"), block(bullets({item("x")}))})}},
        {"blank line ends a quote", "> a\n\n> b", {quote({paragraph({"a"})}), quote({paragraph({"b"})})}},

        {"bullets mix", "- a\n* b\n+ c", {block(bullets({item("a"), item("b"), item("c")}))}},
        {"bullet then number makes two lists", "- a\n1. b", {block(bullets({item("a")})), block(ordered(1, {item("b")}))}},
        {"ordered list keeps its first number", "3. a\n7. b", {block(ordered(3, {item("a"), item("b")}))}},
        {"ordered list may start at zero", "0. a", {block(ordered(0, {item("a")}))}},
        {"dot and parenthesis mix", "1) a\n2. b", {block(ordered(1, {item("a"), item("b")}))}},
        {"digits of another script start at one", "\u0663. a", {block(ordered(1, {item("a")}))}},
        {"ten digits are not a marker", "1234567890. x", {paragraph({"1234567890. x"})}},
        {"nine digits are", "123456789. x", {block(ordered(123456789, {item("x")}))}},
        {"marker needs whitespace after it", "-a", {paragraph({"-a"})}},

        {"nested list and continuation", "- a\n  - b\n  c",
         {block(bullets({item({"a", bullets({item("b")}), "c"})}))}},
        {"unindented line ends the list", "- a\nc", {block(bullets({item("a")})), paragraph({"c"})}},
        {"a tab counts four", "- a\n\t- b", {block(bullets({item({"a", bullets({item("b")})})}))}},
        {"continuation after a deeper nested list attaches to the outer item", "- a\n    - b\n  c",
         {block(bullets({item({"a", bullets({item("b")}), "c"})}))}},
        {"deeper line of the other kind starts a second nested list", "- a\n  - b\n  1. c",
         {block(bullets({item({"a", bullets({item("b")}), ordered(1, {item("c")})})}))}},
        {"one space of indent is still a sibling", "- a\n - b", {block(bullets({item("a"), item("b")}))}},
        {"nested list returns to the outer list", "- a\n  - b\n- c",
         {block(bullets({item({"a", bullets({item("b")})}), item("c")}))}},
        {"blank line ends a list", "- a\n\n- b", {block(bullets({item("a")})), block(bullets({item("b")}))}},

        {"check boxes", "- [ ] buy\n- [X] sell\n- [x]",
         {block(bullets({item({"buy"}, false), item({"sell"}, true), item({""}, true)}))}},
        {"box without whitespace after it is text", "- [x]y", {block(bullets({item("[x]y")}))}},
        {"numbered item with a box", "1. [ ] a", {block(ordered(1, {item({"a"}, false)}))}},

        {"table with alignment and uneven rows", "| a | b |\n|:--|--:|\n| 1 |\n| 2 | 3 | 4 |",
         {table({"a", "b"}, {Align::leading, Align::trailing}, {{"1", ""}, {"2", "3"}})}},
        {"centred column and rows without outer pipes", "a | b\n:-: | ---\n1 | 2",
         {table({"a", "b"}, {Align::center, Align::leading}, {{"1", "2"}})}},
        {"separator with another cell count is text", "| a | b |\n|---|", {paragraph({"| a | b |", "|---|"})}},
        {"separator cell of a colon only is text", "| a |\n| : |", {paragraph({"| a |", "| : |"})}},
        {"separator cell of a letter is text", "| a |\n| x |", {paragraph({"| a |", "| x |"})}},
        {"escaped pipe in a header cell", "| a \\| b | c |\n|---|---|", {table({"a | b", "c"}, {Align::leading, Align::leading}, {})}},
        {"pipe inside a code span", "| `a|b` | c |\n|---|---|", {table({"`a|b`", "c"}, {Align::leading, Align::leading}, {})}},
        {"table row without separator stays text", "| a |\n| b |", {paragraph({"| a |", "| b |"})}},
        {"second header below a table becomes rows", "| a |\n|---|\n| b |\n|---|",
         {table({"a"}, {Align::leading}, {{"b"}, {"---"}})}},
        {"a list line ends the table", "| a |\n|---|\n| 1 |\n- x",
         {table({"a"}, {Align::leading}, {{"1"}}), block(bullets({item("x")}))}},

        {"paragraph lines are trimmed and kept apart", "  one  \ntwo\n\nthree", {paragraph({"one", "two"}), paragraph({"three"})}},
        {"list ends a paragraph", "p\n- a", {paragraph({"p"}), block(bullets({item("a")}))}},
        {"heading ends a paragraph", "p\n# h", {paragraph({"p"}), heading("h")}},
        {"quote ends a paragraph", "p\n> q", {paragraph({"p"}), quote({paragraph({"q"})})}},
        {"fence ends a paragraph", "p\n```\nx\n```", {paragraph({"p"}), code("x")}},
        {"table ends a paragraph", "p\n| a |\n|---|", {paragraph({"p"}), table({"a"}, {Align::leading}, {})}},

        {"CRLF is one line break", "a\r\nb", {paragraph({"a", "b"})}},
        {"a lone CR stays inside its line", "a\rb", {paragraph({"a\rb"})}},
        {"a line break inside a line stops a heading", "# a\u2028b", {paragraph({"# a\u2028b"})}},
        {"a lone CR inside a line stops a list item", "- a\rb", {paragraph({"- a\rb"})}},
        {"\\s takes the Mongolian vowel separator", "\u180E# x", {heading("x")}},
    };
    for (const BlockCase& c : cases) {
        // Adds the case's name to each failure in this pass of the loop; the expectation itself
        // does not mention it.
        SCOPED_TRACE(c.name);
        // Splitting is part of what is tested: the cases with CRLF, a lone CR or U+2028 depend on
        // where noteLines breaks the text and on what it leaves inside a line.
        const std::vector<NoteBlock> blocks = parseBlocks(noteLines(c.note));
        // Puts both trees below each other in the same notation, so the first difference is easy
        // to spot.
        EXPECT_EQ(blocks, c.blocks) << "got " << describe(blocks) << "\nwanted " << describe(c.blocks);
    }
}

// Nests quotes and then lists twenty deep and counts the levels that come back. Past the limit the
// markers must survive as text, so no part of the note gets lost.
TEST(NoteTest, DeepNestingStopsAtTheLimit)
{
    // Twenty markers: sixteen become quotes, the rest stay text in the innermost quote.
    QString line;
    for (int k = 0; k < 20; ++k)
        line += QStringLiteral("> ");
    line += u'x';
    // Two equal lines show that the lines stay together at every level: the innermost quote ends
    // with one paragraph of two lines, not with two quotes.
    std::vector<NoteBlock> blocks = parseBlocks({line, line});
    int depth = 0;
    // The size test comes first, so blocks[0] is not read from an empty vector. The loop ends at
    // the innermost quote's content, a paragraph.
    while (blocks.size() == 1 && std::holds_alternative<NoteBlock::Quote>(blocks[0].value)) {
        // Copies the inner blocks out before assigning. They live inside blocks itself, so
        // assigning them directly would destroy the source during the assignment.
        std::vector<NoteBlock> inner = std::get<NoteBlock::Quote>(blocks[0].value).blocks;
        blocks = std::move(inner);
        ++depth;
    }
    EXPECT_EQ(depth, maxNoteNesting);
    // Four markers are left of twenty at a limit of sixteen. This text is written out, so it has
    // to change with maxNoteNesting, while the counts in the list half follow the constant.
    EXPECT_EQ(blocks, std::vector<NoteBlock>{paragraph({"> > > > x", "> > > > x"})});

    QStringList lines;
    // Line k is indented by 2 * k spaces and carries k as its text: "- 0", then "  - 1", up to "-
    // 19" after 38 spaces. Each line is thus a child of the one before.
    for (int k = 0; k < 20; ++k)
        lines.append(QString(2 * k, u' ') + QStringLiteral("- ") + QString::number(k));
    NoteList list = parseList(lines, 0).list;
    // Starts at one because the list just parsed is itself a level; depth above starts at zero
    // because the top vector is not a quote.
    int levels = 1;
    // Every level has a single item with its text in parts[0] and the nested list in parts[1]. At
    // the deepest level parts[1] is text, which ends the loop.
    while (list.items.back().parts.size() > 1 && std::holds_alternative<NoteList>(list.items.back().parts[1])) {
        // A copy for the same reason as with the quotes: the nested list is owned by the list
        // about to be overwritten.
        NoteList inner = std::get<NoteList>(list.items.back().parts[1]);
        list = std::move(inner);
        ++levels;
    }
    EXPECT_EQ(levels, maxNoteNesting);
    // The deepest list keeps the lines it could not nest as continuation text.
    EXPECT_EQ(list.items.back().parts.size(), size_t(1 + 20 - maxNoteNesting));
    // The line loses its indentation but keeps its marker, since it was not read as an item.
    EXPECT_EQ(std::get<QString>(list.items.back().parts.back()), QStringLiteral("- 19"));
}

// Starts in the middle of the lines, which shows that parseList counts from the given index and
// not from the first line.
TEST(NoteTest, ParseListReportsTheNextLine)
{
    const QStringList lines = {"intro", "- a", "  more", "b"};
    const ParsedList parsed = parseList(lines, 1);
    EXPECT_EQ(parsed.next, 3);
    EXPECT_EQ(parsed.list, bullets({item({"a", "more"})}));
}

// Gives parseItem the text behind a list marker. A box counts only before whitespace or the end of
// the text; otherwise its brackets stay in the text and the box is absent.
TEST(NoteTest, ParseItemReadsTheCheckBox)
{
    const struct {
        QString text;
        ParsedItem item;
    } cases[] = {
        {"plain", {std::nullopt, {QStringLiteral("plain")}}},
        {"[ ] later", {false, {QStringLiteral("later")}}},
        {"[X] done", {true, {QStringLiteral("done")}}},
        {"[x]", {true, {QString()}}},
        {"[x]done", {std::nullopt, {QStringLiteral("[x]done")}}},
        {"[y] no", {std::nullopt, {QStringLiteral("[y] no")}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseItem(c.text), c.item) << c.text.toStdString();
}

TEST(NoteTest, TableCellsSplitAtSeparatingPipes)
{
    const struct {
        QString line;
        // No value means the line has no separating pipe and is no table row. An empty list is
        // something else: "|" has a pipe but no cell.
        std::optional<QStringList> cells;
    } cases[] = {
        {"| a | b |", QStringList{"a", "b"}},
        {"a | b", QStringList{"a", "b"}},
        {"|", QStringList{}},
        {"| a", QStringList{"a"}},
        {"a |", QStringList{"a"}},
        {"a || b", QStringList{"a", "", "b"}},
        {"  ", std::nullopt},
        {"plain", std::nullopt},
        {"a \\| b", std::nullopt},
        {"`a|b`", std::nullopt},
        {"a \\| b | c \\|", QStringList{"a | b", "c |"}},
        {"a \\x | b", QStringList{"a \\x", "b"}},
        {"``a|`b``|c", QStringList{"``a|`b``", "c"}},
        {"`a \\| b` | c", QStringList{"`a | b`", "c"}},
        {"`a|b", QStringList{"`a", "b"}},
        {"``a``` | b", QStringList{"``a```", "b"}},
    };
    // The cases cover how a pipe loses its force. An escaped one turns into a plain pipe in the
    // cell, even in a code span. A span opened by two backticks closes only at two, so in
    // ``a|`b``|c just the last pipe splits. A backtick that is never closed opens no span, and the
    // pipe after it splits.
    for (const auto& c : cases)
        EXPECT_EQ(tableCells(c.line), c.cells) << c.line.toStdString();
}

TEST(NoteTest, TableHeadNeedsAMatchingSeparator)
{
    // The header is the last line here, so the lookup of the separator must stop at the end of the
    // list.
    EXPECT_FALSE(tableHead({"| a |"}, 0));
    // The separator "|" has no cells and the header has one; the next check has it the other way
    // round. The counts must agree in both.
    EXPECT_FALSE(tableHead({"| a |", "|"}, 0));
    EXPECT_FALSE(tableHead({"|", "|---|"}, 0));
    // A separator cell needs a dash; a colon alone sets no alignment.
    EXPECT_FALSE(tableHead({"| a |", "|:|"}, 0));
    const std::optional<NoteTable> head = tableHead({"| a | b | c |", "| :-: | --: | :--- |"}, 0);
    // An assertion, not an expectation, because the lines below dereference the optional.
    ASSERT_TRUE(head);
    EXPECT_EQ(head->head, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(head->align, (QList<Align>{Align::center, Align::trailing, Align::leading}));
    // tableHead reads the header and the separator only; the rows are left for parseTable to fill.
    EXPECT_TRUE(head->rows.isEmpty());
    // Both lines are consumed although no row follows, so parsing goes on behind the separator.
    EXPECT_EQ(parseTable({"| a |", "|---|"}, 0).next, 2);
}

// Pieces alternate between unmatched and matched and begin and end with an unmatched one, empty if
// need be. So n matches give 2n + 1 pieces, matches sit at odd indexes, and joining all pieces
// restores the text.
TEST(NoteTest, SplitMatchesAlternatesAndRejoins)
{
    const QRegularExpression digits = makePattern(QStringLiteral("\\d+"));
    const QList<TextPiece> pieces = splitMatches(QStringLiteral("12a3"), digits);
    // Two matches in "12a3" give five pieces; the empty ones at both ends keep the alternation.
    const QList<TextPiece> expected = {{"", false}, {"12", true}, {"a", false}, {"3", true}, {"", false}};
    EXPECT_EQ(pieces, expected);
    EXPECT_EQ(splitMatches(QStringLiteral("none"), digits), (QList<TextPiece>{{"none", false}}));
}

TEST(NoteTest, CaptureGroupsMarkGroupsThatTookNoPart)
{
    const auto groups = captureGroups(QStringLiteral("- [x]"), checkboxPattern());
    // The box must open the text: behind a list marker the pattern finds nothing, so the marker
    // has to be removed first.
    EXPECT_FALSE(groups);
    const auto box = captureGroups(QStringLiteral("[x]"), checkboxPattern());
    ASSERT_TRUE(box);
    ASSERT_EQ(box->size(), 3u);
    EXPECT_EQ((*box)[0], QStringLiteral("[x]"));
    EXPECT_EQ((*box)[1], QStringLiteral("x"));
    // The last group took no part in the match, which is reported as no value and not as an empty
    // string, so a caller can tell the two apart.
    EXPECT_EQ((*box)[2], std::nullopt);
}

TEST(NoteTest, PatternsUseUnicodeClasses)
{
    // \s takes a no-break space and \d any decimal digit, as in ICU.
    EXPECT_TRUE(listPattern().match(QStringLiteral("\u00A0- a")).hasMatch());
    EXPECT_TRUE(listPattern().match(QStringLiteral("\u0661. a")).hasMatch());
    // Two spaces count 1 each and the tab a flat 4, which makes 6. Moving to the next tab stop
    // would give 4 instead.
    EXPECT_EQ(indentWidth(QStringLiteral("  \tx")), 6);
    // A wide ideographic space counts 1 like other whitespace; only the tab is special.
    EXPECT_EQ(indentWidth(QStringLiteral("\u3000x")), 1);
    EXPECT_EQ(indentWidth(QStringLiteral("x ")), 0);
}

TEST(NoteTest, StartsWithComparesWholeCharacters)
{
    EXPECT_TRUE(startsWith(QStringLiteral("````"), QStringLiteral("```")));
    EXPECT_TRUE(startsWith(QStringLiteral("```"), QStringLiteral("```")));
    // U+0301 is a combining accent that joins the backtick before it into one character, so the
    // text no longer begins with three plain backticks. In the next check the accent sits on the
    // third one, where a comparison by code units would still succeed.
    EXPECT_FALSE(startsWith(QStringLiteral("``\u0301`"), QStringLiteral("```")));
    EXPECT_FALSE(startsWith(QStringLiteral("```\u0301"), QStringLiteral("```")));
}

TEST(NoteTest, LineSplitting)
{
    // A final line break leaves an empty last line, so joining the lines keeps it.
    EXPECT_EQ(noteLines(QStringLiteral("a\r\nb\n")), (QStringList{"a", "b", ""}));
    EXPECT_EQ(noteLines(QStringLiteral("a\rb")), (QStringList{"a\rb"}));
    // Even a null string gives one empty line, so the result has a first element here too.
    EXPECT_EQ(noteLines(QString()), (QStringList{""}));
}

// The preview has rules of its own and differs from parseBlocks in places: closing hashes stay,
// and a line inside a fence loses its list marker like any other line. A table header with only
// empty cells ends the search with no preview, while blank lines and separator rows are passed
// over.
TEST(NoteTest, PreviewSummarisesTheFirstLine)
{
    const struct {
        const char* name;
        std::optional<QString> note;
        std::optional<QString> preview;
    } cases[] = {
        {"no note", std::nullopt, std::nullopt},
        {"empty note", QString(), std::nullopt},
        {"blank lines", QStringLiteral(" \n\t\n"), std::nullopt},
        {"check box and strong", QStringLiteral("- [ ] Buy **milk**"), QStringLiteral("Buy milk")},
        {"quoted heading", QStringLiteral("> ## Plan"), QStringLiteral("Plan")},
        {"nested quote markers", QStringLiteral("> > >quoted"), QStringLiteral("quoted")},
        {"numbered item", QStringLiteral("12) first"), QStringLiteral("first")},
        {"link becomes its label", QStringLiteral("Read [the docs](https://a.b/c_d)"), QStringLiteral("Read the docs")},
        {"web address keeps its underscores", QStringLiteral("See https://a.b/c_d_e"), QStringLiteral("See https://a.b/c_d_e")},
        {"strikethrough and code lose their marks", QStringLiteral("~~old~~ new `x`"), QStringLiteral("old new x")},
        {"underscores inside words stay", QStringLiteral("snake_case and _it_ or *b*"), QStringLiteral("snake_case and it or b")},
        {"a fence is skipped, its code is not", QStringLiteral("```js\nlet a = 1\n```"), QStringLiteral("let a = 1")},
        {"lines inside a fence count like any line", QStringLiteral("```\n- item\n```"), QStringLiteral("item")},
        {"table header cells", QStringLiteral("| a | | b |\n|-|-|-|"), QStringLiteral("a \u00B7 b")},
        {"table with empty header gives none", QStringLiteral("| | |\n|-|-|\nnext"), std::nullopt},
        {"separator row only", QStringLiteral("|---|---|"), std::nullopt},
        {"separator rows are skipped", QStringLiteral("|---|\nafter"), QStringLiteral("after")},
        {"table row without separator stays", QStringLiteral("|a|b|"), QStringLiteral("|a|b|")},
        {"image stays written out", QStringLiteral("![pic](u)"), QStringLiteral("![pic](u)")},
        {"closing hashes stay", QStringLiteral("## Title ##"), QStringLiteral("Title ##")},
        {"leading blank lines and spaces", QStringLiteral("\n\n  text  "), QStringLiteral("text")},
        {"CRLF before a separator row", QStringLiteral("| a |\r\n|---|\r\n"), QStringLiteral("a")},
        {"a lone CR stays in the line", QStringLiteral("a\rb"), QStringLiteral("a\rb")},
        {"a line of marks only gives none", QStringLiteral("**"), std::nullopt},
        {"heading marker after a check box stays", QStringLiteral("- [x] # not a heading"), QStringLiteral("# not a heading")},
    };
    // Failures show the name because the note itself may be absent.
    for (const auto& c : cases)
        EXPECT_EQ(notePreview(c.note), c.preview) << c.name;
}

TEST(NoteTest, PlainTextDropsAttributes)
{
    InlineRun strong = InlineRun::plain(QStringLiteral("b"));
    strong.strong = true;
    EXPECT_EQ(plainText({InlineRun::plain(QStringLiteral("a ")), strong}), QStringLiteral("a b"));
    // Qt treats a null and an empty QString as equal, so this accepts either.
    EXPECT_EQ(plainText({}), QString());
}
