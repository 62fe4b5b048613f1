/*
 * Tests how a line of note text becomes styled runs, and how a run becomes a text format. The
 * tables pair a line with its expected runs, built with Span, and expectRuns compares the two as a
 * whole and prints both on a mismatch. Many cases guard the border with md4c, which parses whole
 * documents: inlineText has to keep block markup and images literal, drop links of other schemes
 * and shorten bare addresses, whatever the parser would make of them.
 */
#include "notes/InlineMarkdown.h"
#include "notes/Note.h"
#include "ui/Style.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Builds expected runs: Span("x").strong().link("https://a.b").
struct Span {
    InlineRun run;

    explicit Span(const QString& text) { run.text = text; }
    // The setters return the span itself so that they chain; each sets its own attribute, so their
    // order does not matter.
    Span& emphasis()
    {
        run.emphasis = true;
        return *this;
    }
    Span& strong()
    {
        run.strong = true;
        return *this;
    }
    Span& code()
    {
        run.code = true;
        return *this;
    }
    Span& strikethrough()
    {
        run.strikethrough = true;
        return *this;
    }
    Span& link(const QString& address)
    {
        run.link = QUrl(address);
        return *this;
    }
    // Implicit on purpose: it lets spans stand directly in the braces of an InlineText. The run is
    // copied out, so a temporary span is fine.
    operator InlineRun() const { return run; }
};

struct InlineCase {
    QString line;
    InlineText runs;
};

// The brackets show where runs begin and end, which the joined text would hide: "**bold** and
// *it*" gives "[bold /strong][ and ][it /em]".
std::string describe(const InlineText& runs)
{
    std::string out;
    for (const InlineRun& run : runs) {
        out += "[" + run.text.toStdString();
        if (run.emphasis)
            out += " /em";
        if (run.strong)
            out += " /strong";
        if (run.code)
            out += " /code";
        if (run.strikethrough)
            out += " /strike";
        if (!run.link.isEmpty())
            out += " /link=" + run.link.toString().toStdString();
        out += "]";
    }
    return out;
}

// Uses EXPECT and not ASSERT, so one wrong line does not hide the cases after it.
void expectRuns(const std::vector<InlineCase>& cases)
{
    for (const InlineCase& c : cases) {
        const InlineText runs = inlineText(c.line);
        EXPECT_EQ(runs, c.runs) << "line " << c.line.toStdString() << "\ngot " << describe(runs) << "\nwanted "
                                << describe(c.runs);
    }
}

} // namespace

// Outside the unnamed namespace, where GoogleTest's argument-dependent lookup would not find it.
void PrintTo(const InlineRun& run, std::ostream* out)
{
    *out << describe({run});
}

namespace {

// Follows the host of a shortened address. It belongs to the text of the run, so it turns up in
// plain text as well.
const QString arrow = QStringLiteral(" \u2197");

} // namespace

// Attributes add up on one run, as "***both***" shows, and text without a meaning in the markup
// survives unchanged: inner underscores, an unknown entity, outer blanks and raw HTML. A NUL is
// the exception and becomes the replacement character.
TEST(InlineMarkdownTest, MarkupBecomesRuns)
{
    expectRuns({
        {"plain text", {Span("plain text")}},
        {"", {}},
        {"**bold** and *it*", {Span("bold").strong(), Span(" and "), Span("it").emphasis()}},
        {"__bold__ and _it_", {Span("bold").strong(), Span(" and "), Span("it").emphasis()}},
        {"snake_case_name", {Span("snake_case_name")}},
        {"~~x~~", {Span("x").strikethrough()}},
        {"`a`", {Span("a").code()}},
        {"***both***", {Span("both").emphasis().strong()}},
        {"\\*not\\* emphasis", {Span("*not* emphasis")}},
        {"AT&amp;T &#65;&#x42; &bogus;", {Span("AT&T AB &bogus;")}},
        {"  spaced  out  ", {Span("  spaced  out  ")}},
        {"tab\tinside", {Span("tab\tinside")}},
        {"<b>raw</b>", {Span("<b>raw</b>")}},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("char"), {Span(QStringLiteral("nul\uFFFDchar"))}},
    });
}

TEST(InlineMarkdownTest, BlockMarkupStaysLiteral)
{
    // md4c parses whole documents; none of these may become a rule, heading, list, quote,
    // fence, indented code, table, setext underline or link definition.
    const QStringList lines = {
        "---",   "***",      "* * *", "- a",          "+ b",         "* c", "# h",   "###### h", "> q",
        "1. x",  "1) x",     "```",   "~~~ js",       "    indented", "\tindented", "===", "<div>", "| a | b |",
        "[a]: /x", "[a]: /x \"title\"", "  - a", "   > q",
    };
    for (const QString& line : lines) {
        const InlineText runs = inlineText(line);
        // The expected text is the line itself in one plain run, so losing only the indent of
        // "\tindented" fails too.
        EXPECT_EQ(runs, InlineText{Span(line)}) << line.toStdString() << " gave " << describe(runs);
    }
}

// A carriage return starts a new line for the parser, so block markup could take effect after it.
// In "[a]: /x\r[a]" the first line would otherwise define a link and vanish, and the second would
// become that link.
TEST(InlineMarkdownTest, EveryLineOfAMultiLineTextStaysInline)
{
    expectRuns({
        {"a\r# h", {Span("a\r# h")}},
        {"a\r\n- b\r===", {Span("a\r\n- b\r===")}},
        {"*a*\r*b*", {Span("a").emphasis(), Span("\r"), Span("b").emphasis()}},
        {"[a]: /x\r[a]", {Span("[a]: /x\r[a]")}},
        {"x\n    code", {Span("x\n    code")}},
    });
}

