/*
 * Feeds random and extreme notes to the parser and the inline renderer and checks properties that
 * hold for any input, not exact results. A note is parsed into blocks, their lines are collected
 * through nested quotes and lists, and the runs of each line are checked. A further test compares
 * a fast check for block starts with the patterns it stands for. The seeds are fixed, so a failing
 * note comes up again on the next run with the same standard library.
 */
#include "notes/InlineMarkdown.h"
#include "notes/Note.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Runs are maximal and never empty; breaking that would show as doubled or lost formatting.
void expectWellFormed(const InlineText& runs)
{
    for (qsizetype k = 0; k < runs.size(); ++k) {
        ASSERT_FALSE(runs[k].text.isEmpty());
        if (k > 0) {
            // Two neighbours with the same attributes should have been one run.
            ASSERT_FALSE(runs[k].sameAttributes(runs[k - 1]));
        }
        // QUrl gives the scheme in lower case, so three plain comparisons are enough.
        if (!runs[k].link.isEmpty()) {
            const QString scheme = runs[k].link.scheme();
            ASSERT_TRUE(scheme == u"http" || scheme == u"https" || scheme == u"mailto") << scheme.toStdString();
        }
    }
}

// Every line of text the parser hands to the renderer, as the renderer would pass it on.
void renderLines(const std::vector<NoteBlock>& blocks, QStringList& out);

// Walks text and nested lists in the order they stand in the item, and calls itself once for each
// level of nesting.
void renderList(const NoteList& list, QStringList& out)
{
    for (const NoteItem& item : list.items) {
        for (const NoteItem::Part& part : item.parts) {
            if (const QString* line = std::get_if<QString>(&part))
                out.append(*line);
            else
                renderList(std::get<NoteList>(part), out);
        }
    }
}

// Kinds of block without a branch here add no lines. A new kind that holds inline text needs a
// branch, or its text goes unchecked.
void renderLines(const std::vector<NoteBlock>& blocks, QStringList& out)
{
    for (const NoteBlock& block : blocks) {
        if (const auto* heading = std::get_if<NoteBlock::Heading>(&block.value))
            out.append(heading->text);
        else if (const auto* paragraph = std::get_if<NoteBlock::Paragraph>(&block.value))
            out.append(paragraph->lines);
        else if (const auto* quote = std::get_if<NoteBlock::Quote>(&block.value))
            renderLines(quote->blocks, out);
        else if (const auto* list = std::get_if<NoteList>(&block.value))
            renderList(*list, out);
        else if (const auto* table = std::get_if<NoteTable>(&block.value)) {
            out.append(table->head);
            for (const QStringList& row : table->rows) {
                // A row must have been brought to the width of the head, whatever number of cells
                // was written.
                EXPECT_EQ(row.size(), table->head.size());
                out.append(row);
            }
        }
    }
}

void exercise(const QString& note)
{
    const std::vector<NoteBlock> blocks = parseBlocks(noteLines(note));
    QStringList lines;
    renderLines(blocks, lines);
    for (const QString& line : lines)
        expectWellFormed(inlineText(line));
    // A note with nothing to show must give std::nullopt, never a blank preview.
    const std::optional<QString> preview = notePreview(note);
    if (preview) {
        EXPECT_FALSE(preview->trimmed().isEmpty());
    }
}

// Taking a QString lets the notes below be written as plain literals and joined with +.
QString repeated(const QString& unit, int times)
{
    return unit.repeated(times);
}

} // namespace

