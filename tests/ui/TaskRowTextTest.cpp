/*
 * Pins down the text a task row shows and saves: which web addresses in a note turn into links
 * named by their host, how line breaks become spaces, and when an edited title counts as a change.
 * The link and rename rules are tables whose rows each run as a test of their own through one
 * shared body, while the other tests build their input by hand. The tests share no state, so a row
 * can be added or removed alone.
 */
#include "ui/TaskRowText.h"

#include "support/QtPrinters.h"

#include "notes/Note.h"

#include <gtest/gtest.h>

namespace {

// Runs as text, a linked run as "[text](address)".
QString describe(const InlineText& runs)
{
    QString out;
    // Text and targets fold into one string, so a single comparison checks the runs' wording,
    // order and links. Two neighbouring runs without links read as one, so where they split is not
    // tested.
    for (const InlineRun& run : runs)
        out += run.link.isEmpty() ? run.text : u'[' + run.text + QStringLiteral("](") + run.link.toString() + u')';
    return out;
}

// The name becomes the end of the test's name, so it must be unique in the table and hold just
// letters, digits and underscores. The other two are UTF-8.
struct LinkCase {
    const char* name;
    const char* text;
    const char* shown;
};

class LinkedText : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkedText, ShowsWebAddressesAsTheirHosts)
{
    EXPECT_EQ(describe(linkedText(QString::fromUtf8(GetParam().text))), QString::fromUtf8(GetParam().shown));
}

// Punctuation decides many of these rows. The comma after /post and the full stop after /rooms
// belong to the sentence and stay outside the link, and so does the bracket that closes "(details
// on example.org)". The bracket that ends Tea_(drink) stays inside, because its partner opens
// within the address. A missing scheme is filled in as http.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkedText,
    ::testing::Values(
        LinkCase{"NoLink", "Buy milk and eggs", "Buy milk and eggs"},
        LinkCase{"AddressAlone", "https://www.example.com/docs?page=2",
                 "[example.com](https://www.example.com/docs?page=2)"},
        LinkCase{"InASentence", "Read http://blog.example.org/post, then reply.",
                 "Read [blog.example.org](http://blog.example.org/post), then reply."},
        LinkCase{"WithoutAScheme", "see www.apple.com/iphone today", "see [apple.com](http://www.apple.com/iphone) today"},
        LinkCase{"BareHost", "Book at example.co/rooms.", "Book at [example.co](http://example.co/rooms)."},
        LinkCase{"InBrackets", "(details on example.org)", "(details on [example.org](http://example.org))"},
        LinkCase{"BracketsOfTheAddress", "https://en.example.org/wiki/Tea_(drink)",
                 "[en.example.org](https://en.example.org/wiki/Tea_(drink))"},
        LinkCase{"Two", "a https://b.com c https://d.org", "a [b.com](https://b.com) c [d.org](https://d.org)"},
        LinkCase{"OnlyALeadingWwwGoes", "https://www2.example.com", "[www2.example.com](https://www2.example.com)"},
        LinkCase{"MailStaysAsTyped", "Write to ann@example.com", "Write to ann@example.com"},
        LinkCase{"MailtoStaysAsTyped", "mailto:ann@example.com", "mailto:ann@example.com"},
        LinkCase{"OtherSchemesStayWhole", "Get ftp://files.example.com/a.zip", "Get ftp://files.example.com/a.zip"},
        LinkCase{"FileNamesAreNoLinks", "Edit notes.txt and README.md", "Edit notes.txt and README.md"},
        LinkCase{"NoHost", "http:// is not an address", "http:// is not an address"},
        LinkCase{"BeyondAscii", "Café Müller: https://café.example.de/menü",
                 "Café Müller: [caf%C3%A9.example.de](https://café.example.de/menü)"}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

// The carriage return and line feed after "a" count as one break, so four breaks give four spaces
// and not five.
TEST(ShownTitle, EveryLineBreakShowsAsOneSpace)
{
    EXPECT_EQ(plainText(shownTitle(QStringLiteral("a\r\nb\rc\u2028d\ne"))), QStringLiteral("a b c d e"));
}

// With true the list name leads, with false it is left out. The first check has no list name, so
// no separator may appear before the note.
TEST(RowSubtitle, ListNameAndNotePreviewWithLinksAsHosts)
{
    TaskItem task;
    task.title = QStringLiteral("t");
    task.note = QStringLiteral("See https://www.example.com/docs/setup for the steps");
    EXPECT_EQ(rowSubtitle(task, true), QStringLiteral("See example.com for the steps"));
    task.list = QStringLiteral("Work");
    EXPECT_EQ(rowSubtitle(task, true), QStringLiteral("Work · See example.com for the steps"));
    EXPECT_EQ(rowSubtitle(task, false), QStringLiteral("See example.com for the steps"));
    // Nothing is left to show here. Qt treats a null and an empty QString as equal, so either
    // result passes.
    task.note.reset();
    EXPECT_EQ(rowSubtitle(task, false), QString());
}

} // namespace

