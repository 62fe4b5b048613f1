#include "api/JsonScanner.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json {

namespace {

// How deep an unknown value may nest before the general reader is left to judge it.
constexpr int deepestSkipped = 32;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The four hexadecimal digits at p, or -1.
int hexUnit(const char* p)
{
    const int a = hexValue(p[0]), b = hexValue(p[1]), c = hexValue(p[2]), d = hexValue(p[3]);
    if ((a | b | c | d) < 0)
        return -1;
    return a << 12 | b << 8 | c << 4 | d;
}

bool isHighSurrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The length of the escape at p (a backslash), or 0 when it is not one the general reader reads
// alike: a surrogate escape must come as a whole pair.
int escapeLength(const char* p, const char* end)
{
    if (end - p < 2)
        return 0;
    switch (p[1]) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
        return 2;
    case 'u':
        break;
    default:
        return 0;
    }
    if (end - p < 6)
        return 0;
    const int unit = hexUnit(p + 2);
    if (unit < 0 || isLowSurrogate(unit))
        return 0;
    if (!isHighSurrogate(unit))
        return 6;
    if (end - p < 12 || p[6] != '\\' || p[7] != 'u' || !isLowSurrogate(hexUnit(p + 8)))
        return 0;
    return 12;
}

unsigned char byteAt(const char* p, int i) { return (unsigned char)p[i]; }
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at p (a byte of 0x80 or more), or 0: no overlong
// forms, no surrogates, nothing beyond U+10FFFF.
int utf8Length(const char* p, const char* end)
{
    const unsigned char c = byteAt(p, 0);
    const ptrdiff_t left = end - p;
    if (c >= 0xC2 && c <= 0xDF)
        return left >= 2 && isContinuation(byteAt(p, 1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !isContinuation(byteAt(p, 2)))
            return 0;
        const unsigned char second = byteAt(p, 1);
        const unsigned char low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
        return second >= low && second <= high ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !isContinuation(byteAt(p, 2)) || !isContinuation(byteAt(p, 3)))
            return 0;
        const unsigned char second = byteAt(p, 1);
        const unsigned char low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        return second >= low && second <= high ? 4 : 0;
    }
    return 0;
}

// A byte that ends a run of plain characters: a quote, a backslash, a control or a non-ASCII byte.
bool isSpecial(char c) { return c == '"' || c == '\\' || (unsigned char)c < 0x20 || (unsigned char)c >= 0x80; }

#if defined(__SSE2__)
// The special bytes among the sixteen at p, one bit each. Signed, non-ASCII bytes are below 0x20.
int specialBytes(const char* p, bool withQuote)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i special = _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)),
                                   _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
    if (withQuote)
        special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')));
    return _mm_movemask_epi8(special);
}

// The sixteen bytes at p as sixteen UTF-16 units at out.
void widen(const char* p, char16_t* out)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
}
#endif

// The character of the escape at p, which escapeLength has found well formed, written at out.
char16_t* decodeEscape(const char* p, char16_t* out)
{
    switch (p[1]) {
    case 'b': *out++ = u'\b'; break;
    case 'f': *out++ = u'\f'; break;
    case 'n': *out++ = u'\n'; break;
    case 'r': *out++ = u'\r'; break;
    case 't': *out++ = u'\t'; break;
    case 'u': {
        const int unit = hexUnit(p + 2);
        *out++ = char16_t(unit);
        if (isHighSurrogate(unit))
            *out++ = char16_t(hexUnit(p + 8));
        break;
    }
    default: *out++ = char16_t(p[1]); break;
    }
    return out;
}

