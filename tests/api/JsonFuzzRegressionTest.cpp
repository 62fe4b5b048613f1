#include "api/Json.h"
#include "api/RecordsJson.h"

#include <QMap>
#include <gtest/gtest.h>

using json::DecodingError;

// Found by fuzzing the cache files: a date-time whose offset carries it before the year 0000 or
// past 9999 read, but its UTC form has no four-digit year, so the rewritten file did not read
// again and the whole cache was lost at the next start. Such a date-time does not read.
TEST(JsonFuzzRegressionTest, DateTimeOutsideTheFourDigitYearsDoesNotRead)
{
    const struct Case {
        const char* text;
        bool reads;
    } cases[] = {
        {"0000-01-01T00:00:00+00:01", false},
        {"9999-12-31T23:59:59-00:01", false},
        {"0000-01-01T00:00:00-23:59", true},
        {"9999-12-31T23:59:59+23:59", true},
        {"0000-01-01T00:01:00+00:01", true},
        {"0000-01-01T00:00:00Z", true},
        {"9999-12-31T23:59:59Z", true},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = QByteArray("\"") + c.text + "\"";
        if (!c.reads) {
            try {
                json::decode<QDateTime>(bytes);
                ADD_FAILURE() << "read: " << c.text;
            } catch (const DecodingError& error) {
                EXPECT_EQ(error.kind(), DecodingError::Kind::DataCorrupted) << c.text;
            }
            continue;
        }
        const QDateTime read = json::decode<QDateTime>(bytes);
        EXPECT_EQ(json::decode<QDateTime>(json::encode(read)), read) << c.text;
    }
}

// Found by fuzzing the drafts: QString::fromUtf8 drops a byte-order mark at the start of its
// bytes, so a text beginning with U+FEFF lost one mark each time the cache was read, and a view
// key beginning with it read as another key.
TEST(JsonFuzzRegressionTest, TextKeepsALeadingByteOrderMark)
{
    const QString texts[] = {
        QStringLiteral("\uFEFF"),
        QStringLiteral("\uFEFFnote"),
        QStringLiteral("\uFEFF\uFEFFnote"),
        QStringLiteral("note\uFEFF"),
    };
    for (const QString& text : texts) {
        EXPECT_EQ(json::decode<QString>(json::encode(text)), text) << text.size();
        EXPECT_EQ(json::encode(json::decode<QString>(json::encode(text))), json::encode(text)) << text.size();
    }
    EXPECT_EQ(json::decode<QString>(R"("\ufeffnote")"), QStringLiteral("\uFEFFnote"));

    const auto views = json::decode<QMap<QString, qint64>>("{\"inbox\":1,\"\xEF\xBB\xBFinbox\":2}");
    EXPECT_EQ(views, (QMap<QString, qint64>{{QStringLiteral("inbox"), 1}, {QStringLiteral("\uFEFFinbox"), 2}}));
}
