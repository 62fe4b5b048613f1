/*
 * Wraps OpenSSL's digests, random bytes and constant-time comparison in std::string, and adds text
 * encodings for the raw bytes they yield. Digests come back as bytes and not as text, so callers
 * pass them through hex, base64 or base64Url when they need to print or send them. The two base64
 * forms share one encoder and differ in their alphabet; fromBase64Url reverses the URL form alone.
 */
#include "Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdint>
#include <stdexcept>

namespace devserver {

namespace {

// Packs three bytes into 24 bits and writes them as four characters of 6 bits. One or two bytes
// left over give two or three characters, with zero bits filling the last one.
std::string encode(std::string_view bytes, const char* alphabet)
{
    std::string out;
    size_t i = 0;
    // Written as a sum because size() - 2 would wrap round for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t n = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8)
            | static_cast<uint8_t>(bytes[i + 2]);
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    // A single byte 0xFF gives the values 63 and 48, so the URL alphabet writes "_w".
    if (i + 1 == bytes.size()) {
        const uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
    } else if (i + 2 == bytes.size()) {
        const uint32_t n = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8);
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
    }
    return out;
}

const char urlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
const char standardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string sha256(std::string_view data)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string hmacSha256(std::string_view key, std::string_view data)
{
    // Sized for the largest digest OpenSSL has; length then says how many bytes were filled, 32
    // for SHA-256.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string randomBytes(size_t count)
{
    std::string bytes(count, '\0');
    // Failure throws, so that no caller goes on with the zero bytes the string started with.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("no secure random bytes");
    return bytes;
}

// The bound must not be zero, since it divides.
uint32_t randomBelow(uint32_t bound)
{
    // Rejection sampling keeps every value equally likely.
    const uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    for (;;) {
        const std::string bytes = randomBytes(4);
        uint32_t n = 0;
        for (const char c : bytes)
            n = (n << 8) | static_cast<uint8_t>(c);
        // For a bound of 10 the limit is 4294967290. The six values from there up would favour the
        // remainders 0 to 5, so they are drawn again.
        if (n < limit)
            return n % bound;
    }
}

// The time taken does not tell where the contents differ, but a difference in length returns at
// once.
bool constantTimeEqual(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // A char may be signed, and without the cast a byte above 127 would give a negative index.
        out += digits[static_cast<uint8_t>(c) >> 4];
        out += digits[static_cast<uint8_t>(c) & 15];
    }
    return out;
}

std::string base64(std::string_view bytes)
{
    return encode(bytes, standardAlphabet);
}

std::string base64Url(std::string_view bytes)
{
    return encode(bytes, urlAlphabet);
}

std::optional<std::string> fromBase64Url(std::string_view text)
{
    // One character beyond a group of four carries just 6 bits, too few for a byte.
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '-')
            value = 62;
        else if (c == '_')
            value = 63;
        // Padding and the "+" and "/" of the standard alphabet end here too.
        if (value < 0)
            return std::nullopt;
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        // Fewer than 8 bits wait between rounds. "_w" brings in 63 and then 48, making 4080 with
        // 12 bits; shifting by 4 gives 255, and the last 4 bits are dropped.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

}  // namespace devserver
