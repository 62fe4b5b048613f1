#pragma once

#include "platform/AppInfo.h"
#include "platform/Transport.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <exception>
#include <optional>

class WebAuthSession;

// Google sign-in for a native application: the OAuth 2.0 authorization-code flow with PKCE (RFC
// 7636, S256), the consent page in the web-authentication session, and the code traded at the
// token endpoint for an ID token, the one thing handed back. Nothing is kept between calls.
namespace GoogleAuth {

// Who we are to Google and where its endpoints live, from the application information.
struct Config {
    QString clientID;  // empty: no Google sign-in in this build
    QString authorizationServer;  // origin of the authorization endpoint
    QString tokenServer;  // origin of the token endpoint

    static inline const QString googleAuthorizationServer = QStringLiteral("https://accounts.google.com");
    static inline const QString googleTokenServer = QStringLiteral("https://oauth2.googleapis.com");

    // An absent or empty server is Google's own.
    static Config from(const AppInfo& info);

    QUrl authorizationEndpoint() const;  // + "/o/oauth2/v2/auth"
    QUrl tokenEndpoint() const;  // + "/token"

    bool operator==(const Config&) const = default;
};

// The operation's own failures; their text is what the user reads.
class Failure : public std::exception {
public:
    explicit Failure(QString errorDescription);
    const QString& errorDescription() const { return m_errorDescription; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_errorDescription;
    QByteArray m_what;
};

// "Google sign-in didn't finish. Try again.": the browser came back without our state or a code.
QString didNotFinishText();
// "Google sign-in failed. Try again, or continue with email.": the token answer held no ID token.
QString failedText();

// 43 characters of base64url without padding, from 32 bytes of the system's secure generator.
QString randomString();
// The S256 challenge of a verifier: base64url of the SHA-256 of its bytes, without padding.
QString codeChallenge(const QString& verifier);

// The consent page's address: the authorization endpoint with client_id, redirect_uri,
// response_type "code", scope "openid email profile", code_challenge, code_challenge_method "S256"
// and state, in that order.
QUrl authorizationURL(const Config& config, const QString& redirectURI, const QString& challenge, const QString& state);

// The code of the address the browser came back with: its first "state" item must carry the
// state sent, and its first "code" item must carry a value (an empty one counts). None otherwise.
std::optional<QString> callbackCode(const QUrl& callback, const QString& state);

// Pairs written as an application/x-www-form-urlencoded body, each name and value percent-encoded,
// so that a "+" goes as "%2B" and is not read as a space.
QByteArray formBody(const QList<QPair<QString, QString>>& pairs);

// The POST to the token endpoint that trades the code.
HttpRequest tokenRequest(const Config& config, const QString& code, const QString& verifier, const QString& redirectURI);

// The ID token of the token endpoint's answer, whatever its status: a decoding error when the
// body is not a JSON object or its "id_token" is not text, Failure(failedText()) without one.
QString idToken(const HttpResponse& answer);

// The whole sign-in: verifier and state, the consent page in the session, the callback check and
// the token request through transport. Gives the ID token; fails with the session's errors
// (WebAuthSession::Cancelled when the user gave up), Failure, the transport's errors, or a
// decoding error.
QCoro::Task<QString> signIn(Config config, WebAuthSession& session, Transport transport);

}  // namespace GoogleAuth