TEST(NoteFuzzTest, RandomNotesParseAndRender)
{
    // Characters that mean something to the grammar or to md4c, and a few that are hard on
    // UTF-16 and line-break handling.
    const QString alphabet = QStringLiteral("#>-*+_`~|[]()!\\:.<>&;@/ \t\n\n\r0123456789axX\u2028\u00A0\u0301") + QChar(0)
        + QStringLiteral("\U0001F600");
    // Whole tokens that single random characters would rarely spell.
    const QStringList fragments = {"```", "~~~", "> ", "- [ ] ", "1. ", "| a |", "|---|", "**", "https://a.b/c",
                                   "[l](https://x.y)", "![i](u)", "&amp;", "<https://a.b>", "\\|", "    ", "\r\n"};
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        QString note;
        const int length = std::uniform_int_distribution<int>(0, 200)(random);
        // The drawn length is a lower bound: the longest fragment has 16 units, so a note can end
        // up to 15 units beyond it.
        while (note.size() < length) {
            // One draw in four adds a fragment. The others add one UTF-16 unit, so the two halves
            // of the emoji are drawn apart and unpaired surrogates occur.
            if (std::uniform_int_distribution<int>(0, 3)(random) == 0)
                note += fragments[std::uniform_int_distribution<int>(0, int(fragments.size()) - 1)(random)];
            else
                note += alphabet[std::uniform_int_distribution<int>(0, int(alphabet.size()) - 1)(random)];
        }
        SCOPED_TRACE(note.toStdString());
        exercise(note);
        // Single lines straight into the inline renderer, including the ones no block holds.
        expectWellFormed(inlineText(note));
    }
}

TEST(NoteFuzzTest, BlockStartTestAgreesWithThePatterns)
{
    // startsBlock skips the expressions for lines that cannot match; it must agree with them.
    const QString alphabet = QStringLiteral("#>-*+`~ \t1.)x\u00A0\u0085\u180E\u2028\u3000\u0663\U0001D7CE\u200B");
    std::mt19937 random(99);
    for (int round = 0; round < 20000; ++round) {
        QString line;
        // Short lines of mostly meaningful characters give many matches and near misses; the empty
        // line is among them.
        const int length = std::uniform_int_distribution<int>(0, 8)(random);
        while (line.size() < length)
            line += alphabet[std::uniform_int_distribution<int>(0, int(alphabet.size()) - 1)(random)];
        // The slow answer that startsBlock has to reproduce: a line starts a block if one of the
        // four patterns matches.
        const bool byPatterns = fencePattern().match(line).hasMatch() || headingPattern().match(line).hasMatch()
            || quotePattern().match(line).hasMatch() || listPattern().match(line).hasMatch();
        ASSERT_EQ(startsBlock(line), byPatterns) << line.toStdString();
    }
}

// Nothing here measures time. Input that makes the work explode shows as a test that does not end,
// and nesting that is too deep as a crash.
TEST(NoteFuzzTest, AdversarialNotesFinish)
{
    // Item k is indented by 2k blanks, so each one is written a level below the last, down to 598
    // blanks.
    QString nestedList;
    for (int k = 0; k < 300; ++k)
        nestedList += QString(2 * k, u' ') + QStringLiteral("- item\n");
    // Runs of 120 down to 1 backticks, each of a different length. A code span closes only with a
    // run as long as its opening, so each search for a partner is in vain.
    QString decreasingTicks;
    for (int k = 120; k > 0; --k)
        decreasingTicks += QString(k, u'`') + u'|';

    const QStringList notes = {
        repeated(">", 20000),
        repeated("> ", 10000) + "x",
        repeated("> - ", 5000),
        nestedList,
        repeated("a*", 50000),
        repeated("**a", 20000),
        repeated("_", 20000),
        repeated("```\n", 2000),
        "```\n" + repeated("line\n", 5000),
        repeated("|", 20000) + "\n" + repeated("|-", 10000),
        repeated("| a ", 5000) + "\n" + repeated("|---", 5000) + "\n" + repeated("| 1 ", 5000),
        repeated("`", 20000),
        repeated("` ", 10000),
        decreasingTicks,
        repeated("[", 20000),
        repeated("[a](", 5000),
        repeated("![", 10000),
        repeated("http://", 3000),
        repeated("https://a.b/", 2000) + ".",
        repeated("<", 20000),
        repeated("&#", 10000),
        repeated("\\", 20000),
        repeated("~~", 10000),
        repeated("- [x] ", 5000),
        repeated("# ", 10000) + "#",
        "#" + repeated(" ", 20000) + "x",
        repeated("\r", 10000) + repeated("\u2028", 10000),
        repeated("a\n", 20000),
    };
    for (const QString& note : notes) {
        // The notes reach 100,000 characters, so the trace shows only their beginning.
        SCOPED_TRACE(note.left(40).toStdString());
        exercise(note);
        // The whole note also goes in as one text, since the block parser would split it or take
        // its markers away before the inline renderer saw them.
        expectWellFormed(inlineText(note));
    }
}
