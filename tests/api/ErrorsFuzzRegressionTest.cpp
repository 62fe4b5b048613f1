#include "api/Errors.h"

#include <gtest/gtest.h>

// Found by fuzzing the error-body reader: the server's detail text is shown as it stands, also
// when it holds what looks like a placeholder of a format string.
TEST(APIErrorFuzzRegressionTest, DescriptionKeepsPercentSignsOfTheDetail)
{
    const struct Case {
        QString detail;
        QString description;
    } cases[] = {
        {QStringLiteral("d%1@"), QStringLiteral("d%1@ (404)")},
        {QStringLiteral("%2 left"), QStringLiteral("%2 left (404)")},
        {QStringLiteral("100% sure"), QStringLiteral("100% sure (404)")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(APIError(404, c.detail).errorDescription(), c.description) << c.detail.toStdString();
}
