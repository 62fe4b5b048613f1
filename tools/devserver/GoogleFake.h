#pragma once

#include "Clock.h"
#include "Http.h"

#include <map>
#include <optional>
#include <string>

namespace devserver {

// Google's OAuth 2.0 authorization and token endpoints for a native client, as far as the
// authorization-code flow with PKCE (S256) goes, and the ID tokens they issue. The consent step
// is skipped: the authorization endpoint redirects at once for the current fake Google user.
class GoogleFake {
public:
    struct Identity {
        std::string sub;
        std::string email;
        std::string name;
        std::string picture;
    };

    GoogleFake(const Clock& clock, std::string clientId);

    void setIssuer(std::string issuer) { m_issuer = std::move(issuer); }
    const std::string& clientId() const { return m_clientId; }
    // The custom-scheme redirect address of a native client: its reversed id, then
    // ":/oauth2redirect". A loopback address "http://127.0.0.1:PORT/oauth2redirect" is accepted too.
    std::string redirectUri() const;

    Reply authorize(const Request& request);
    Reply token(const Request& request);

    // The identity of a valid, unexpired ID token issued here for our client; none otherwise.
    std::optional<Identity> verify(const std::string& idToken) const;

    void setUser(Identity user) { m_user = std::move(user); }
    static Identity identityFor(const std::string& email);
    void reset();

private:
    struct Grant {
        std::string redirectUri;
        std::string challenge;
        std::string scope;
        Identity user;
        int64_t expires = 0;
    };

    std::string idToken(const Grant& grant) const;

    const Clock& m_clock;
    std::string m_clientId;
    std::string m_issuer;
    std::string m_key;
    Identity m_user;
    std::map<std::string, Grant> m_grants;
};

}  // namespace devserver
