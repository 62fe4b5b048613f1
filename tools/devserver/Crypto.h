#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devserver {

std::string sha256(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);
std::string randomBytes(size_t count);
// A uniform number in [0, bound) from the system's secure generator.
uint32_t randomBelow(uint32_t bound);
bool constantTimeEqual(std::string_view a, std::string_view b);

std::string hex(std::string_view bytes);
std::string base64(std::string_view bytes);      // RFC 4648 alphabet, no padding
std::string base64Url(std::string_view bytes);   // URL-safe alphabet, no padding
std::optional<std::string> fromBase64Url(std::string_view text);

}  // namespace devserver
