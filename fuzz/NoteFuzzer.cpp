#include "FuzzSupport.h"

#include "notes/Note.h"

#include <algorithm>

namespace {

void checkList(const NoteList& list, int level);

bool isTrimmedLine(const QString& line)
{
    return !line.isEmpty() && line == line.trimmed() && !line.contains(u'\n');
}

void checkCells(const QStringList& cells)
{
    for (const QString& cell : cells)
        FUZZ_CHECK(cell == cell.trimmed() && !cell.contains(u'\n'));
}

// What the renderer relies on: every line of text is one line, paragraphs hold no blank line,
// lists are never empty and every item starts with its own text, table rows are as wide as the
// header, and nesting stays bounded however deep the markers go.
void checkBlocks(const std::vector<NoteBlock>& blocks, int level)
{
    FUZZ_CHECK(level <= maxNoteNesting + 1);
    for (const NoteBlock& block : blocks) {
        if (const auto* heading = std::get_if<NoteBlock::Heading>(&block.value)) {
            FUZZ_CHECK(!heading->text.contains(u'\n'));
        } else if (const auto* paragraph = std::get_if<NoteBlock::Paragraph>(&block.value)) {
            FUZZ_CHECK(!paragraph->lines.isEmpty());
            for (const QString& line : paragraph->lines)
                FUZZ_CHECK(isTrimmedLine(line));
        } else if (const auto* quote = std::get_if<NoteBlock::Quote>(&block.value)) {
            checkBlocks(quote->blocks, level + 1);
        } else if (const auto* list = std::get_if<NoteList>(&block.value)) {
            checkList(*list, level + 1);
        } else if (const auto* table = std::get_if<NoteTable>(&block.value)) {
            FUZZ_CHECK(!table->head.isEmpty());
            FUZZ_CHECK(table->align.size() == table->head.size());
            checkCells(table->head);
            for (const QStringList& row : table->rows) {
                FUZZ_CHECK(row.size() == table->head.size());
                checkCells(row);
            }
        }
    }
}

void checkList(const NoteList& list, int level)
{
    FUZZ_CHECK(level <= maxNoteNesting + 1);
    FUZZ_CHECK(!list.items.empty());
    FUZZ_CHECK(list.ordered ? list.start >= 0 : list.start == 1);
    for (const NoteItem& item : list.items) {
        FUZZ_CHECK(!item.parts.empty());
        const QString* text = std::get_if<QString>(&item.parts.front());
        FUZZ_CHECK(text && !text->contains(u'\n'));
        for (size_t k = 1; k < item.parts.size(); ++k) {
            if (const QString* continuation = std::get_if<QString>(&item.parts[k]))
                FUZZ_CHECK(isTrimmedLine(*continuation));
            else
                checkList(std::get<NoteList>(item.parts[k]), level + 1);
        }
    }
}

bool allBlank(const QStringList& lines)
{
    return std::all_of(lines.begin(), lines.end(), [](const QString& line) { return line.trimmed().isEmpty(); });
}

}  // namespace

// A task's note, as the server sends it: parsed into blocks each time it is drawn, and cut to a
// one-line preview for every row. Both must end for any text, and their results must be sound.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString note = fuzz::text(data, size);
    const QStringList lines = noteLines(note);
    FUZZ_CHECK(!lines.isEmpty());

    const std::vector<NoteBlock> blocks = parseBlocks(lines);
    checkBlocks(blocks, 0);
    // Every line that is not blank belongs to some block.
    FUZZ_CHECK(blocks.empty() == allBlank(lines));
    FUZZ_CHECK(parseBlocks(lines) == blocks);

    const std::optional<QString> preview = notePreview(note);
    if (preview)
        FUZZ_CHECK_SHOW(isTrimmedLine(*preview), preview->toUtf8());
    if (allBlank(lines))
        FUZZ_CHECK(!preview);
    // The preview cuts its own lines; it must cut them as the parser's line splitting does.
    const bool keepsCarriageReturns =
        std::any_of(lines.begin(), lines.end(), [](const QString& line) { return line.endsWith(u'\r'); });
    if (!keepsCarriageReturns)
        FUZZ_CHECK(notePreview(lines.join(u'\n')) == preview);
    return 0;
}