// A refused target normally leaves the whole source visible, so the reader still sees where it
// pointed. Schemes match in any case of letters, a mail address in angle brackets gains "mailto:",
// and a relative path is refused for having no scheme.
TEST(InlineMarkdownTest, LinksKeepOnlyWebAndMailSchemes)
{
    expectRuns({
        {"[site](https://a.b)", {Span("site").link("https://a.b")}},
        {"[Site](HTTP://A.B/x)", {Span("Site").link("HTTP://A.B/x")}},
        {"[mail](mailto:a@b.c)", {Span("mail").link("mailto:a@b.c")}},
        {"<a@b.c>", {Span("a@b.c").link("mailto:a@b.c")}},
        {"**[b](https://a.b)**", {Span("b").strong().link("https://a.b")}},
        {"[x](file:///etc)", {Span("[x](file:///etc)")}},
        {"[x](data:x)", {Span("[x](data:x)")}},
        {"[x](javascript:alert(1))", {Span("[x](javascript:alert(1))")}},
        // The escaped bracket leaves an automatic link, which then loses its scheme.
        {"[x](<javascript:alert(1)>)", {Span("[x](javascript:alert(1))")}},
        {"[x](relative/path)", {Span("[x](relative/path)")}},
        // Written in forms the rewriting does not see, md4c still makes links; they lose them.
        {"[x](JavaScript:void \"t\")", {Span("x")}},
        {"[x](file:///etc \"t\")", {Span("x")}},
        {"<javascript:alert(1)>", {Span("javascript:alert(1)")}},
        {"<ftp://a.b>", {Span("ftp://a.b")}},
        {"<data:text/html,x>", {Span("data:text/html,x")}},
        {"[x](https://a.b) [y](file:///p)", {Span("x").link("https://a.b"), Span(" [y](file:///p)")}},
    });
}

TEST(InlineMarkdownTest, BareAddressesShowTheirHost)
{
    expectRuns({
        {"See https://www.a.b/c.", {Span("See "), Span("a.b" + arrow).link("https://www.a.b/c"), Span(".")}},
        {"https://www.a.b/x_y", {Span("a.b" + arrow).link("https://www.a.b/x_y")}},
        {"https://WWW.a.b/x", {Span("WWW.a.b" + arrow).link("https://WWW.a.b/x")}},
        {"http://user@a.b:8080/p?q#f", {Span("a.b" + arrow).link("http://user@a.b:8080/p?q#f")}},
        {"(https://a.b/c)", {Span("("), Span("a.b" + arrow).link("https://a.b/c"), Span(")")}},
        {"<https://a.b>", {Span("https://a.b").link("https://a.b")}},
        {"https://a.b and <https://a.b>",
         {Span("a.b" + arrow).link("https://a.b"), Span(" and "), Span("a.b" + arrow).link("https://a.b")}},
        {"`https://a.b`", {Span("https://a.b").code()}},
        {"`[a](https://a.b)`", {Span("[a](https://a.b)").code()}},
        {"https:///x", {Span("https:///x").link("https:///x")}},
    });
}

// The address inside an image must not become a link of its own either; the source stays one plain
// run.
TEST(InlineMarkdownTest, ImagesShowAsText)
{
    expectRuns({
        {"![pic](u)", {Span("![pic](u)")}},
        {"![](https://a.b/i.png)", {Span("![](https://a.b/i.png)")}},
        {"![alt](https://a.b/i.png) after", {Span("![alt](https://a.b/i.png) after")}},
    });
}

TEST(InlineMarkdownTest, LinesJoinWithLineFeeds)
{
    EXPECT_EQ(inlineLines({}), InlineText{});
    // The line feed has no attributes, so it merges into the plain "a" before it instead of
    // forming a run of its own.
    EXPECT_EQ(inlineLines({"a", "*b*"}), (InlineText{Span("a\n"), Span("b").emphasis()}));
    EXPECT_EQ(plainText(inlineLines({"See https://www.a.b/c.", "`x`"})), QStringLiteral("See a.b \u2197.\nx"));
}

// The last argument of inlineFormat chooses between the light and the dark palette.
TEST(InlineMarkdownTest, FormatsDrawCodeAndLinks)
{
    const QFont base = Style::bodyFont();
    const QTextCharFormat code = inlineFormat(Span("x").code(), base, Style::noteLook(), false);
    EXPECT_EQ(code.background().color(), Palette::subtleFill(false));
    EXPECT_TRUE(code.fontFixedPitch());
    EXPECT_EQ(inlineFormat(Span("x").code(), base, Style::noteLook(), true).background().color(), Palette::subtleFill(true));

    const QTextCharFormat link = inlineFormat(Span("x").link("https://a.b/c d"), base, Style::noteLook(), false);
    EXPECT_TRUE(link.isAnchor());
    // The address is percent-encoded on its way into the format, so the blank typed in it becomes
    // "%20".
    EXPECT_EQ(link.anchorHref(), QStringLiteral("https://a.b/c%20d"));

    const QTextCharFormat styled = inlineFormat(Span("x").strong().emphasis().strikethrough(), base, Style::noteLook(), false);
    EXPECT_EQ(styled.fontWeight(), QFont::Bold);
    EXPECT_TRUE(styled.fontItalic());
    EXPECT_TRUE(styled.fontStrikeOut());
    // Weight, slant and strike-out must leave the size of the body font as it was.
    EXPECT_EQ(styled.font().pixelSize(), Style::bodySize);
}
