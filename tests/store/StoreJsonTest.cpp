#include "StoreTestSupport.h"

namespace {

const char* const changeId = "0A1B2C3D-0000-4000-8000-000000000001";
const char* const taskId = "0A1B2C3D-0000-4000-8000-0000000000AA";

TEST(StoreJson, PendingWithoutBodyReadsAsNoBodyAndIsWrittenWithoutIt)
{
    const QByteArray file = QStringLiteral(R"([{"id":"%1","task":"%2","method":"DELETE"}])").arg(changeId, taskId).toUtf8();
    const auto queue = json::decode<QList<Store::Pending>>(file);
    ASSERT_EQ(queue.size(), 1);
    EXPECT_EQ(queue[0].id, QUuid::fromString(QLatin1String(changeId)));
    EXPECT_EQ(queue[0].task, QUuid::fromString(QLatin1String(taskId)));
    EXPECT_EQ(queue[0].method, QStringLiteral("DELETE"));
    EXPECT_FALSE(queue[0].body.has_value());
    EXPECT_EQ(json::encode(queue), file);
}

TEST(StoreJson, PendingBodyIsBase64AndANullBodyIsNone)
{
    const QByteArray file =
        QStringLiteral(R"([{"id":"%1","task":"%2","method":"PATCH","body":"eyJkb25lIjp0cnVlfQ==","extra":1},)"
                       R"({"id":"%1","task":"%2","method":"PATCH","body":null}])")
            .arg(changeId, taskId)
            .toUtf8();
    const auto queue = json::decode<QList<Store::Pending>>(file);
    ASSERT_EQ(queue.size(), 2);
    EXPECT_EQ(queue[0].body, std::optional<QByteArray>(QByteArray(R"({"done":true})")));
    EXPECT_FALSE(queue[1].body.has_value());
    EXPECT_EQ(json::decode<QList<Store::Pending>>(json::encode(queue)), queue);
}

TEST(StoreJson, PendingNeedsIdTaskAndMethod)
{
    for (const char* entry : {R"({"task":"%2","method":"PUT"})", R"({"id":"%1","method":"PUT"})",
                              R"({"id":"%1","task":"%2"})", R"({"id":"%1","task":"%2","method":null})"}) {
        const QByteArray file = (u'[' + QString::fromLatin1(entry).arg(changeId, taskId) + u']').toUtf8();
        EXPECT_THROW(json::decode<QList<Store::Pending>>(file), json::DecodingError) << entry;
    }
}

TEST(StoreJson, KeptWithoutStateHasNoStateAndWithoutViewsDoesNotDecode)
{
    const auto kept = json::decode<Store::Kept>(QByteArray(R"({"views":{"inbox":[],"list:3":[]}})"));
    EXPECT_FALSE(kept.state.has_value());
    EXPECT_EQ(QStringList(kept.views.keys()), (QStringList{QStringLiteral("inbox"), QStringLiteral("list:3")}));
    EXPECT_THROW(json::decode<Store::Kept>(QByteArray(R"({"state":null})")), json::DecodingError);
}

TEST(StoreJson, KeptRoundTripsStateAndViewsAndLeavesOutAMissingState)
{
    const Store::Kept kept{stateWithRev(9), viewsFrom({{QStringLiteral("done:inbox"), {QStringLiteral("T1@a")}}})};
    const auto back = json::decode<Store::Kept>(json::encode(kept));
    ASSERT_TRUE(back.state.has_value());
    EXPECT_EQ(back.state->rev, 9);
    EXPECT_EQ(back.views, kept.views);
    EXPECT_FALSE(json::encode(Store::Kept{std::nullopt, {}}).contains("state"));
}

}  // namespace