// The character of the UTF-8 sequence of the given length at p, which utf8Length has found well
// formed, written at out.
char16_t* decodeUtf8(const char* p, int length, char16_t* out)
{
    const unsigned char c = byteAt(p, 0);
    if (length == 2) {
        *out++ = char16_t((c & 0x1F) << 6 | (byteAt(p, 1) & 0x3F));
    } else if (length == 3) {
        *out++ = char16_t((c & 0x0F) << 12 | (byteAt(p, 1) & 0x3F) << 6 | (byteAt(p, 2) & 0x3F));
    } else {
        const char32_t code = char32_t(c & 0x07) << 18 | char32_t(byteAt(p, 1) & 0x3F) << 12
            | char32_t(byteAt(p, 2) & 0x3F) << 6 | char32_t(byteAt(p, 3) & 0x3F);
        *out++ = char16_t(0xD800 + ((code - 0x10000) >> 10));
        *out++ = char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
    return out;
}

int utf8SequenceLength(unsigned char c) { return c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }

// The text of a string's raw bytes, which scanString has found well formed.
QString decodeText(std::string_view raw)
{
    QString text(qsizetype(raw.size()), Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(text.data());
    char16_t* out = begin;
    const char* p = raw.data();
    const char* const end = p + raw.size();
    while (p != end) {
#if defined(__SSE2__)
        // Sixteen bytes are widened at a time; the units written beyond a special byte are written
        // over after it. The text never has more units than bytes, so the room is there.
        if (end - p >= 16) {
            const int special = specialBytes(p, false);
            widen(p, out);
            const int plain = special ? __builtin_ctz(unsigned(special)) : 16;
            p += plain;
            out += plain;
            if (plain == 16)
                continue;
        }
#endif
        const unsigned char c = byteAt(p, 0);
        if (c < 0x80 && c != '\\') {
            *out++ = c;
            ++p;
        } else if (c == '\\') {
            out = decodeEscape(p, out);
            p += escapeLength(p, end);
        } else {
            const int length = utf8SequenceLength(c);
            out = decodeUtf8(p, length, out);
            p += length;
        }
    }
    text.truncate(out - begin);
    return text;
}

}  // namespace

KnownKey::KnownKey(std::string_view quoted) : m_text(quoted)
{
    if (quoted.empty() || quoted.size() > 16)
        return;
    char bytes[16] = {};
    char mask[16] = {};
    std::memcpy(bytes, quoted.data(), quoted.size());
    std::memset(mask, 0xFF, quoted.size());
    std::memcpy(m_words, bytes, sizeof bytes);
    std::memcpy(m_masks, mask, sizeof mask);
}

// From just after the opening quote to just after the closing one.
bool Scanner::scanString(std::string_view& raw, bool& escaped)
{
    const char* const start = m_p;
    const char* p = m_p;
    escaped = false;
    for (;;) {
#if defined(__SSE2__)
        int special = 0;
        while (m_end - p >= 16 && !(special = specialBytes(p, true)))
            p += 16;
        if (special)
            p += __builtin_ctz(unsigned(special));
        else
#endif
            while (p != m_end && !isSpecial(*p))
                ++p;
        if (p == m_end)
            return false;
        const unsigned char c = byteAt(p, 0);
        if (c == '"') {
            raw = std::string_view(start, size_t(p - start));
            m_p = p + 1;
            return true;
        }
        if (c < 0x20)
            return false;
        const int length = c == '\\' ? escapeLength(p, m_end) : utf8Length(p, m_end);
        if (length == 0)
            return false;
        escaped |= c == '\\';
        p += length;
    }
}

bool Scanner::readKey(std::string_view& key)
{
    skipSpace();
    if (m_p == m_end || *m_p != '"')
        return false;
#if defined(__SSE2__)
    // A short plain key and its colon are found in one look at sixteen bytes.
    if (m_end - m_p >= 16) {
        const unsigned later = unsigned(specialBytes(m_p, true)) >> 1;
        const int length = later ? __builtin_ctz(later) : 15;
        if (length < 14 && m_p[length + 1] == '"' && m_p[length + 2] == ':') {
            key = std::string_view(m_p + 1, size_t(length));
            m_p += length + 3;
            return true;
        }
    }
#endif
    ++m_p;
    bool escaped = false;
    if (!scanString(key, escaped) || escaped)
        return false;
    skipSpace();
    if (m_p == m_end || *m_p != ':')
        return false;
    ++m_p;
    return true;
}

bool Scanner::readInteger(qint64& out)
{
    skipSpace();
    const bool negative = m_p != m_end && *m_p == '-';
    const char* p = m_p + negative;
    const char* const first = p;
    qint64 value = 0;
    for (; p != m_end && isDigit(*p); ++p) {
        // A nineteenth digit is the general reader's, which knows where 64 bits end.
        if (p - first == 18)
            return false;
        value = value * 10 + (*p - '0');
    }
    const ptrdiff_t digits = p - first;
    // A leading zero, a fraction or an exponent: the general reader's too.
    if (digits == 0 || (*first == '0' && digits > 1))
        return false;
    if (p != m_end && (*p == '.' || *p == 'e' || *p == 'E'))
        return false;
    out = negative ? -value : value;
    m_p = p;
    return true;
}

bool Scanner::readPlainString(std::string_view& out)
{
    bool escaped = false;
    return readString(out, escaped) && !escaped;
}

bool Scanner::readString(std::string_view& raw, bool& escaped)
{
    skipSpace();
    if (m_p == m_end || *m_p != '"')
        return false;
    ++m_p;
    return scanString(raw, escaped);
}

QString Scanner::textOf(std::string_view raw) { return decodeText(raw); }

// Most texts are short: they are checked and converted in one pass into a buffer on the stack,
// then copied out. A longer one is found first and converted into its string in a second pass.
bool Scanner::readText(QString& out)
{
    skipSpace();
    if (m_p == m_end || *m_p != '"')
        return false;
    ++m_p;
    constexpr ptrdiff_t room = 512;
    char16_t buffer[room];
    char16_t* const bufferEnd = buffer + room;
    char16_t* units = buffer;
    const char* p = m_p;
    for (;;) {
#if defined(__SSE2__)
        if (m_end - p >= 16 && bufferEnd - units >= 16) {
            const int special = specialBytes(p, true);
            widen(p, units);
            const int plain = special ? __builtin_ctz(unsigned(special)) : 16;
            p += plain;
            units += plain;
            if (plain == 16)
                continue;
        } else
#endif
        {
            if (p == m_end)
                return false;
            if (bufferEnd - units < 2)
                break;
            if (!isSpecial(*p)) {
                *units++ = char16_t(*p++);
                continue;
            }
        }
        const unsigned char c = byteAt(p, 0);
        if (c == '"') {
            out = QString(reinterpret_cast<const QChar*>(buffer), units - buffer);
            m_p = p + 1;
            return true;
        }
        if (c < 0x20)
            return false;
        const int length = c == '\\' ? escapeLength(p, m_end) : utf8Length(p, m_end);
        if (length == 0)
            return false;
        if (bufferEnd - units < 2)
            break;
        units = c == '\\' ? decodeEscape(p, units) : decodeUtf8(p, length, units);
        p += length;
    }
    std::string_view raw;
    bool escaped = false;
    if (!scanString(raw, escaped))
        return false;
    out = decodeText(raw);
    return true;
}

bool Scanner::skipValue() { return skipValue(0); }

bool Scanner::valueBytes(std::string_view& out)
{
    skipSpace();
    const char* const start = m_p;
    if (!skipValue(0))
        return false;
    out = std::string_view(start, size_t(m_p - start));
    return true;
}

// Whole numbers of up to 18 digits with a fraction of up to 18: any reader takes those alike.
bool Scanner::skipNumber()
{
    const char* p = m_p + (*m_p == '-');
    const char* const first = p;
    while (p != m_end && isDigit(*p))
        ++p;
    const ptrdiff_t digits = p - first;
    if (digits == 0 || digits > 18 || (*first == '0' && digits > 1))
        return false;
    if (p != m_end && *p == '.') {
        const char* const fraction = ++p;
        while (p != m_end && isDigit(*p))
            ++p;
        if (p == fraction || p - fraction > 18)
            return false;
    }
    if (p != m_end && (*p == 'e' || *p == 'E'))
        return false;
    m_p = p;
    return true;
}

bool Scanner::skipLiteral(std::string_view literal)
{
    if (size_t(m_end - m_p) < literal.size() || std::memcmp(m_p, literal.data(), literal.size()) != 0)
        return false;
    m_p += literal.size();
    return true;
}

bool Scanner::skipValue(int depth)
{
    skipSpace();
    if (m_p == m_end)
        return false;
    std::string_view raw;
    bool escaped = false;
    switch (*m_p) {
    case '"':
        ++m_p;
        return scanString(raw, escaped);
    case 't':
        return skipLiteral("true");
    case 'f':
        return skipLiteral("false");
    case 'n':
        return skipLiteral("null");
    case '{':
    case '[':
        break;
    default:
        return (*m_p == '-' || isDigit(*m_p)) && skipNumber();
    }
    if (depth >= deepestSkipped)
        return false;
    const char close = *m_p == '{' ? '}' : ']';
    ++m_p;
    skipSpace();
    if (m_p != m_end && *m_p == close) {
        ++m_p;
        return true;
    }
    for (;;) {
        if (close == '}') {
            skipSpace();
            if (m_p == m_end || *m_p != '"')
                return false;
            ++m_p;
            if (!scanString(raw, escaped))
                return false;
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                return false;
            ++m_p;
        }
        if (!skipValue(depth + 1))
            return false;
        const int next = nextOf(close);
        if (next <= 0)
            return next == 0;
    }
}

}  // namespace json
