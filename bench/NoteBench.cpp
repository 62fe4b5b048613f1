#include "notes/Note.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int noteLength = 10000;

// A note of every block kind, in the proportions a long note has: mostly prose and lists,
// some code, quotes and a table, with inline markup and links in the lines.
QString mixedNote()
{
    const QStringList pieces = {
        "## Trip to Lisbon\n",
        "Book the **flights** before Friday and check the *baggage* rules on https://www.example.com/bags.\n"
        "Ask Sam about the `visa` forms; the old ~~hotel~~ is closed.\n\n",
        "- [x] passports\n- [ ] travel insurance with [the broker](https://broker.example.org/q?id=42)\n"
        "- adapters\n  - two for the laptop\n  - one spare\n- snacks\n\n",
        "1. pack\n2. water the plants\n3. lock up\n\n",
        "> Remember: the museum is closed on Mondays.\n> > And the tram stops at 23:00.\n\n",
        "```sh\nrsync -av ~/photos/ backup:/photos/\nls -la | grep \"2024\"\n```\n\n",
        "| Day | Plan | Budget |\n|:--|:-:|--:|\n| Mon | Alfama | 40 |\n| Tue | Sintra | 65 |\n| Wed | beach |\n\n",
        "Plain notes about the week go here, written without any markup at all, just long lines of "
        "text that wrap in the inspector and run on for a while before the next block starts.\n\n",
    };
    QString note;
    for (int k = 0; note.size() < noteLength; ++k)
        note += pieces[k % pieces.size()];
    note.truncate(noteLength);
    return note;
}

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
    for (auto _ : state) {
        const QStringList lines = noteLines(note);
        benchmark::DoNotOptimize(parseBlocks(lines));
    }
}

void previewOf(benchmark::State& state, const QString& note)
{
    const std::optional<QString> wrapped = note;
    for (auto _ : state)
        benchmark::DoNotOptimize(notePreview(wrapped));
}

void BM_ParseBlocksMixed10k(benchmark::State& state)
{
    parseBlocksOf(state, mixedNote());
}

void BM_ParseBlocksProse10k(benchmark::State& state)
{
    parseBlocksOf(state, prose());
}

void BM_NotePreviewMixed10k(benchmark::State& state)
{
    previewOf(state, mixedNote());
}

// The slowest road to a preview: a note whose first lines are fences and blank lines.
void BM_NotePreviewAfterFences10k(benchmark::State& state)
{
    QString note;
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
