/*
 * Checks that the description is the detail, followed by a non-zero status in brackets.
 */
#include "api/Errors.h"

#include <gtest/gtest.h>

// Status 0 adds nothing; an empty detail still leaves the space before the bracket.
TEST(APIErrorTest, DescriptionShowsStatusOnlyForHttpFailures)
{
    struct Case {
        int status;
        QString detail;
        QString description;
    } cases[] = {
        {0, QStringLiteral("Invalid server address"), QStringLiteral("Invalid server address")},
        {404, QStringLiteral("Task not found"), QStringLiteral("Task not found (404)")},
        {500, QString(), QStringLiteral(" (500)")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(APIError(c.status, c.detail).errorDescription(), c.description) << c.status;
}
