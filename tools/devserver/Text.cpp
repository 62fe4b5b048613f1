/*
 * Turns UTF-8 into lower-case code points for case-insensitive search, with small helpers for
 * counting, trimming and ASCII lowering. foldCase walks the bytes through next, which decodes one
 * sequence and moves the index on, and hands the result to fold. containsFolded sends the text
 * down the same path but expects its needle already folded.
 */
#include "Text.h"

#include <algorithm>
#include <cstdint>

namespace devserver {

namespace {

char32_t fold(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c < 0xC0)
        return c;
    if (c <= 0xDE && c != 0xD7)
        return c + 32;
    if (c >= 0x100 && c <= 0x17F) {
        // Must come before the pair rule, which would turn this even value into 0x179; its lower
        // case lies back in Latin-1.
        if (c == 0x178)
            return 0xFF;
        // The capital of a pair is the odd value in these two runs and the even one elsewhere:
        // 0x139 becomes 0x13A, 0x100 becomes 0x101.
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        if (oddUpper)
            return (c % 2 == 1) ? c + 1 : c;
        return (c % 2 == 0) ? c + 1 : c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 32;
    if (c == 0x3C2)
        return 0x3C3;
    if (c == 0x386)
        return 0x3AC;
    if (c >= 0x388 && c <= 0x38A)
        return c + 37;
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return c + 63;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    return c;
}

// Decodes one UTF-8 sequence at text[i]; a malformed byte decodes to a private marker of its own.
char32_t next(std::string_view text, size_t& i)
{
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    }
    if (length == 0 || i + length > text.size()) {
        ++i;
        // Above 0x10FFFF, the last code point, so it equals no valid character and fold leaves it
        // as it is. One byte is consumed, and decoding resumes at the next.
        return 0x110000 + lead;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0x110000 + lead;
        }
        // Bytes C3 84 start with value 3 and give 3 * 64 + 4 = 0xC4.
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    i += length;
    return value;
}

bool isTrimmed(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::u32string foldCase(std::string_view text)
{
    std::u32string out;
    size_t i = 0;
    while (i < text.size())
        out.push_back(fold(next(text, i)));
    return out;
}

bool containsFolded(std::string_view text, const std::u32string& needle)
{
    // Capitals in an unfolded needle would match nothing. An empty needle is found in any text.
    return foldCase(text).find(needle) != std::u32string::npos;
}

size_t codePoints(std::string_view utf8)
{
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        // Continuation bytes are skipped, so the two bytes of 0xC4 count as one.
        return (static_cast<uint8_t>(c) & 0xC0) != 0x80;
    }));
}

std::string trimmed(std::string_view text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && isTrimmed(text[start]))
        ++start;
    while (end > start && isTrimmed(text[end - 1]))
        --end;
    return std::string(text.substr(start, end - start));
}

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return out;
}

}  // namespace devserver