namespace {

// An empty saved value means that there is nothing to save, which differs from saving an empty
// title.
struct TitleCase {
    const char* name;
    QString draft;
    std::optional<QString> saved;
};

class RenamedTitle : public ::testing::TestWithParam<TitleCase> {};

// The task is titled "Milk"; its rename field first held "Milk".
TEST_P(RenamedTitle, FollowsTheTitleRules)
{
    TaskItem current;
    current.title = QStringLiteral("Milk");
    // The arguments are the edited text, the text the field started with, and the task as it
    // stands now.
    EXPECT_EQ(renamedTitle(GetParam().draft, QStringLiteral("Milk"), current), GetParam().saved);
}

// Blanks at the ends go, including the wide space U+3000, but a no-break space between words is
// kept as typed. The last row cuts 600 letters to 500; "é" takes two bytes in UTF-8, so the limit
// counts characters and not bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenamedTitle,
    ::testing::Values(
        TitleCase{"Renamed", QStringLiteral("Oat milk"), QStringLiteral("Oat milk")},
        TitleCase{"Untouched", QStringLiteral("Milk"), std::nullopt},
        TitleCase{"SameAfterTrimming", QStringLiteral(" Milk\t"), std::nullopt},
        TitleCase{"Emptied", QString(), std::nullopt},
        TitleCase{"OnlyBlanks", QStringLiteral(" \t\u3000"), std::nullopt},
        TitleCase{"SpacesAndTabsTrimmed", QStringLiteral("\t Oat milk  "), QStringLiteral("Oat milk")},
        TitleCase{"LineFeed", QStringLiteral("Oat\nmilk"), QStringLiteral("Oat milk")},
        TitleCase{"CarriageReturnAndLineFeedAsOne", QStringLiteral("Oat\r\nmilk"), QStringLiteral("Oat milk")},
        TitleCase{"CarriageReturn", QStringLiteral("Oat\rmilk"), QStringLiteral("Oat milk")},
        TitleCase{"VerticalTabAndFormFeed", QStringLiteral("a\u000Bb\u000Cc"), QStringLiteral("a b c")},
        TitleCase{"NextLine", QStringLiteral("Oat\u0085milk"), QStringLiteral("Oat milk")},
        TitleCase{"LineAndParagraphSeparators", QStringLiteral("a\u2028b\u2029c"), QStringLiteral("a b c")},
        TitleCase{"TrailingBreak", QStringLiteral("Oat milk\n"), QStringLiteral("Oat milk")},
        TitleCase{"NoBreakSpaceKept", QStringLiteral("Oat\u00A0milk"), QStringLiteral("Oat\u00A0milk")},
        TitleCase{"At500Characters", QStringLiteral("é").repeated(600), QStringLiteral("é").repeated(500)}),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return info.param.name; });

// The table above registers as Cases/RenamedTitle, so this plain test can share the name without
// mixing fixtures.
TEST(RenamedTitle, NothingForATaskThatLeftTheCache)
{
    EXPECT_EQ(renamedTitle(QStringLiteral("Oat milk"), QStringLiteral("Milk"), std::nullopt), std::nullopt);
}

TEST(RenameDraft, ATitleWithLineBreaksIsEditedOnOneLine)
{
    EXPECT_EQ(renameDraft(QStringLiteral("Milk\r\nand\neggs")), QStringLiteral("Milk and eggs"));
}

} // namespace
