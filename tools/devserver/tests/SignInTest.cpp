#include "Crypto.h"
#include "TestServer.h"

#include <regex>

namespace devserver::testing {
namespace {

class SignInTest : public TestServer {
protected:
    Answer start(const std::string& email) { return send("POST", "/api/auth/email/start", Json{{"email", email}}.dump()); }
    Answer verify(const std::string& email, const std::string& code)
    {
        return send("POST", "/api/auth/email/verify", Json{{"email", email}, {"code", code}, {"native", true}}.dump());
    }
    std::string code(const std::string& email) { return control("GET", "code?email=" + email)["code"]; }
    static std::string wrong(const std::string& code) { return code == "000000" ? "000001" : "000000"; }

    struct Pkce {
        std::string verifier = base64Url(randomBytes(32));
        std::string challenge = base64Url(sha256(verifier));
        std::string state = base64Url(randomBytes(32));
    };
    static std::string redirect() { return "com.googleusercontent.apps.1234567890-devserver:/oauth2redirect"; }

    Params authorizeParams(const Pkce& pkce, const std::string& redirectUri = redirect())
    {
        return {{"client_id", defaultGoogleClientId}, {"redirect_uri", redirectUri},      {"response_type", "code"},
                {"scope", "openid email profile"},    {"code_challenge", pkce.challenge}, {"code_challenge_method", "S256"},
                {"state", pkce.state}};
    }
    // The query items of the redirect that the authorization endpoint answers.
    std::map<std::string, std::string> authorize(const Params& params, const std::string& redirectUri = redirect())
    {
        const Answer answer = send("GET", "/o/oauth2/v2/auth?" + formEncode(params));
        EXPECT_EQ(answer.status, 302) << answer.raw;
        const std::string location = answer.header("Location");
        EXPECT_EQ(location.rfind(redirectUri + "?", 0), 0u) << location;
        // The client library hands over Location already percent-decoded; the values here hold
        // no "&" or "=", so splitting is enough.
        std::map<std::string, std::string> items;
        std::string rest = location.substr(location.find('?') + 1) + "&";
        for (size_t end; (end = rest.find('&')) != std::string::npos; rest.erase(0, end + 1)) {
            const std::string item = rest.substr(0, end);
            items[item.substr(0, item.find('='))] = item.substr(item.find('=') + 1);
        }
        return items;
    }
    Answer exchange(const Params& form)
    {
        return send("POST", "/token", formEncode(form), {}, "application/x-www-form-urlencoded");
    }
    Params tokenForm(const std::string& code, const Pkce& pkce, const std::string& redirectUri = redirect())
    {
        return {{"client_id", defaultGoogleClientId}, {"code", code}, {"code_verifier", pkce.verifier},
                {"grant_type", "authorization_code"}, {"redirect_uri", redirectUri}};
    }
    std::string signInWithGoogle(const std::string& credential, int status)
    {
        const Answer answer = send("POST", "/api/auth/google", Json{{"credential", credential}, {"native", true}}.dump());
        EXPECT_EQ(answer.status, status) << answer.raw;
        return status == 200 ? answer.json()["token"].get<std::string>() : std::string();
    }
};

TEST_F(SignInTest, EmailCodeSignsInWithTheLatestCodeOnly)
{
    ASSERT_EQ(start("Ada@Example.com").status, 204);
    const std::string first = code("ada@example.com");
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9]{6}")));
    EXPECT_NE(m_mail.str().find("code for Ada@Example.com: " + first + "\n"), std::string::npos) << m_mail.str();

    ASSERT_EQ(start("ada@example.com").status, 204);
    const std::string second = code("ada@example.com");
    if (first != second) {
        EXPECT_EQ(verify("ada@example.com", first).status, 400);
    }
    const Answer signedIn = verify("ADA@example.com", second);
    ASSERT_EQ(signedIn.status, 200) << signedIn.raw;
    m_token = signedIn.json()["token"];
    const Json me = api("GET", "/me").json();
    EXPECT_EQ(me["email"], "ada@example.com");  // as asked for with the code that signed in
    EXPECT_TRUE(me["account_id"].is_number_integer());
    EXPECT_EQ(me["week_start"], 1);
    EXPECT_EQ(verify("ada@example.com", second).status, 400);  // used up

