/*
 * Plays the provider's side of an OAuth authorization code flow with PKCE, and checks the ID
 * tokens it has issued. authorize validates the browser's request and files a grant under a random
 * code; token trades that code, once, for an ID token signed by idToken; verify checks such a
 * token and returns the identity in it. The grants link the first two steps, and the signing key
 * links the last two. Expiry is judged by the shared clock, so moving that clock ages codes and
 * tokens alike. Nothing here locks, so callers must serialise access.
 */
#include "GoogleFake.h"

#include "Crypto.h"
#include "Text.h"

#include <algorithm>
#include <set>

namespace devserver {

namespace {

// Lifetimes are in seconds, the unit of a JWT's iat and exp, which are filled from the same clock.
constexpr int64_t codeLifetime = 600;
constexpr int64_t idTokenLifetime = 3600;
// How far ahead of the clock a token's iat may lie in verify; exp gets no such allowance.
constexpr int64_t allowedSkew = 300;

struct OAuthError {
    std::string error;
    std::string description;
};

Reply tokenError(int status, const OAuthError& failure)
{
    Reply reply = Reply::json(status, Json{{"error", failure.error}, {"error_description", failure.description}});
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
}

// Picks single parameters out of a query or form; a repeated name counts as malformed (RFC 6749, 3.1).
struct Single {
    std::map<std::string, std::string> values;
    std::set<std::string> repeated;

