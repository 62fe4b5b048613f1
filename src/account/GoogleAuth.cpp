/*
 * Carries out one Google sign-in as a chain of small steps that keep no state of their own. signIn
 * makes the secrets, lets the session open the consent address, checks the address that comes
 * back, and trades its code for an ID token. What ties the two requests together, the verifier and
 * the redirect address, lives only in signIn's coroutine frame. The steps in between either build
 * a request from their arguments or read an answer, so each can be called alone.
 */
#include "account/GoogleAuth.h"

#include "api/Json.h"
#include "platform/WebAuthSession.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <functional>

namespace GoogleAuth {
namespace {

// The token endpoint's answer: only its ID token matters, under its key exactly as written.
struct Tokens {
    // None when the key is absent or null; an empty string still counts as a token.
    std::optional<QString> idToken;
};

QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Trailing slashes go because path brings its own: an origin ending in "//" joined with "/token"
// still has a single slash between them. An origin of slashes alone becomes empty.
QUrl endpoint(const QString& server, QLatin1String path)
{
    QString origin = server;
    while (origin.endsWith(u'/'))
        origin.chop(1);
    return QUrl(origin + path, QUrl::StrictMode);
}

// Items of a query as the browser sent them, in order: an item without "=" has no value at all,
// unlike one with an empty value. QUrlQuery cannot tell the two apart.
QList<QPair<QString, std::optional<QString>>> queryItems(const QUrl& url)
{
    QList<QPair<QString, std::optional<QString>>> items;
    // Split while still encoded, so that a "%26" or "%3D" inside a value is not taken for a
    // separator; each piece is decoded afterwards.
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    if (query.isEmpty())
        return items;
    for (const QByteArray& item : query.split('&')) {
        // Only the first "=" separates: "a&b=&c=1=2" gives a without a value, b with an empty one,
        // and c with "1=2".
        const qsizetype equals = item.indexOf('=');
        const QString name = QUrl::fromPercentEncoding(equals < 0 ? item : item.left(equals));
        if (equals < 0)
            items.append({name, std::nullopt});
        else
            items.append({name, QUrl::fromPercentEncoding(item.mid(equals + 1))});
    }
    return items;
}

// The value of the first item of that name; none when there is no such item or it has no value.
std::optional<QString> firstValue(const QList<QPair<QString, std::optional<QString>>>& items, const QString& name)
{
    // The first item of the name ends the search even without a value, so "code&code=x" gives
    // none.
    for (const auto& [itemName, value] : items) {
        if (itemName == name)
            return value;
    }
    return std::nullopt;
}

}  // namespace
}  // namespace GoogleAuth

// Placed between the two halves of the GoogleAuth namespace because a specialization must be
// declared in a namespace that encloses its template, and before idToken makes use of it.
template <>
struct json::Coder<GoogleAuth::Tokens> {
    static GoogleAuth::Tokens read(const Value& value)
    {
        GoogleAuth::Tokens tokens;
        // A repeated key counts as its last appearance, as everywhere else in our reading.
        value.toObject().forEach([&](const QString& key, const Value& member) {
            // Other members are skipped whatever their type. A null that follows a text under the
            // same key clears it again.
            if (key == QLatin1String("id_token"))
                tokens.idToken = member.isNull() ? std::nullopt : std::optional(member.toString());
        });
        return tokens;
    }
};

