#include "FuzzSupport.h"

#include "notes/InlineMarkdown.h"
#include "notes/Note.h"

namespace {

// Runs are maximal and never empty, and only http, https and mailto addresses stay links.
void checkRuns(const InlineText& runs)
{
    for (qsizetype k = 0; k < runs.size(); ++k) {
        FUZZ_CHECK(!runs[k].text.isEmpty());
        FUZZ_CHECK(k == 0 || !runs[k].sameAttributes(runs[k - 1]));
        if (!runs[k].link.isEmpty()) {
            const QString scheme = runs[k].link.scheme();
            FUZZ_CHECK_SHOW(scheme == u"http" || scheme == u"https" || scheme == u"mailto", scheme.toUtf8());
        }
    }
}

// A line without any character that inline Markdown gives a meaning, and without a web address,
// shows exactly as written.
bool isPlain(const QString& line)
{
    for (const QChar c : line) {
        if (QStringView(u"\\`*_~[]!<>&").contains(c) || c.isNull())
            return false;
    }
    return !line.contains(QLatin1String("://"));
}

}  // namespace

// The inline rendering of the lines of a note: every line of every block goes through it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString source = fuzz::text(data, size);
    const QStringList lines = source.split(u'\n');

    QStringList shown;
    for (const QString& line : lines) {
        const InlineText runs = inlineText(line);
        checkRuns(runs);
        const QString plain = plainText(runs);
        if (isPlain(line))
            FUZZ_CHECK_SHOW(plain == line, (line + u'\n' + plain).toUtf8());
        FUZZ_CHECK(inlineText(line) == runs);
        shown.append(plain);
    }

    // Several lines render as the lines one by one, joined by line feeds.
    const InlineText joined = inlineLines(lines);
    checkRuns(joined);
    FUZZ_CHECK(plainText(joined) == shown.join(u'\n'));
    return 0;
}
