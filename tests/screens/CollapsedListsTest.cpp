/*
 * Checks the text form of a set of collapsed list ids in both directions, then its keeping in
 * UserDefaults. The parser runs over a table of texts and expected sets. The writer is checked on
 * its exact output and by reading its text back. The last test goes through the stored entry,
 * which is shared by the whole process and is left as empty text.
 */
#include "screens/CollapsedLists.h"

#include "support/QtPrinters.h"

#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

struct ReadCase {
    const char* name;
    const char* text;
    QSet<qint64> ids;
};

class ReadCollapsed : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadCollapsed, TakesWholeDecimalIntegersAndSkipsEverythingElse)
{
    EXPECT_EQ(readCollapsed(QString::fromUtf8(GetParam().text)), GetParam().ids);
}

// In MixedPieces the empty piece, "x" and " 5" drop out, "+7" reads as 7, and the second 3 adds
// nothing to a set. One bad piece never spoils its neighbours: Overflow still yields 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCollapsed,
    ::testing::Values(ReadCase{"Empty", "", {}},
                      ReadCase{"MixedPieces", "3,,x, 5,+7,-2,3", {3, 7, -2}},
                      ReadCase{"OnlyCommas", ",,,", {}},
                      ReadCase{"BlankAfter", "4 ,5", {5}},
                      ReadCase{"SignAlone", "+,-,+-1,1-", {}},
                      ReadCase{"OtherScriptsDigits", "\u0663,\uff14,6", {6}},
                      ReadCase{"SixtyFourBitEnds", "9223372036854775807,-9223372036854775808",
                               {Q_INT64_C(9223372036854775807), std::numeric_limits<qint64>::min()}},
                      ReadCase{"Overflow", "9223372036854775808,-9223372036854775809,1", {1}},
                      ReadCase{"LeadingZeros", "007,-0", {7, 0}},
                      ReadCase{"Decimals", "1.5,2e3,0x10", {}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(CollapsedLists, WritesAscendingDecimalsJoinedByCommas)
{
    EXPECT_EQ(writeCollapsed({}), QString());
    EXPECT_EQ(writeCollapsed({12, 4, 9}), QStringLiteral("4,9,12"));
    EXPECT_EQ(writeCollapsed({7, -2}), QStringLiteral("-2,7"));
    const QSet<qint64> ends{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    EXPECT_EQ(readCollapsed(writeCollapsed(ends)), ends);
}

TEST(CollapsedLists, TheUserDefaultKeepsTheWholeTextWrittenLast)
{
    UserDefaults::standard().setValue(UserDefaults::collapsedLists, QStringLiteral("3,,x, 5"));
    EXPECT_EQ(storedCollapsed(), QSet<qint64>{3});
    storeCollapsed({3, 1});
    // Read back through the settings file as text, commas and all.
    EXPECT_EQ(UserDefaults::standard().stringValue(UserDefaults::collapsedLists, QString()), QStringLiteral("1,3"));
    EXPECT_EQ(storedCollapsed(), (QSet<qint64>{1, 3}));
    // An empty set is stored as empty text and does not remove the entry. The "?" fallback below
    // would come back if the entry were missing.
    storeCollapsed({});
    EXPECT_EQ(UserDefaults::standard().stringValue(UserDefaults::collapsedLists, QStringLiteral("?")), QString());
}

} // namespace
