/*
 * Tests the Google sign-in from its separate steps up to the whole run. The earlier tests call the
 * static helpers alone and pin the exact text they make or accept, from the endpoints to the token
 * answer. The last two run signIn() between a scripted browser, which answers the redirect address
 * with a real HTTP request, and a fake transport, which supplies the token answer and records what
 * was sent. The page address and the token form are built at different moments of one run but must
 * agree on the redirect address and the verifier, so the full run compares them.
 */
#include "account/GoogleAuth.h"

#include "support/FakeTransport.h"
#include "support/RunTask.h"

#include "api/Json.h"
#include "platform/UrlOpener.h"
#include "platform/WebAuthSession.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

const GoogleAuth::Config config{QStringLiteral("123-abc.apps.googleusercontent.com"),
                                QStringLiteral("https://accounts.example"), QStringLiteral("https://tokens.example/")};

TEST(GoogleAuthTest, ConfigFallsBackToGooglesOwnServers)
{
    // Just the client is named here, so both endpoints have to come from the built-in defaults.
    AppInfo info;
    info.values.insert(QString(AppInfo::GoogleClientID), QStringLiteral("id"));
    GoogleAuth::Config fromInfo = GoogleAuth::Config::from(info);
    EXPECT_EQ(fromInfo.clientID, QStringLiteral("id"));
    EXPECT_EQ(fromInfo.authorizationEndpoint(), QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")));
    EXPECT_EQ(fromInfo.tokenEndpoint(), QUrl(QStringLiteral("https://oauth2.googleapis.com/token")));

    // Servers that are set replace the defaults, even as plain http with a port. The paths
    // appended stay the same.
    info.values.insert(QString(AppInfo::GoogleAuthorizationServer), QStringLiteral("http://127.0.0.1:8765"));
    info.values.insert(QString(AppInfo::GoogleTokenServer), QStringLiteral("http://127.0.0.1:8765/"));
    fromInfo = GoogleAuth::Config::from(info);
    EXPECT_EQ(fromInfo.authorizationEndpoint(), QUrl(QStringLiteral("http://127.0.0.1:8765/o/oauth2/v2/auth")));
    EXPECT_EQ(fromInfo.tokenEndpoint(), QUrl(QStringLiteral("http://127.0.0.1:8765/token")));
    EXPECT_TRUE(GoogleAuth::Config::from(AppInfo{}).clientID.isEmpty());
}

TEST(GoogleAuthTest, RandomStringsAreFortyThreeBase64UrlCharactersAndDiffer)
{
    // 32 bytes are 256 bits, and at 6 bits a character that takes 43 characters without padding.
    // It is also the shortest verifier that RFC 7636 allows.
    const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    QSet<QString> seen;
    // The set drops duplicates, so one repeated string among the 200 would leave its size at 199
    // or less.
    for (int i = 0; i < 200; ++i) {
        const QString text = GoogleAuth::randomString();
        EXPECT_TRUE(shape.match(text).hasMatch()) << text.toStdString();
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(GoogleAuthTest, ChallengeIsTheRfc7636AppendixBExample)
{
    // The challenge is the SHA-256 of the verifier's characters in base64url without padding. A
    // trailing "=" or a "+" from plain base64 would make the server's own comparison fail.
    EXPECT_EQ(GoogleAuth::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(GoogleAuthTest, AuthorizationUrlHasItsSevenItemsInOrder)
{
    // The state holds "+" and "/" on purpose: a bare "+" in a query is read as a space by form
    // decoders, and the state would come back changed. The encoded bytes are compared because a
    // decoded form would hide such a difference.
    const QUrl url = GoogleAuth::authorizationURL(config, QStringLiteral("http://127.0.0.1:4711/oauth2redirect"),
                                                  QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"),
                                                  QStringLiteral("st+at/e"));
    EXPECT_EQ(url.toEncoded(),
              QByteArray("https://accounts.example/o/oauth2/v2/auth"
                         "?client_id=123-abc.apps.googleusercontent.com"
                         "&redirect_uri=http%3A%2F%2F127.0.0.1%3A4711%2Foauth2redirect"
                         "&response_type=code"
                         "&scope=openid%20email%20profile"
                         "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
                         "&code_challenge_method=S256"
                         "&state=st%2Bat%2Fe"));
}

TEST(GoogleAuthTest, CallbackNeedsTheFirstStateAndACode)
{
    const QString state = QStringLiteral("Ab3-state");
    // A key without "=" differs from one with an empty value: "code" alone gives no code, while
    // "code=" gives an empty one. The state is compared with its case, and a later match doesn't
    // make up for a wrong first state.
    const struct {
        const char* query;
        // No value means the callback is refused. QString() is a value, and it equals any empty
        // string, so that row still expects the callback to be accepted.
        std::optional<QString> code;
    } cases[] = {
        {"?state=Ab3-state&code=4%2F0A%2Bxy", QStringLiteral("4/0A+xy")},
        {"?code=c&state=Ab3-state&scope=email", QStringLiteral("c")},
        {"?state=Ab3-state&code=c&state=other", QStringLiteral("c")},  // the first state counts
        {"?state=Ab3-state&code=first&code=second", QStringLiteral("first")},
        {"?state=Ab3-state&code=", QString()},  // present but empty: the token endpoint decides
        {"?state=other&state=Ab3-state&code=c", std::nullopt},
        {"?state=ab3-state&code=c", std::nullopt},
        {"?state=&code=c", std::nullopt},
        {"?state&code=c", std::nullopt},
        {"?code=c", std::nullopt},
        {"?state=Ab3-state", std::nullopt},
        {"?state=Ab3-state&code", std::nullopt},
        {"?state=Ab3-state&error=access_denied", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // The bytes are parsed as they would arrive, so the escapes in 4%2F0A%2Bxy are left for
        // callbackCode() to decode into 4/0A+xy.
        const QUrl callback = QUrl::fromEncoded(QByteArray("http://127.0.0.1:4711/oauth2redirect") + c.query);
        EXPECT_EQ(GoogleAuth::callbackCode(callback, state), c.code) << c.query;
    }
}

TEST(GoogleAuthTest, TokenRequestSendsAPlusAsAnEscape)
{
    // The code has a slash, a plus and a space, which become %2F, %2B and %20. The dot and tilde
    // of the verifier are unreserved and stay as they are.
    const HttpRequest request = GoogleAuth::tokenRequest(config, QStringLiteral("4/0A+b c"), QStringLiteral("ver~if.ier"),
                                                         QStringLiteral("http://127.0.0.1:4711/oauth2redirect"));
    EXPECT_EQ(request.method, QStringLiteral("POST"));
    EXPECT_EQ(request.url, QUrl(QStringLiteral("https://tokens.example/token")));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // The client is named by client_id in the body alone, and no credentials go in a header.
    EXPECT_FALSE(request.header("Authorization"));
    EXPECT_EQ(request.timeoutMs, 60000);
    EXPECT_EQ(request.body, QByteArray("client_id=123-abc.apps.googleusercontent.com"
                                       "&code=4%2F0A%2Bb%20c"
                                       "&code_verifier=ver~if.ier"
                                       "&grant_type=authorization_code"
                                       "&redirect_uri=http%3A%2F%2F127.0.0.1%3A4711%2Foauth2redirect"));
}

TEST(GoogleAuthTest, TokenAnswerGivesTheIdTokenOrItsFailure)
{
    // An object whose id_token is missing or null ends in Failure. An id_token of another type, or
    // a body that isn't a JSON object, ends in DecodingError.
    enum class Outcome { token, failed, decoding };
    const struct {
        int status;
        const char* body;
        Outcome outcome;
    } cases[] = {
        {200, R"({"id_token": "eyJ.a.b"})", Outcome::token},
        {200, R"({"access_token": "ya29", "id_token": "eyJ.a.b", "expires_in": 3599})", Outcome::token},
        {400, R"({"id_token": "eyJ.a.b"})", Outcome::token},  // the body decides, not the status
        {200, R"({"access_token": "ya29"})", Outcome::failed},
        {200, R"({"id_token": null})", Outcome::failed},
        {200, R"({"idToken": "eyJ.a.b"})", Outcome::failed},  // the key is read exactly as written
        {400, R"({"error": "invalid_grant", "error_description": "Bad Request"})", Outcome::failed},
        {200, R"({"id_token": 7})", Outcome::decoding},
        {200, R"(["id_token"])", Outcome::decoding},
        {502, "<html>Bad Gateway</html>", Outcome::decoding},
        {200, "", Outcome::decoding},
    };
    for (const auto& c : cases) {
        const HttpResponse answer{QByteArray(c.body), c.status};
        // Whichever way the call ends, that branch compares itself with the expected outcome, so a
        // row that ends differently fails there and prints its body.
        try {
            const QString token = GoogleAuth::idToken(answer);
            EXPECT_EQ(c.outcome, Outcome::token) << c.body;
            EXPECT_EQ(token, QStringLiteral("eyJ.a.b")) << c.body;
        } catch (const GoogleAuth::Failure& failure) {
            EXPECT_EQ(c.outcome, Outcome::failed) << c.body;
            EXPECT_EQ(failure.errorDescription(), QStringLiteral("Google sign-in failed. Try again, or continue with email."));
        } catch (const json::DecodingError&) {
            EXPECT_EQ(c.outcome, Outcome::decoding) << c.body;
        }
    }
}

// A browser that, once the sign-in page is opened, comes back to the redirect address with the
// query that answer() makes of the page's own items.
class ScriptedBrowser {
public:
    using Answer = std::function<QByteArray(const QUrlQuery& page)>;
    explicit ScriptedBrowser(Answer answer)
        : m_answer(std::move(answer))
        , m_opener([this](const QUrl& url) {
            // The answer is put off to the event loop, so the opener returns first and the sign-in
            // can begin to wait for its callback. Returning true reports that the page was opened.
            opened = url;
            QTimer::singleShot(0, [this, url] { comeBack(url); });
            return true;
        })
    {
    }

    // Empty until a page is opened, which lets a test tell "not opened" from a wrong address.
    std::optional<QUrl> opened;

private:
    void comeBack(const QUrl& page)
    {
        const QUrlQuery items(page);
        // The redirect address is itself an escaped value in the page's query, so it must be
        // decoded before it can be used as an address.
        const QUrl redirect(items.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        // The answer's bytes are appended unparsed, which keeps its escapes and repeated keys. The
        // reply isn't read; it is a child of m_network and goes with it.
        m_network.get(QNetworkRequest(QUrl::fromEncoded(redirect.toEncoded() + m_answer(items))));
    }

    Answer m_answer;
    QNetworkAccessManager m_network;
    // Declared last, so it is built after the members its callback uses and destroyed before them.
    UrlOpener::ScopedHandler m_opener;
};

TEST(GoogleAuthTest, SignInTradesTheCodeWithTheSameRedirectAndVerifier)
{
    // The state is copied in its encoded form, so it goes back exactly as the page received it.
    ScriptedBrowser browser([](const QUrlQuery& page) {
        return "?state=" + page.queryItemValue(QStringLiteral("state"), QUrl::FullyEncoded).toLatin1() + "&code=4%2F0A%2Bz";
    });
    FakeTransport fake;
    fake.enqueue(FakeTransport::Answer::ok(R"({"id_token": "eyJ.id.token"})"));
    WebAuthSession session;
    EXPECT_EQ(runTask(GoogleAuth::signIn(config, session, fake.transport())), QStringLiteral("eyJ.id.token"));

    ASSERT_TRUE(browser.opened);
    const QUrlQuery page(*browser.opened);
    // The browser's callback goes through its own network manager, so the one request here is the
    // token request. The count is asserted because first() needs a list that isn't empty.
    ASSERT_EQ(fake.requests().size(), 1);
    const QUrlQuery form(QString::fromLatin1(*fake.requests().first().body));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), QStringLiteral("4/0A+z"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
              page.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    const QString verifier = form.queryItemValue(QStringLiteral("code_verifier"), QUrl::FullyDecoded);
    // The page carries just the challenge and the form just the verifier. Hashing the second must
    // give the first, or the token server would refuse the trade.
    EXPECT_EQ(GoogleAuth::codeChallenge(verifier), page.queryItemValue(QStringLiteral("code_challenge")));
    // The state is visible in the page's address, so using the verifier for it would reveal what
    // the challenge hides.
    EXPECT_NE(verifier, page.queryItemValue(QStringLiteral("state")));
}

TEST(GoogleAuthTest, ACallbackWithoutOurStateSendsNoTokenRequest)
{
    // The code is present and well formed, so the wrong state is the one reason left to refuse
    // this callback.
    ScriptedBrowser browser([](const QUrlQuery&) { return QByteArray("?state=guessed&code=c"); });
    FakeTransport fake;
    WebAuthSession session;
    const auto failure = runTaskFailing<GoogleAuth::Failure>(GoogleAuth::signIn(config, session, fake.transport()));
    EXPECT_EQ(failure.errorDescription(), QStringLiteral("Google sign-in didn't finish. Try again."));
    // The refusal comes before the code is traded; no answer was queued for such a request.
    EXPECT_TRUE(fake.requests().isEmpty());
}

}  // namespace