namespace GoogleAuth {

Config Config::from(const AppInfo& info)
{
    Config config;
    config.clientID = info.value(AppInfo::GoogleClientID).value_or(QString());
    config.authorizationServer = info.value(AppInfo::GoogleAuthorizationServer).value_or(QString());
    config.tokenServer = info.value(AppInfo::GoogleTokenServer).value_or(QString());
    // value_or has already turned an absent entry into an empty string, so one test covers both
    // cases. The client identifier gets no default: LoginView takes an empty one to mean that
    // there is no Google button.
    if (config.authorizationServer.isEmpty())
        config.authorizationServer = googleAuthorizationServer;
    if (config.tokenServer.isEmpty())
        config.tokenServer = googleTokenServer;
    return config;
}

QUrl Config::authorizationEndpoint() const
{
    return endpoint(authorizationServer, QLatin1String("/o/oauth2/v2/auth"));
}

QUrl Config::tokenEndpoint() const
{
    return endpoint(tokenServer, QLatin1String("/token"));
}

// The bytes are made from the member, since the parameter has been moved from by then; this relies
// on m_errorDescription being declared before m_what. Keeping them as a member lets the pointer
// from what() live as long as the exception.
Failure::Failure(QString errorDescription)
    : m_errorDescription(std::move(errorDescription))
    , m_what(m_errorDescription.toUtf8())
{
}

QString didNotFinishText()
{
    return QCoreApplication::translate("GoogleAuth", "Google sign-in didn't finish. Try again.");
}

QString failedText()
{
    return QCoreApplication::translate("GoogleAuth", "Google sign-in failed. Try again, or continue with email.");
}

QString randomString()
{
    // 32 bytes are 256 bits; at six bits a character that takes 43 characters, the shortest
    // verifier PKCE allows. The array starts uninitialized, and the loop below fills every byte.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator* random = QRandomGenerator::system();
    for (char& byte : bytes)
        byte = static_cast<char>(random->generate64() & 0xFF);
    return base64Url(bytes);
}

QString codeChallenge(const QString& verifier)
{
    // Hashes the verifier's text, not the 32 bytes behind it, because that text is what the token
    // endpoint receives and hashes for comparison.
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

// Order is kept and repeated names are not merged. The pair "scope" and "openid email profile"
// becomes "scope=openid%20email%20profile".
QByteArray formBody(const QList<QPair<QString, QString>>& pairs)
{
    QByteArray body;
    for (const auto& [name, value] : pairs) {
        if (!body.isEmpty())
            body += '&';
        // Everything but the unreserved characters is escaped, "+" included.
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

QUrl authorizationURL(const Config& config, const QString& redirectURI, const QString& challenge, const QString& state)
{
    // The address query is written by the same encoder as the token request's body. Its result is
    // pure ASCII, so the Latin-1 conversion below loses nothing, and strict mode takes it as
    // already encoded.
    const QByteArray query = formBody({
        {QStringLiteral("client_id"), config.clientID},
        {QStringLiteral("redirect_uri"), redirectURI},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), QStringLiteral("openid email profile")},
        {QStringLiteral("code_challenge"), challenge},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("state"), state},
    });
    QUrl url = config.authorizationEndpoint();
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

std::optional<QString> callbackCode(const QUrl& callback, const QString& state)
{
    const auto items = queryItems(callback);
    // The state is settled before the code is looked at: an answer that does not belong to this
    // sign-in gives none even when it carries a code. A refusal that returns the state without a
    // code ends as none too.
    const std::optional<QString> returnedState = firstValue(items, QStringLiteral("state"));
    if (!returnedState || *returnedState != state)
        return std::nullopt;
    return firstValue(items, QStringLiteral("code"));
}

HttpRequest tokenRequest(const Config& config, const QString& code, const QString& verifier, const QString& redirectURI)
{
    HttpRequest request;
    request.method = QStringLiteral("POST");
    request.url = config.tokenEndpoint();
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
    // The redirect address must be the very one sent in the authorization request, or the endpoint
    // refuses the trade. No client secret is sent; the verifier shows that the caller is the one
    // who began the sign-in.
    request.body = formBody({
        {QStringLiteral("client_id"), config.clientID},
        {QStringLiteral("code"), code},
        {QStringLiteral("code_verifier"), verifier},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("redirect_uri"), redirectURI},
    });
    request.timeoutMs = 60000;
    return request;
}

QString idToken(const HttpResponse& answer)
{
    // Google answers a refusal with a JSON error object and a 4xx status; the body alone decides.
    const Tokens tokens = json::decode<Tokens>(answer.body);
    if (!tokens.idToken)
        throw Failure(failedText());
    return *tokens.idToken;
}

// config and transport are taken by value, so the coroutine owns them while it is suspended.
// session is a reference and must outlive the task.
QCoro::Task<QString> signIn(Config config, WebAuthSession& session, Transport transport)
{
    // Two separate random values: the state travels openly in the browser's address, while the
    // verifier stays here until the token request and only its hash goes out before.
    const QString verifier = randomString();
    const QString state = randomString();
    const QString challenge = codeChallenge(verifier);
    // Filled in when the session calls makeUrl with the address it will listen on, and needed
    // again for the token request. The function captures locals by reference, which holds across
    // co_await because they live in the coroutine frame.
    QString redirectURI;
    const std::function<QUrl(const QString&)> makeUrl = [&](const QString& uri) {
        redirectURI = uri;
        return authorizationURL(config, uri, challenge, state);
    };
    QCoro::Task<QUrl> browsing = session.authenticate(makeUrl);
    const QUrl callback = co_await browsing;
    const std::optional<QString> code = callbackCode(callback, state);
    if (!code)
        throw Failure(didNotFinishText());
    QCoro::Task<HttpResponse> trading = transport(tokenRequest(config, *code, verifier, redirectURI));
    const HttpResponse answer = co_await trading;
    co_return idToken(answer);
}

}  // namespace GoogleAuth
