/*
 * Times the splitting of a note into blocks and the making of its preview. The notes are built
 * before the timed loops, from mixedNote, from prose or from a run of fences, and parseBlocksOf
 * and previewOf then repeat the work on the same text.
 */
#include "BenchData.h"

#include "notes/Note.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int noteLength = 10000;

// Prose only: every line goes through the paragraph tests.
QString prose()
{
    const QStringList words = {"buy", "milk", "call", "the", "office", "about", "**invoice**", "and", "_soon_",
                               "https://a.example/x", "`code`", "later", "tomorrow", "list"};
    std::mt19937 random(7);
    QString note;
    int lineLength = 0;
    while (note.size() < noteLength) {
        note += words[std::uniform_int_distribution<int>(0, int(words.size()) - 1)(random)];
        // Counts a flat 8 per word, not its real length, so a line breaks after nine words (72 >
        // 70).
        lineLength += 8;
        if (lineLength > 70) {
            note += std::uniform_int_distribution<int>(0, 5)(random) == 0 ? QStringLiteral("\n\n") : QStringLiteral("\n");
            lineLength = 0;
        } else {
            note += u' ';
        }
    }
    note.truncate(noteLength);
    return note;
}

void parseBlocksOf(benchmark::State& state, const QString& note)
{
    // Splitting into lines is inside the loop, so its cost is part of the result.
    for (auto _ : state) {
        const QStringList lines = noteLines(note);
        benchmark::DoNotOptimize(parseBlocks(lines));
    }
}

void previewOf(benchmark::State& state, const QString& note)
{
    // Wrapped once outside the loop, so copying into the optional is not timed.
    const std::optional<QString> wrapped = note;
    for (auto _ : state)
        benchmark::DoNotOptimize(notePreview(wrapped));
}

void BM_ParseBlocksMixed10k(benchmark::State& state)
{
    parseBlocksOf(state, mixedNote(noteLength));
}

void BM_ParseBlocksProse10k(benchmark::State& state)
{
    parseBlocksOf(state, prose());
}

void BM_NotePreviewMixed10k(benchmark::State& state)
{
    previewOf(state, mixedNote(noteLength));
}

// The slowest road to a preview: a note whose first lines are fences and blank lines.
void BM_NotePreviewAfterFences10k(benchmark::State& state)
{
    QString note;
    // Stops 200 short to leave room for the last line. Each round adds 11 units, so 891 rounds
    // give 9801, and the 62 of the closing line make 9863.
    while (note.size() < noteLength - 200)
        note += QStringLiteral("```\n\n|---|\n");
    note += QStringLiteral("- [ ] Finally **the** [text](https://a.b) with https://x.y/z_z");
    previewOf(state, note);
}

} // namespace

BENCHMARK(BM_ParseBlocksMixed10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseBlocksProse10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NotePreviewMixed10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NotePreviewAfterFences10k)->Unit(benchmark::kMicrosecond);
