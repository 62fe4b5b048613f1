#include "notes/InlineMarkdown.h"
#include "notes/Note.h"

#include <gtest/gtest.h>

// Found by fuzzing the inline runs: for these lines md4c leaves a span it never entered (a link
// inside the text of an image, after the rewriting escaped the outer brackets). The collector
// took one link too many off its stack, which is an out-of-bounds write in a release build. Such
// a parse counts as failed, and the line shows as its plain text.
TEST(InlineMarkdownFuzzRegressionTest, UnbalancedSpansFromTheParserShowThePlainLine)
{
    const QString lines[] = {
        QStringLiteral("[sit(![*p) [x.c) [x](data:x) [X](H') [e](![*p) [x.c) ](t[xdaa:x) [X](H') [T.B)"),
        QStringLiteral("[a](![b) [c) ](d[e) [f](g)"),
    };
    for (const QString& line : lines) {
        const InlineText runs = inlineText(line);
        ASSERT_EQ(runs.size(), 1) << line.toStdString();
        EXPECT_EQ(runs.front(), InlineRun::plain(line)) << line.toStdString();
    }
}