    for (const char* bad : {"", "ada", "a@", "@b", "a b@c.d", "a@b@c", "a@b..c"})
        EXPECT_EQ(start(bad).status, 422) << bad;
}

TEST_F(SignInTest, EmailCodesExpireAndAllowFewWrongGuesses)
{
    ASSERT_EQ(start("bob@example.com").status, 204);
    const std::string good = code("bob@example.com");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(verify("bob@example.com", wrong(good)).status, 400);
    EXPECT_EQ(verify("bob@example.com", wrong(good)).status, 429);
    EXPECT_EQ(verify("bob@example.com", good).status, 400);  // the code is gone

    ASSERT_EQ(start("bob@example.com").status, 204);
    const std::string later = code("bob@example.com");
    control("POST", "clock", {{"advance", 601}});
    EXPECT_EQ(verify("bob@example.com", later).status, 400);
}

TEST_F(SignInTest, GoogleCodeFlowWithPkceSignsIn)
{
    control("POST", "google-user", {{"email", "grace@example.com"}, {"name", "Grace Hopper"}});
    const Pkce pkce;
    auto items = authorize(authorizeParams(pkce));
    EXPECT_EQ(items["state"], pkce.state);
    ASSERT_FALSE(items["code"].empty());
    EXPECT_NE(items["code"].find('+'), std::string::npos);

    const Answer tokens = exchange(tokenForm(items["code"], pkce));
    ASSERT_EQ(tokens.status, 200) << tokens.raw;
    EXPECT_EQ(tokens.header("Cache-Control"), "no-store");
    const std::string idToken = tokens.json()["id_token"];
    m_token = signInWithGoogle(idToken, 200);
    const Json me = api("GET", "/me").json();
    EXPECT_EQ(me["email"], "grace@example.com");
    EXPECT_EQ(me["name"], "Grace Hopper");

    // The same Google account finds the same account again.
    const std::string again = signInWithGoogle(idToken, 200);
    EXPECT_EQ(send("GET", "/api/me", {}, {{"Authorization", "Bearer " + again}}).json()["account_id"], me["account_id"]);

    std::string tampered = idToken;
    tampered[tampered.find('.') + 5] ^= 1;
    signInWithGoogle(tampered, 400);
    signInWithGoogle("not.a.jwt", 400);
    control("POST", "clock", {{"advance", 3601}});
    signInWithGoogle(idToken, 400);
}

TEST_F(SignInTest, ALoopbackRedirectOnAnyPortSignsIn)
{
    for (const std::string port : {"1", "8765", "53682", "65535"}) {
        const std::string loopback = "http://127.0.0.1:" + port + "/oauth2redirect";
        const Pkce pkce;
        auto items = authorize(authorizeParams(pkce, loopback), loopback);
        EXPECT_EQ(items["state"], pkce.state) << port;
        // The exchange names the redirect of its own authorization, port included.
        const std::string otherPort = "http://127.0.0.1:" + std::string(port == "8765" ? "8766" : "8765") + "/oauth2redirect";
        const Answer other = exchange(tokenForm(items["code"], pkce, otherPort));
        EXPECT_EQ(other.json()["error"], "invalid_grant") << port;
        const Pkce again;
        items = authorize(authorizeParams(again, loopback), loopback);
        const Answer tokens = exchange(tokenForm(items["code"], again, loopback));
        ASSERT_EQ(tokens.status, 200) << tokens.raw;
        signInWithGoogle(tokens.json()["id_token"], 200);
    }
}

TEST_F(SignInTest, EveryOtherRedirectIsRefusedWithoutARedirect)
{
    const Pkce pkce;
    for (const std::string uri : {
             "https://evil.example/cb",
             "com.example:/oauth2redirect",
             "http://127.0.0.1/oauth2redirect",
             "http://127.0.0.1:/oauth2redirect",
             "http://127.0.0.1:0/oauth2redirect",
             "http://127.0.0.1:08765/oauth2redirect",
             "http://127.0.0.1:65536/oauth2redirect",
             "http://127.0.0.1:123456/oauth2redirect",
             "http://127.0.0.1:+80/oauth2redirect",
             "http://127.0.0.1:8765/other",
             "http://127.0.0.1:8765/oauth2redirect/",
             "http://127.0.0.1:8765/oauth2redirect?next=https://evil.example",
             "http://127.0.0.1:8765/oauth2redirect#x",
             "http://127.0.0.1:8765@evil.example/oauth2redirect",
             "http://127.0.0.1.evil.example:8765/oauth2redirect",
             "http://user@127.0.0.1:8765/oauth2redirect",
             "http://localhost:8765/oauth2redirect",
             "http://[::1]:8765/oauth2redirect",
             "https://127.0.0.1:8765/oauth2redirect",
             "HTTP://127.0.0.1:8765/oauth2redirect",
             "http://127.0.0.2:8765/oauth2redirect",
             "http://127.0.0.1:8765/oauth2redirect http://evil.example",
         }) {
        const Answer answer = send("GET", "/o/oauth2/v2/auth?" + formEncode(authorizeParams(pkce, uri)));
        EXPECT_EQ(answer.status, 400) << uri;
        EXPECT_TRUE(answer.header("Location").empty()) << uri;
    }
}

TEST_F(SignInTest, TokenEndpointChecksTheVerifierAndEveryParameter)
{
    struct Case {
        std::string name;
        std::function<void(Params&, const Pkce&)> change;
        int status;
        std::string error;
    };
    const auto set = [](Params& form, const std::string& key, const std::string& value) {
        for (auto& item : form) {
            if (item.first == key)
                item.second = value;
        }
    };
    const std::vector<Case> cases{
        {"correct", [](Params&, const Pkce&) {}, 200, ""},
        {"other verifier", [&](Params& f, const Pkce&) { set(f, "code_verifier", base64Url(randomBytes(32))); }, 400, "invalid_grant"},
        {"challenge as verifier", [&](Params& f, const Pkce& p) { set(f, "code_verifier", p.challenge); }, 400, "invalid_grant"},
        {"short verifier", [&](Params& f, const Pkce&) { set(f, "code_verifier", "abc"); }, 400, "invalid_grant"},
        {"no verifier", [](Params& f, const Pkce&) { std::erase_if(f, [](auto& i) { return i.first == "code_verifier"; }); }, 400,
         "invalid_request"},
        {"other redirect", [&](Params& f, const Pkce&) { set(f, "redirect_uri", "com.example:/oauth2redirect"); }, 400,
         "invalid_grant"},
        {"other client", [&](Params& f, const Pkce&) { set(f, "client_id", "evil.apps.googleusercontent.com"); }, 401,
         "invalid_client"},
        {"other grant type", [&](Params& f, const Pkce&) { set(f, "grant_type", "password"); }, 400, "unsupported_grant_type"},
        {"unknown code", [&](Params& f, const Pkce&) { set(f, "code", "4/0A+nothing"); }, 400, "invalid_grant"},
        {"repeated code", [](Params& f, const Pkce&) { f.push_back(f[1]); }, 400, "invalid_request"},
    };
    for (const Case& c : cases) {
        const Pkce pkce;
        const std::string code = authorize(authorizeParams(pkce))["code"];
        Params form = tokenForm(code, pkce);
        c.change(form, pkce);
        const Answer answer = exchange(form);
        EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.raw;
        if (!c.error.empty()) {
            EXPECT_EQ(answer.json()["error"], c.error) << c.name;
        }
    }

    // A "+" sent unescaped reads as a space and names no code; the code itself then works once.
    const Pkce pkce;
    const std::string code = authorize(authorizeParams(pkce))["code"];
    std::string body = formEncode(tokenForm(code, pkce));
    const size_t at = body.find("code=4%2F0A%2B");
    ASSERT_NE(at, std::string::npos) << body;
    body.replace(at, 14, "code=4%2F0A+");
    EXPECT_EQ(send("POST", "/token", body, {}, "application/x-www-form-urlencoded").json()["error"], "invalid_grant");
    EXPECT_EQ(exchange(tokenForm(code, pkce)).status, 200);
    EXPECT_EQ(exchange(tokenForm(code, pkce)).json()["error"], "invalid_grant");
    EXPECT_EQ(send("POST", "/token", formEncode(tokenForm(code, pkce))).json()["error"], "invalid_request");  // JSON type
}

TEST_F(SignInTest, AuthorizationEndpointRefusesBadRequests)
{
    const Pkce pkce;
    struct Case {
        std::string key, value;
        std::string error;
    };
    const std::vector<Case> redirected{
        {"code_challenge_method", "plain", "invalid_request"},
        {"code_challenge", "short", "invalid_request"},
        {"response_type", "token", "unsupported_response_type"},
        {"scope", "email profile", "invalid_scope"},
        {"scope", "openid calendar", "invalid_scope"},
        {"state", "", "invalid_request"},
    };
    for (const Case& c : redirected) {
        Params params = authorizeParams(pkce);
        for (auto& item : params) {
            if (item.first == c.key)
                item.second = c.value;
        }
        const auto items = authorize(params);
        EXPECT_EQ(items.count("code"), 0u) << c.key;
        EXPECT_EQ(items.at("error"), c.error) << c.key << "=" << c.value;
    }
    for (const auto& [key, value, status] : std::vector<std::tuple<std::string, std::string, int>>{
             {"client_id", "evil.apps.googleusercontent.com", 401}, {"redirect_uri", "https://evil.example/cb", 400}}) {
        Params params = authorizeParams(pkce);
        for (auto& item : params) {
            if (item.first == key)
                item.second = value;
        }
        const Answer answer = send("GET", "/o/oauth2/v2/auth?" + formEncode(params));
        EXPECT_EQ(answer.status, status) << key;
        EXPECT_TRUE(answer.header("Location").empty()) << key;
    }
}

}  // namespace
}  // namespace devserver::testing