    explicit Single(const Params& items)
    {
        // emplace keeps the first value and reports a repeat. "a=1&a=2" leaves a as 1 and puts a
        // in repeated, so callers must look at repeated before relying on get.
        for (const auto& [name, value] : items) {
            if (!values.emplace(name, value).second)
                repeated.insert(name);
        }
    }
    const std::string* get(const std::string& name) const
    {
        const auto it = values.find(name);
        return it == values.end() ? nullptr : &it->second;
    }
};

// Accepts the unreserved characters that PKCE allows in a verifier. The same check serves the
// challenge, with both limits at 43, the length of 32 bytes in unpadded base64url.
bool isVerifierText(std::string_view text, size_t minimum, size_t maximum)
{
    if (text.size() < minimum || text.size() > maximum)
        return false;
    for (const char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        if (!unreserved)
            return false;
    }
    return true;
}

// A desktop client's loopback redirect (RFC 8252, 7.3): "http://127.0.0.1:" with a port of the
// client's choosing and the path "/oauth2redirect", written exactly so. Nothing else about it may
// vary: no other host, scheme or path, no user part, query or fragment.
bool isLoopbackRedirect(std::string_view uri)
{
    constexpr std::string_view prefix = "http://127.0.0.1:";
    constexpr std::string_view path = "/oauth2redirect";
    // Prefix and path take 17 and 15 characters, so anything of 32 or fewer has no room for a
    // port. This keeps the subtraction below from wrapping and ensures that port.front() has a
    // character to read.
    if (uri.substr(0, prefix.size()) != prefix || uri.size() <= prefix.size() + path.size())
        return false;
    const std::string_view port = uri.substr(prefix.size(), uri.size() - prefix.size() - path.size());
    // Refusing a leading zero rules out port 0 and second spellings such as 08080. At most five
    // digits, and digits only, means stoi can neither throw nor overflow; 99999 gets through here
    // and fails the limit below.
    if (uri.substr(uri.size() - path.size()) != path || port.size() > 5 || port.front() == '0'
        || port.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    return std::stoi(std::string(port)) <= 65535;
}

// Runs of spaces yield no empty words: "openid  email" gives two entries, and an empty text gives
// none.
std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace

// The key is random for each object, so ID tokens do not verify after a restart, even if the
// caller's own data outlives the process.
GoogleFake::GoogleFake(const Clock& clock, std::string clientId)
    : m_clock(clock)
    , m_clientId(std::move(clientId))
    , m_key(randomBytes(32))
    , m_user(identityFor("google.user@example.com"))
{
    m_user.name = "Google User";
}

// Builds the custom-scheme redirect by reversing the dotted parts of the client id:
// "12-x.apps.example.com" becomes "com.example.apps.12-x:/oauth2redirect". Empty parts are
// dropped.
std::string GoogleFake::redirectUri() const
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= m_clientId.size()) {
        size_t end = m_clientId.find('.', start);
        if (end == std::string::npos)
            end = m_clientId.size();
        if (end > start)
            pieces.push_back(m_clientId.substr(start, end - start));
        start = end + 1;
    }
    std::string reversed;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        reversed += (reversed.empty() ? "" : ".") + *it;
    return reversed + ":/oauth2redirect";
}

GoogleFake::Identity GoogleFake::identityFor(const std::string& email)
{
    // A stable numeric subject per address, shaped like Google's 21-digit ones.
    const std::string digest = sha256(lowerAscii(email));
    std::string sub = "1";
    // Twenty digest bytes follow the leading 1, well within SHA-256's 32. The cast to unsigned
    // matters where char is signed: a negative remainder would give a character below '0'. Byte
    // 255 gives the digit 5.
    for (size_t i = 0; sub.size() < 21; ++i)
        sub += static_cast<char>('0' + static_cast<uint8_t>(digest[i]) % 10);
    // The address keeps its original case although the subject came from the lowered one, so two
    // spellings share a subject. Without an "@", find returns npos and the whole text becomes the
    // name.
    return Identity{sub, email, email.substr(0, email.find('@')), ""};
}

// Outstanding codes stop working, but the key stays, so ID tokens issued earlier still verify
// until they expire.
void GoogleFake::reset()
{
    m_grants.clear();
    m_user = identityFor("google.user@example.com");
    m_user.name = "Google User";
}

// Client and redirect problems are answered directly, before the redirect is trusted; every later
// outcome, good or bad, is a 302 to the redirect address. Only a request that passes all the
// checks leaves a grant behind.
Reply GoogleFake::authorize(const Request& request)
{
    const Single params(request.query);
    const std::string* clientId = params.get("client_id");
    const std::string* redirect = params.get("redirect_uri");
    // Without a known client and its registered redirect there is nowhere safe to send an error.
    if (!clientId || params.repeated.count("client_id") || *clientId != m_clientId) {
        Reply reply{401, "Error 401: invalid_client\nThe OAuth client was not found.\n", "text/plain; charset=utf-8", {}};
        return reply;
    }
    if (!redirect || params.repeated.count("redirect_uri") || (*redirect != redirectUri() && !isLoopbackRedirect(*redirect))) {
        Reply reply{400, "Error 400: redirect_uri_mismatch\nThe redirect address is not registered for this client.\n",
                    "text/plain; charset=utf-8", {}};
        return reply;
    }

    const std::string* state = params.get("state");
    // Both accepted redirect forms end in the path, so "?" can start the query without looking for
    // an existing one.
    const auto redirectWith = [&](const Params& items) {
        Reply reply = Reply::empty(302);
        reply.headers.emplace_back("Location", *redirect + "?" + formEncode(items));
        return reply;
    };
    const auto fail = [&](const std::string& error, const std::string& description) {
        Params items{{"error", error}, {"error_description", description}};
        // A repeated state is left out of the error, since there is no telling which value the
        // client meant.
        if (state && !params.repeated.count("state"))
            items.emplace_back("state", *state);
        return redirectWith(items);
    };

    // Must precede the checks below, which read single values through get and would otherwise
    // quietly use the first of several. The set is sorted, so the name reported is the
    // alphabetically first.
    if (!params.repeated.empty())
        return fail("invalid_request", "Parameter given more than once: " + *params.repeated.begin());
    const std::string* responseType = params.get("response_type");
    if (!responseType)
        return fail("invalid_request", "Missing required parameter: response_type");
    if (*responseType != "code")
        return fail("unsupported_response_type", "Only the authorization code flow is supported");
    const std::string* scope = params.get("scope");
    if (!scope)
        return fail("invalid_request", "Missing required parameter: scope");
    const std::vector<std::string> scopes = words(*scope);
    bool openid = false;
    // Each word has to be known and openid has to be among them: "openid email" passes, "email
    // profile" fails for lack of openid, and an empty scope fails the same way.
    for (const std::string& word : scopes) {
        if (word != "openid" && word != "email" && word != "profile")
            return fail("invalid_scope", "Unknown scope: " + word);
        openid = openid || word == "openid";
    }
    if (!openid)
        return fail("invalid_scope", "The scope must include openid");
    const std::string* challenge = params.get("code_challenge");
    const std::string* method = params.get("code_challenge_method");
    if (!challenge)
        return fail("invalid_request", "Missing required parameter: code_challenge");
    if (!method || *method != "S256")
        return fail("invalid_request", "code_challenge_method must be S256");
    // The verifier alphabet includes "." and "~", which base64url does not use, so they are
    // excluded separately.
    if (!isVerifierText(*challenge, 43, 43) || challenge->find_first_of(".~") != std::string::npos)
        return fail("invalid_request", "code_challenge is not a base64url SHA-256 digest");
    if (!state || state->empty())
        return fail("invalid_request", "Missing required parameter: state");

    // A login_hint with an "@" chooses the account for this grant only; m_user is unchanged, and a
    // hint without one is ignored. The grant holds its own copy, so a later reset of the user
    // cannot alter it.
    Identity user = m_user;
    if (const std::string* hint = params.get("login_hint"); hint && hint->find('@') != std::string::npos)
        user = identityFor(*hint);

    // Google's codes hold "/" and this one holds "+" too, so a form body that sends "+" unescaped
    // (read as a space) fails the exchange, as it would against Google.
    const std::string code = "4/0A+" + base64(randomBytes(30));
    // Redirect and challenge are kept so that token can hold the exchange to what was asked for
    // here.
    m_grants[code] = Grant{*redirect, *challenge, *scope, user, m_clock.now() + codeLifetime};
    return redirectWith({{"state", *state}, {"code", code}, {"scope", *scope}});
}

// Failures up to the code lookup leave the grant in place, so a wrong client_id can be corrected
// and retried. Once the code is found it is spent, even if the redirect or verifier is then
// missing or wrong.
Reply GoogleFake::token(const Request& request)
{
    const std::string contentType = lowerAscii(request.header("content-type").value_or(""));
    // Only the start is compared, so a trailing "; charset=utf-8" is accepted; a missing header
    // reads as empty and is refused.
    if (contentType.rfind("application/x-www-form-urlencoded", 0) != 0)
        return tokenError(400, {"invalid_request", "Content-Type must be application/x-www-form-urlencoded"});
    const Single params(parseForm(request.body));
    if (!params.repeated.empty())
        return tokenError(400, {"invalid_request", "Parameter given more than once: " + *params.repeated.begin()});
    const std::string* grantType = params.get("grant_type");
    if (!grantType)
        return tokenError(400, {"invalid_request", "Missing required parameter: grant_type"});
    if (*grantType != "authorization_code")
        return tokenError(400, {"unsupported_grant_type", "Invalid grant_type: " + *grantType});
    const std::string* clientId = params.get("client_id");
    if (!clientId || *clientId != m_clientId)
        return tokenError(401, {"invalid_client", "The OAuth client was not found."});
    const std::string* code = params.get("code");
    if (!code)
        return tokenError(400, {"invalid_request", "Missing required parameter: code"});

    const auto found = m_grants.find(*code);
    if (found == m_grants.end())
        return tokenError(400, {"invalid_grant", "Malformed auth code."});
    // A code is good for one exchange, right or wrong, so a verifier cannot be guessed at leisure.
    const Grant grant = found->second;
    // Erasing invalidates the iterator, so the checks below work on the copy.
    m_grants.erase(found);
    // The expiry second itself is too late: a code issued at 1000 expires at 1600, works at 1599
    // and is refused at 1600.
    if (grant.expires <= m_clock.now())
        return tokenError(400, {"invalid_grant", "The authorization code has expired."});
    const std::string* redirect = params.get("redirect_uri");
    if (!redirect || *redirect != grant.redirectUri)
        return tokenError(400, {"invalid_grant", "redirect_uri does not match the authorization request."});
    const std::string* verifier = params.get("code_verifier");
    if (!verifier)
        return tokenError(400, {"invalid_request", "Missing required parameter: code_verifier"});
    // PKCE's S256 check: hashing the verifier must reproduce the challenge sent to authorize,
    // which ties the exchange to whoever started the flow.
    if (!isVerifierText(*verifier, 43, 128) || base64Url(sha256(*verifier)) != grant.challenge)
        return tokenError(400, {"invalid_grant", "The code verifier does not match the challenge."});

    // The access token is random text that is not recorded here; only the ID token can be checked
    // later, through verify.
    Reply reply = Reply::json(200, Json{{"access_token", "ya29." + base64Url(randomBytes(32))},
                                        {"expires_in", 3599},
                                        {"id_token", idToken(grant)},
                                        {"scope", grant.scope},
                                        {"token_type", "Bearer"}});
    reply.headers.emplace_back("Cache-Control", "no-store");
    reply.headers.emplace_back("Pragma", "no-cache");
    return reply;
}

// Builds a JWT whose claims depend on the granted scope. The signature covers the encoded header
// and payload joined by a dot, exactly the text over which verify recomputes it.
std::string GoogleFake::idToken(const Grant& grant) const
{
    const std::vector<std::string> scopes = words(grant.scope);
    const auto has = [&](const char* word) { return std::find(scopes.begin(), scopes.end(), word) != scopes.end(); };
    const int64_t now = m_clock.now();
    Json claims{{"iss", m_issuer}, {"azp", m_clientId}, {"aud", m_clientId}, {"sub", grant.user.sub},
                {"iat", now},      {"exp", now + idTokenLifetime}};
    // Without the email scope these two claims are absent, and verify then refuses the token,
    // because it requires both.
    if (has("email")) {
        claims["email"] = grant.user.email;
        claims["email_verified"] = true;
    }
    if (has("profile")) {
        if (!grant.user.name.empty())
            claims["name"] = grant.user.name;
        if (!grant.user.picture.empty())
            claims["picture"] = grant.user.picture;
    }
    const std::string header = base64Url(dump(Json{{"alg", "HS256"}, {"kid", "devserver"}, {"typ", "JWT"}}));
    const std::string body = header + "." + base64Url(dump(claims));
    return body + "." + base64Url(hmacSha256(m_key, body));
}

// Returns nothing on any failure, without saying which check failed. The claims are parsed only
// after the signature has matched.
std::optional<GoogleFake::Identity> GoogleFake::verify(const std::string& idToken) const
{
    const size_t first = idToken.find('.');
    const size_t second = first == std::string::npos ? std::string::npos : idToken.find('.', first + 1);
    // Exactly two dots are required: "a.b" and "a.b.c.d" are both refused. The guard above keeps
    // the second search from starting at npos + 1, which wraps to 0.
    if (second == std::string::npos || idToken.find('.', second + 1) != std::string::npos)
        return std::nullopt;
    const auto header = fromBase64Url(std::string_view(idToken).substr(0, first));
    // For "aa.bbb.c" the dots are at 2 and 6, so the payload is 6 - 2 - 1 = 3 characters long.
    const auto payload = fromBase64Url(std::string_view(idToken).substr(first + 1, second - first - 1));
    const auto signature = fromBase64Url(std::string_view(idToken).substr(second + 1));
    if (!header || !payload || !signature)
        return std::nullopt;
    // With exceptions off, malformed JSON gives a discarded value, which fails the is_object test
    // below instead of throwing.
    const Json head = Json::parse(*header, nullptr, false);
    // The algorithm is fixed here, never taken from the token ("none" and key confusion).
    if (!head.is_object() || head.value("alg", Json()) != "HS256")
        return std::nullopt;
    // The HMAC runs over the text as received, not a re-encoding, since another JSON layout would
    // change the bytes. The constant-time comparison avoids revealing through timing how much of a
    // signature matched.
    if (!constantTimeEqual(*signature, hmacSha256(m_key, idToken.substr(0, second))))
        return std::nullopt;
    const Json claims = Json::parse(*payload, nullptr, false);
    if (!claims.is_object())
        return std::nullopt;
    const int64_t now = m_clock.now();
    // A missing or non-string claim reads as empty, so a numeric sub is refused just like an
    // absent one.
    const auto text = [&](const char* key) -> std::string {
        const auto it = claims.find(key);
        return it != claims.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // The optional keeps a missing or non-integer time apart from a real 0.
    const auto number = [&](const char* key) -> std::optional<int64_t> {
        const auto it = claims.find(key);
        if (it == claims.end() || !it->is_number_integer())
            return std::nullopt;
        return it->get<int64_t>();
    };
    const auto expires = number("exp");
    const auto issued = number("iat");
    // With the clock at 1000, exp must be at least 1001 and iat at most 1300. The audience must be
    // this client, so a token made out to another one is refused.
    if (text("iss") != m_issuer || text("aud") != m_clientId || !expires || *expires <= now || !issued
        || *issued > now + allowedSkew)
        return std::nullopt;
    const auto verified = claims.find("email_verified");
    // email_verified has to be the JSON value true; the string "true" does not compare equal.
    if (text("sub").empty() || text("email").empty() || verified == claims.end() || *verified != true)
        return std::nullopt;
    // Name and picture are optional and come back empty when the profile scope was not granted.
    return Identity{text("sub"), text("email"), text("name"), text("picture")};
}

}  // namespace devserver
