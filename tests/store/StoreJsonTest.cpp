/*
 * Pins down the JSON form of the store's queued changes and of its cache: which members may be
 * missing or null, which must be there, and what the encoder leaves out. The tests decode literal
 * bytes, check the fields, and encode again to compare. The last one runs the same bytes through
 * two readers, a direct scan and the general decoder, and compares their results. The tests share
 * only the two ids below, so they can run in any order.
 */
#include "StoreTestSupport.h"

namespace {

// The hex letters are upper case because one test compares encoded output with its input byte for
// byte.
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
    // An exact match also fixes the member order, the compact spacing and the case of the ids, and
    // shows that no "body":null is written.
    EXPECT_EQ(json::encode(queue), file);
}

TEST(StoreJson, PendingBodyIsBase64AndANullBodyIsNone)
{
    // Both entries get the same id and task, so a size of 2 also shows that duplicates are not
    // merged. The unknown member "extra" must be ignored.
    const QByteArray file =
        QStringLiteral(R"([{"id":"%1","task":"%2","method":"PATCH","body":"eyJkb25lIjp0cnVlfQ==","extra":1},)"
                       R"({"id":"%1","task":"%2","method":"PATCH","body":null}])")
            .arg(changeId, taskId)
            .toUtf8();
    const auto queue = json::decode<QList<Store::Pending>>(file);
    ASSERT_EQ(queue.size(), 2);
    EXPECT_EQ(queue[0].body, std::optional<QByteArray>(QByteArray(R"({"done":true})")));
    EXPECT_FALSE(queue[1].body.has_value());
    // Values are compared, not bytes: "extra" and the null body do not come back when the queue is
    // written.
    EXPECT_EQ(json::decode<QList<Store::Pending>>(json::encode(queue)), queue);
}

TEST(StoreJson, PendingNeedsIdTaskAndMethod)
{
    // Each entry lacks one required member; in the last, a null method counts as missing.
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
    // A null state is accepted elsewhere, so the missing views cause this error.
    EXPECT_THROW(json::decode<Store::Kept>(QByteArray(R"({"state":null})")), json::DecodingError);
}

TEST(StoreJson, KeptRoundTripsStateAndViewsAndLeavesOutAMissingState)
{
    const Store::Kept kept{stateWithRev(9), viewsFrom({{QStringLiteral("done:inbox"), {QStringLiteral("T1@a")}}})};
    const auto back = json::decode<Store::Kept>(json::encode(kept));
    ASSERT_TRUE(back.state.has_value());
    EXPECT_EQ(back.state->rev, 9);
    EXPECT_EQ(back.views, kept.views);
    // The views are empty, so no key or title in them could contain the searched word.
    EXPECT_FALSE(json::encode(Store::Kept{std::nullopt, {}}).contains("state"));
}

}  // namespace

namespace {

// The cache is read straight from its bytes in the form it is written in, else by the general
// reader: both must give the same cache, or both refuse it.
TEST(StoreJson, KeptReadsAlikeStraightFromItsBytesAndThroughTheGeneralReader)
{
    const QByteArray written = keptJson(9, {{QStringLiteral("inbox"), {QStringLiteral("T1@a"), QStringLiteral("T2@b")}},
                                            {QStringLiteral("list:3"), {QStringLiteral("T3@c")}}});
    // Runs to the end of the document, closing brace included, so putting "{" in front gives a
    // complete document without a state.
    const QByteArray views = written.mid(written.indexOf("\"views\""));
    struct Case {
        QByteArray bytes;
        // Whether the direct scan is expected to take the bytes. An escaped key or a view holding
        // full task objects makes it decline, as does a second document after the first; a
        // repeated key or an unknown member does not.
        bool direct;
    } cases[] = {
        {written, true},
        {"{\"state\":null," + views, true},
        {"{" + views, true},
        {R"({"views":{"inbox":[],"inbox":[]},"extra":[1,{"a":"b"}]})", true},
        {R"({"views":{"caf\u00e9":[]}})", false},
        {R"({"state":{"rev":"9"},"views":{}})", false},
        {R"({"views":{"inbox":[{"title":"t","done":false}]}})", false},
        {R"({"views":{}} {})", false},
    };
    for (const Case& c : cases) {
        Store::Kept direct;
        const bool taken = json::detail::scanWhole(c.bytes, direct);
        EXPECT_EQ(taken, c.direct) << c.bytes.constData();
        // Stays empty if the general reader throws, so a document that only the scan accepts fails
        // the check below.
        std::optional<Store::Kept> general;
        try {
            general = json::detail::decodeDocument<Store::Kept>(c.bytes);
        } catch (const json::DecodingError&) {
        }
        if (taken) {
            ASSERT_TRUE(general.has_value()) << c.bytes.constData();
            EXPECT_EQ(direct.views, general->views);
            ASSERT_EQ(direct.state.has_value(), general->state.has_value());
            if (direct.state) {
                EXPECT_EQ(json::encode(*direct.state), json::encode(*general->state));
            }
        }
    }
}

}  // namespace
