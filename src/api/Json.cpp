#include "api/Json.h"

#include "api/Days.h"

#include <QChar>
#include <QtEndian>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json {

namespace {

using simdjson::dom::element_type;
using Kind = DecodingError::Kind;

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::KeyNotFound:
        return QStringLiteral("key not found");
    case Kind::ValueNotFound:
        return QStringLiteral("value not found");
    case Kind::TypeMismatch:
        return QStringLiteral("type mismatch");
    case Kind::DataCorrupted:
        break;
    }
    return QStringLiteral("data corrupted");
}

const char* typeName(element_type type)
{
    switch (type) {
    case element_type::ARRAY:
        return "an array";
    case element_type::OBJECT:
        return "an object";
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
        return "a number";
    case element_type::STRING:
        return "a string";
    case element_type::BOOL:
        return "a boolean";
    case element_type::NULL_VALUE:
        break;
    }
    return "null";
}

// Quotes a piece of offending text in an error, cut short so a huge value cannot flood a message.
QString quoted(std::string_view text)
{
    constexpr size_t limit = 60;
    QString shown = QString::fromUtf8(text.data(), qsizetype(std::min(text.size(), limit)));
    if (text.size() > limit)
        shown += QStringLiteral("…");
    return QStringLiteral("\u201C%1\u201D").arg(shown);
}

bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
char asciiLower(char c) { return isAsciiUpper(c) ? char(c + ('a' - 'A')) : c; }
char asciiUpper(char c) { return isAsciiLower(c) ? char(c - ('a' - 'A')) : c; }

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
}

// The conversion from snake_case of a key made only of ASCII, written into out (at least key.size()
// bytes: the result is never longer than the key). Mirrors fromSnakeCase below.
std::string_view convertAsciiKey(std::string_view key, char* out)
{
    const size_t first = key.find_first_not_of('_');
    if (first == std::string_view::npos)
        return key;
    const size_t last = key.find_last_not_of('_');
    const std::string_view core = key.substr(first, last - first + 1);
    if (core.find('_') == std::string_view::npos)
        return key;
    char* p = std::fill_n(out, first, '_');
    bool laterPart = false;
    for (size_t i = 0; i < core.size();) {
        if (core[i] == '_') {
            ++i;
            continue;
        }
        *p++ = laterPart ? asciiUpper(core[i]) : asciiLower(core[i]);
        for (++i; i < core.size() && core[i] != '_'; ++i)
            *p++ = asciiLower(core[i]);
        laterPart = true;
    }
    p = std::fill_n(p, key.size() - 1 - last, '_');
    return {out, size_t(p - out)};
}

bool hasUnderscore(std::string_view key)
{
    for (char c : key) {
        if (c == '_')
            return true;
    }
    return false;
}

// The index of the field a key that is no wire key fills, or -1. Keys mostly come in the order of
// the fields, so the search starts at the field after the one matched last.
int matchField(std::string_view key, const std::string_view* fields, size_t count, size_t& next)
{
    auto find = [&](std::string_view name) {
        for (size_t tried = 0, i = next; tried < count; ++tried, i = i + 1 == count ? 0 : i + 1) {
            if (detail::sameBytes(fields[i], name)) {
                next = i + 1 == count ? 0 : i + 1;
                return int(i);
            }
        }
        return -1;
    };
    // Most keys hold no underscore, and the conversion leaves those alone.
    if (!hasUnderscore(key))
        return find(key);
    if (!isAscii(key))
        return find(fromSnakeCase(textFromUtf8(key)).toStdString());
    char small[64];
    std::string large;
    char* buffer = small;
    if (key.size() > sizeof small) {
        large.resize(key.size());
        buffer = large.data();
    }
    return find(convertAsciiKey(key, buffer));
}

// The form of eight bytes of a fixed-width text: '0' stands for a digit, '?' for any byte, anything
// else for itself. A digit's byte reads 0x3? and stays so when 6 is added (0x30 to 0x39 do); no
// carry crosses bytes while every digit's high half is 3.
struct ByteForm {
    quint64 digitHigh = 0;  // 0xF0 at each digit
    quint64 digitThree = 0;  // 0x30 at each digit
    quint64 digitSix = 0;  // 0x06 at each digit
    quint64 literalMask = 0;
    quint64 literals = 0;

    bool matches(quint64 word) const
    {
        return ((word & digitHigh) == digitThree) & (((word + digitSix) & digitHigh) == digitThree)
            & ((word & literalMask) == literals);
    }
};

constexpr ByteForm byteForm(const char (&form)[9])
{
    ByteForm result;
    for (int i = 0; i < 8; ++i) {
        const int shift = 8 * i;
        if (form[i] == '0') {
            result.digitHigh |= quint64(0xF0) << shift;
            result.digitThree |= quint64(0x30) << shift;
            result.digitSix |= quint64(0x06) << shift;
        } else if (form[i] != '?') {
            result.literalMask |= quint64(0xFF) << shift;
            result.literals |= quint64((unsigned char)form[i]) << shift;
        }
    }
    return result;
}

// The calendar arithmetic of four-digit years, in unsigned numbers: their divisions by constants
// compile to multiplications, where signed ones need corrections for negative values.
constexpr bool isLeapYear(unsigned year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Days from 1970-01-01 to January 1 of a year of 0000 to 9999 (dayNumber in unsigned form: years
// counted from March, 400 years added so that none is negative).
constexpr qint64 firstDayOfYear(unsigned year)
{
    const unsigned shiftedYear = year + 400 - 1;
    const unsigned era = shiftedYear / 400;
    const unsigned yearOfEra = shiftedYear - era * 400;
    constexpr unsigned dayOfYear = (153 * (1 + 9) + 2) / 5;  // January, counted from March
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146097 + qint64(dayOfEra) - 719468 - 146097;
}

// The years that nearly every date falls in, worked out beforehand: the years of a page's dates
// follow no pattern, so their leap rule would be mispredicted branches.
struct CalendarYears {
    static constexpr unsigned first = 1970;
    static constexpr unsigned count = 160;
    std::array<qint32, count> firstDay{};
    std::array<bool, count> leap{};
};

constexpr CalendarYears makeCalendarYears()
{
    CalendarYears years;
    for (unsigned i = 0; i < CalendarYears::count; ++i) {
        years.firstDay[i] = qint32(firstDayOfYear(CalendarYears::first + i));
        years.leap[i] = isLeapYear(CalendarYears::first + i);
    }
    return years;
}
constexpr CalendarYears calendarYears = makeCalendarYears();

// Days from 1970-01-01 to a day, or false when its month has no such day (month and day are
// already known to be 1 to 12 and 1 to 31).
bool daysSinceEpoch(unsigned year, unsigned month, unsigned day, qint64& out)
{
    static constexpr unsigned char lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    static constexpr unsigned short before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const unsigned index = year - CalendarYears::first;
    const bool listed = index < CalendarYears::count;
    const unsigned leap = listed ? calendarYears.leap[index] : isLeapYear(year);
    const unsigned leapDay = unsigned(month == 2) & leap;
    if (day > lengths[month - 1] + leapDay)
        return false;
    const qint64 first = listed ? calendarYears.firstDay[index] : firstDayOfYear(year);
    out = first + before[month - 1] + (unsigned(month > 2) & leap) + day - 1;
    return true;
}

// Hexadecimal digit values, -1 for anything else: a table, since the digits and letters of
// random UUIDs defeat branch prediction.
constexpr std::array<signed char, 256> makeHexValues()
{
    std::array<signed char, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[c] = -1;
    for (int c = 0; c < 10; ++c)
        values['0' + c] = (signed char)c;
    for (int c = 0; c < 6; ++c) {
        values['a' + c] = (signed char)(10 + c);
        values['A' + c] = (signed char)(10 + c);
    }
    return values;
}
constexpr std::array<signed char, 256> hexValues = makeHexValues();

// Which ASCII characters a JSON string cannot hold as they are, and their short escapes.
constexpr std::array<char, 128> makeEscapes()
{
    std::array<char, 128> escapes{};
    for (int c = 0; c < 0x20; ++c)
        escapes[c] = 'u';
    escapes['\b'] = 'b';
    escapes['\f'] = 'f';
    escapes['\n'] = 'n';
    escapes['\r'] = 'r';
    escapes['\t'] = 't';
    escapes['"'] = '"';
    escapes['\\'] = '\\';
    return escapes;
}
constexpr std::array<char, 128> escapes = makeEscapes();

constexpr char upperHex[] = "0123456789ABCDEF";

char* writeHex(char* p, quint64 value, int digits)
{
    for (int i = digits - 1; i >= 0; --i)
        *p++ = upperHex[(value >> (4 * i)) & 0xF];
    return p;
}

constexpr std::array<char, 200> makeDigitPairs()
{
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = char('0' + i / 10);
        pairs[2 * i + 1] = char('0' + i % 10);
    }
    return pairs;
}
constexpr std::array<char, 200> digitPairs = makeDigitPairs();

char* writeTwoDigits(char* p, int value)
{
    std::memcpy(p, &digitPairs[2 * value], 2);
    return p + 2;
}

thread_local simdjson::dom::parser* sharedParserInUse = nullptr;

simdjson::dom::parser& sharedParser()
{
    thread_local simdjson::dom::parser parser;
    return parser;
}

}  // namespace

// ---- value forms ----

namespace detail {

int convertedKeyField(std::string_view key, const std::string_view* fields, size_t count)
{
    size_t next = 0;
    return matchField(key, fields, count, next);
}

// RFC 3339 internet date-time without fractional seconds: "2024-05-01T09:30:00Z" or
// "2024-05-01T11:30:00+02:00". Anything else (a fraction, no offset, a bare date) does not read.
bool parseDateTime(std::string_view text, qint64& out)
{
    if (text.size() != 20 && text.size() != 25)
        return false;
    const char* p = text.data();
    const bool zulu = text.size() == 20;
    const quint64 head = qFromLittleEndian<quint64>(p), middle = qFromLittleEndian<quint64>(p + 8);
    const quint64 tail = qFromLittleEndian<quint64>(p + text.size() - 8);
    static constexpr ByteForm date = byteForm("0000-00-"), time = byteForm("00T00:00");
    static constexpr ByteForm zuluEnd = byteForm("0:00:00Z"), offsetEnd = byteForm("00?00:00");
    const bool form = date.matches(head) & time.matches(middle)
        & (zulu ? zuluEnd.matches(tail) : offsetEnd.matches(tail) & (p[16] == ':'));
    if (!form)
        return false;
    // Every digit is known to be one: byte k of pairs(word) is the number that the digits at bytes
    // k and k + 1 of the word spell (at most 9 * 10 + 9, so no byte carries into the next).
    auto pairs = [](quint64 word) {
        const quint64 digits = word & 0x0F0F0F0F0F0F0F0F;
        return digits * 10 + (digits >> 8);
    };
    auto at = [](quint64 numbers, int byte) { return unsigned(numbers >> (8 * byte)) & 0xFF; };
    const quint64 headPairs = pairs(head), middlePairs = pairs(middle), tailPairs = pairs(tail);
    const unsigned year = at(headPairs, 0) * 100 + at(headPairs, 2), month = at(headPairs, 5);
    const unsigned day = at(middlePairs, 0), hour = at(middlePairs, 3), minute = at(middlePairs, 6);
    const unsigned second = zulu ? at(tailPairs, 5) : at(tailPairs, 0);
    const bool inRange = unsigned(month - 1 < 12) & unsigned(day - 1 < 31) & unsigned(hour <= 23)
        & unsigned(minute <= 59) & unsigned(second <= 59);
    qint64 days = 0;
    if (!inRange || !daysSinceEpoch(year, month, day, days))
        return false;
    int offset = 0;
    if (!zulu) {
        const unsigned offsetHours = at(tailPairs, 3), offsetMinutes = at(tailPairs, 6);
        if ((p[19] != '+' && p[19] != '-') || offsetHours > 23 || offsetMinutes > 59)
            return false;
        offset = int(offsetHours * 60 + offsetMinutes) * 60 * (p[19] == '-' ? -1 : 1);
    }
    const qint64 seconds = days * 86400 + qint64(hour * 3600 + minute * 60 + second) - offset;
    // The writer gives the UTC form, whose year has four digits: an offset that carries the instant
    // out of the years 0000 to 9999 would make a file that no longer reads once it is rewritten.
    constexpr qint64 firstSecond = -62167219200;  // 0000-01-01T00:00:00Z
    constexpr qint64 lastSecond = 253402300799;  // 9999-12-31T23:59:59Z
    if (seconds < firstSecond || seconds > lastSecond)
        return false;
    out = seconds;
    return true;
}

bool parseUuid(std::string_view text, QUuid& out)
{
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return false;
    char bytes[16];
#if defined(__SSE2__)
    // The 32 digits side by side, then sixteen digits at a time: a letter is known by its byte
    // folded to lower case, and two values make a byte.
    char digits[32];
    std::memcpy(digits, text.data(), 8);
    std::memcpy(digits + 8, text.data() + 9, 4);
    std::memcpy(digits + 12, text.data() + 14, 4);
    std::memcpy(digits + 16, text.data() + 19, 4);
    std::memcpy(digits + 20, text.data() + 24, 12);
    for (int half = 0; half < 2; ++half) {
        const __m128i bytes16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits + 16 * half));
        const __m128i folded = _mm_or_si128(bytes16, _mm_set1_epi8(0x20));
        const __m128i decimal = _mm_sub_epi8(bytes16, _mm_set1_epi8('0'));
        const __m128i letter = _mm_sub_epi8(folded, _mm_set1_epi8('a'));
        const __m128i isDecimal = _mm_cmpeq_epi8(_mm_min_epu8(decimal, _mm_set1_epi8(9)), decimal);
        const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
        if (_mm_movemask_epi8(_mm_or_si128(isDecimal, isLetter)) != 0xFFFF)
            return false;
        const __m128i values = _mm_or_si128(_mm_and_si128(isDecimal, decimal),
                                            _mm_andnot_si128(isDecimal, _mm_add_epi8(letter, _mm_set1_epi8(10))));
        // Each 16-bit lane holds a byte's high digit in its low half and its low digit above.
        const __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00FF)), 4),
                                           _mm_srli_epi16(values, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + 8 * half), _mm_packus_epi16(pairs, pairs));
    }
#else
    static constexpr unsigned char byteStarts[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    int invalid = 0;
    for (int i = 0; i < 16; ++i) {
        const int high = hexValues[(unsigned char)text[byteStarts[i]]];
        const int low = hexValues[(unsigned char)text[byteStarts[i] + 1]];
        invalid |= high | low;
        bytes[i] = char(high << 4 | low);
    }
    if (invalid < 0)
        return false;
#endif
    // The bytes in network order, as QUuid::fromRfc4122 reads them, without the call.
    auto byte = [&](int i) { return uchar(bytes[i]); };
    out = QUuid(uint(byte(0)) << 24 | uint(byte(1)) << 16 | uint(byte(2)) << 8 | uint(byte(3)),
                ushort(byte(4) << 8 | byte(5)), ushort(byte(6) << 8 | byte(7)), byte(8), byte(9), byte(10), byte(11),
                byte(12), byte(13), byte(14), byte(15));
    return true;
}

void setUtcDateTime(std::optional<QDateTime>& out, qint64 seconds)
{
    // A copy of a UTC date-time set to the instant is what fromSecsSinceEpoch(seconds, Qt::UTC)
    // gives, with fewer calls into Qt.
    static const QDateTime utcEpoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    out.emplace(utcEpoch);
    out->setMSecsSinceEpoch(seconds * 1000);
}

}  // namespace detail

// ---- errors ----

DecodingError::DecodingError(Kind kind, QString path, QString detail)
    : m_kind(kind), m_path(std::move(path)), m_detail(std::move(detail)), m_what(description().toUtf8())
{
}

QString DecodingError::description() const
{
    if (m_path.isEmpty())
        return QStringLiteral("The data couldn't be read (%1): %2.").arg(kindName(m_kind), m_detail);
    return QStringLiteral("The data couldn't be read (%1 at %2): %3.").arg(kindName(m_kind), m_path, m_detail);
}

QString textFromUtf8(std::string_view utf8)
{
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    if (utf8.size() >= 3 && std::memcmp(utf8.data(), "\xEF\xBB\xBF", 3) == 0)
        text.prepend(QChar(0xFEFF));
    return text;
}

// ---- key conversion ----

std::string toSnakeCase(std::string_view field)
{
    std::string key;
    key.reserve(field.size() + 4);
    char previous = 0;
    for (char c : field) {
        if (isAsciiUpper(c) && isAsciiLower(previous))
            key += '_';
        key += asciiLower(c);
        previous = c;
    }
    return key;
}

QString fromSnakeCase(QStringView key)
{
    qsizetype first = 0;
    while (first < key.size() && key[first] == u'_')
        ++first;
    if (first == key.size())
        return key.toString();
    qsizetype last = key.size() - 1;
    while (key[last] == u'_')
        --last;
    const QList<QStringView> parts = key.mid(first, last - first + 1).split(u'_', Qt::SkipEmptyParts);
    if (parts.size() == 1)
        return key.toString();
    QString result(first, u'_');
    result += parts.front().toString().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QStringView part = parts[i];
        const qsizetype headLength = part.front().isHighSurrogate() && part.size() > 1 ? 2 : 1;
        result += part.first(headLength).toString().toUpper();
        result += part.sliced(headLength).toString().toLower();
    }
    result += QString(key.size() - 1 - last, u'_');
    return result;
}

// ---- reading ----

Value::Value(simdjson::dom::element element, const Value* parent, std::string_view key, qsizetype index)
    : m_element(element), m_parent(parent), m_key(key), m_index(index)
{
}

void Value::appendPath(QString& out) const
{
    if (!m_parent)
        return;
    m_parent->appendPath(out);
    if (m_index >= 0) {
        out += u'[' + QString::number(m_index) + u']';
        return;
    }
    if (!out.isEmpty())
        out += u'.';
    out += QString::fromUtf8(m_key.data(), qsizetype(m_key.size()));
}

QString Value::path() const
{
    QString out;
    appendPath(out);
    return out;
}

void Value::fail(DecodingError::Kind kind, const QString& detail) const
{
    throw DecodingError(kind, path(), detail);
}

namespace {

[[noreturn]] void failType(const Value& value, const char* expected)
{
    const element_type found = value.element().type();
    value.fail(found == element_type::NULL_VALUE ? Kind::ValueNotFound : Kind::TypeMismatch,
               QStringLiteral("expected %1 but found %2").arg(QLatin1String(expected), QLatin1String(typeName(found))));
}

}  // namespace

std::string_view Value::stringOrFail(const char* expected) const
{
    std::string_view text;
    if (m_element.get_string().get(text) != simdjson::SUCCESS)
        failType(*this, expected);
    return text;
}

bool Value::toBool() const
{
    bool value = false;
    if (m_element.get_bool().get(value) != simdjson::SUCCESS)
        failType(*this, "a boolean");
    return value;
}

// An integer is a number with a whole value, whatever its spelling: 3, 3.0 and 3e0 all read as 3,
// as they stand for the same number. A fraction or a value beyond 64 bits is data corrupted.
qint64 Value::toInteger() const
{
    switch (m_element.type()) {
    case element_type::INT64:
        return m_element.get_int64().value_unsafe();
    case element_type::UINT64:
        fail(Kind::DataCorrupted, QStringLiteral("the number %1 does not fit in a 64-bit integer")
                                      .arg(m_element.get_uint64().value_unsafe()));
    case element_type::DOUBLE: {
        const double number = m_element.get_double().value_unsafe();
        // 2^63 is exact as a double; every whole double below it converts without loss.
        if (number == std::trunc(number) && number >= -9223372036854775808.0 && number < 9223372036854775808.0)
            return qint64(number);
        fail(Kind::DataCorrupted, QStringLiteral("the number %1 is not a whole 64-bit integer")
                                      .arg(number, 0, 'g', QLocale::FloatingPointShortest));
    }
    default:
        failType(*this, "a number");
    }
}

QString Value::toString() const
{
    return textFromUtf8(stringOrFail("a string"));
}

QUuid Value::toUuid() const
{
    const std::string_view text = stringOrFail("a UUID string");
    QUuid uuid;
    if (!detail::parseUuid(text, uuid))
        fail(Kind::DataCorrupted, QStringLiteral("the text %1 is not a UUID").arg(quoted(text)));
    return uuid;
}

QDateTime Value::toDateTime() const
{
    const std::string_view text = stringOrFail("a date-time string");
    qint64 seconds = 0;
    if (!detail::parseDateTime(text, seconds))
        fail(Kind::DataCorrupted, QStringLiteral("the text %1 is not a date-time of the form 2024-05-01T09:30:00Z")
                                      .arg(quoted(text)));
    std::optional<QDateTime> value;
    detail::setUtcDateTime(value, seconds);
    return std::move(*value);
}

QByteArray Value::toBase64Bytes() const
{
    const std::string_view text = stringOrFail("a Base64 string");
    // Qt also takes Base64 without its trailing "=", which the standard form always has.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(text.data(), qsizetype(text.size())),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.size() % 4 != 0)
        fail(Kind::DataCorrupted, QStringLiteral("the text %1 is not standard Base64").arg(quoted(text)));
    return std::move(decoded.decoded);
}

Object Value::toObject() const { return Object(*this); }

Array Value::toArray() const { return Array(*this); }

Object::Object(const Value& value) : m_value(value)
{
    if (value.element().get_object().get(m_object) != simdjson::SUCCESS)
        failType(value, "an object");
}

std::optional<Value> Object::member(std::string_view field) const
{
    MemberSlot slot;
    if (!collect(&field, nullptr, &slot, 1))
        return std::nullopt;
    return Value(slot.member.element, &m_value, slot.member.key, -1);
}

quint32 Object::collect(const std::string_view* fields, const WireKeys* wireKeys, MemberSlot* slots, size_t count) const
{
    quint32 present = 0;
    size_t next = 0;
    for (simdjson::dom::key_value_pair pair : m_object) {
        int index = wireKeys ? wireKeys->find(pair.key) : -1;
        if (index < 0)
            index = matchField(pair.key, fields, count, next);
        if (index >= 0) {
            std::construct_at(&slots[index].member, Member{pair.value, pair.key});
            present |= quint32(1) << index;
        }
    }
    return present;
}

void Object::failMissing(std::string_view field) const
{
    const std::string key = toSnakeCase(field);
    const Value missing(simdjson::dom::element(), &m_value, key, -1);
    throw DecodingError(Kind::KeyNotFound, missing.path(),
                        QStringLiteral("no value for the key \u201C%1\u201D").arg(QString::fromStdString(key)));
}

Array::Array(const Value& value) : m_value(value)
{
    if (value.element().get_array().get(m_array) != simdjson::SUCCESS)
        failType(value, "an array");
}

namespace detail {

Document::Document(QByteArrayView bytes, bool readable)
{
    if (!sharedParserInUse) {
        m_parser = &sharedParser();
        sharedParserInUse = m_parser;
    } else {
        m_own = std::make_unique<simdjson::dom::parser>();
        m_parser = m_own.get();
    }
    // Unless they can be read in place, the parser copies the bytes into its own padded buffer,
    // which it keeps for the next call.
    const simdjson::error_code error = bytes.isEmpty()
        ? simdjson::EMPTY
        : m_parser->parse(bytes.data(), size_t(bytes.size()), !readable).get(m_root);
    if (error != simdjson::SUCCESS) {
        if (!m_own)
            sharedParserInUse = nullptr;
        throw DecodingError(Kind::DataCorrupted, QString(),
                            QStringLiteral("the bytes are not valid JSON (%1)")
                                .arg(QLatin1String(simdjson::error_message(error))));
    }
}

Document::~Document()
{
    if (!m_own)
        sharedParserInUse = nullptr;
}

}  // namespace detail

// ---- writing ----

// Room for the comma, the key waiting for its value and the value itself; writes the first two.
// One resize before and one after each value keeps the buffer valid JSON between values.
char* Writer::beginValue(qsizetype valueSize)
{
    const qsizetype size = m_out.size();
    const qsizetype needed = size + 1 + qsizetype(m_key.size()) + valueSize;
    if (needed > m_out.capacity())
        m_out.reserve(std::max(needed, 2 * m_out.capacity()));
    m_out.resize(needed);
    char* p = m_out.data() + size;
    if (m_needComma)
        *p++ = ',';
    // The whole key buffer is copied, which the compiler does in a few moves; the room taken
    // beyond the key is given back by endValue.
    std::memcpy(p, m_key.data(), m_key.size());
    p += m_keySize;
    m_keySize = 0;
    return p;
}

void Writer::endValue(const char* end, bool complete)
{
    m_out.resize(end - m_out.constData());
    m_needComma = complete;
}

void Writer::writeEncoded(QByteArrayView encoded)
{
    char* p = beginValue(encoded.size());
    std::memcpy(p, encoded.data(), encoded.size());
    endValue(p + encoded.size(), true);
}

void Writer::beginObject()
{
    char* p = beginValue(1);
    *p++ = '{';
    endValue(p, false);
}

void Writer::endObject()
{
    m_out.append('}');
    m_needComma = true;
}

void Writer::beginArray()
{
    char* p = beginValue(1);
    *p++ = '[';
    endValue(p, false);
}

void Writer::endArray()
{
    m_out.append(']');
    m_needComma = true;
}

// The key waits in a small buffer and goes out with its value. Records write the same few field
// names over and over, so their wire forms are kept: a name is converted once per run.
void Writer::key(std::string_view field)
{
    constexpr size_t longestKept = 24;
    if (field.size() > longestKept) {
        rawKey(QString::fromStdString(toSnakeCase(field)));
        return;
    }
    struct Kept {
        std::array<char, longestKept> field;
        size_t fieldSize = 0;
        std::array<char, 2 * longestKept + 3> wire;
        size_t wireSize = 0;
    };
    thread_local std::array<Kept, 64> kept;
    const size_t slot =
        field.empty() ? 0 : (field.size() * 31 + size_t(field.front()) * 7 + size_t(field.back())) % kept.size();
    Kept& entry = kept[slot];
    if (!detail::sameBytes({entry.field.data(), entry.fieldSize}, field) || entry.wireSize == 0) {
        std::memcpy(entry.field.data(), field.data(), field.size());
        entry.fieldSize = field.size();
        char* p = entry.wire.data();
        *p++ = '"';
        char previous = 0;
        for (char c : field) {
            if (isAsciiUpper(c) && isAsciiLower(previous))
                *p++ = '_';
            *p++ = asciiLower(c);
            previous = c;
        }
        *p++ = '"';
        *p++ = ':';
        entry.wireSize = size_t(p - entry.wire.data());
    }
    std::memcpy(m_key.data(), entry.wire.data(), entry.wire.size());
    m_keySize = qsizetype(entry.wireSize);
}

void Writer::rawKey(QStringView key)
{
    char* p = beginValue(key.size() * 6 + 3);
    p = appendQuoted(p, key);
    *p++ = ':';
    endValue(p, false);
}

void Writer::writeNull()
{
    char* p = beginValue(4);
    std::memcpy(p, "null", 4);
    endValue(p + 4, true);
}

void Writer::writeBool(bool value)
{
    char* p = beginValue(5);
    if (value) {
        std::memcpy(p, "true", 4);
        p += 4;
    } else {
        std::memcpy(p, "false", 5);
        p += 5;
    }
    endValue(p, true);
}

void Writer::writeInteger(qint64 value)
{
    char* p = beginValue(20);
    endValue(std::to_chars(p, p + 20, value).ptr, true);
}

void Writer::writeString(QStringView value)
{
    char* p = beginValue(value.size() * 6 + 2);
    endValue(appendQuoted(p, value), true);
}

// UTF-16 to UTF-8 with the JSON escapes, into room for six bytes a unit. A lone surrogate has no
// UTF-8 form; it becomes U+FFFD, as any converter of ill-formed UTF-16 does, so the file stays
// valid for every reader.
char* Writer::appendQuoted(char* p, QStringView text)
{
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    *p++ = '"';
    qsizetype i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // Runs of plain ASCII go eight units at a time.
        if (i + 8 <= n) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(short(0xFF80))),
                                                  _mm_setzero_si128());
            const __m128i special = _mm_or_si128(
                _mm_cmplt_epi16(units, _mm_set1_epi16(0x20)),
                _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('"')), _mm_cmpeq_epi16(units, _mm_set1_epi16('\\'))));
            if (_mm_movemask_epi8(_mm_andnot_si128(special, ascii)) == 0xFFFF) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(units, units));
                p += 8;
                i += 8;
                continue;
            }
        }
        // Otherwise the next eight units one by one, before trying a run again.
        const qsizetype stop = std::min(n, i + 8);
#else
        const qsizetype stop = n;
#endif
        for (; i < stop; ++i) {
            const char16_t c = s[i];
            if (c < 0x80) {
                const char escape = escapes[c];
                if (!escape) {
                    *p++ = char(c);
                } else if (escape == 'u') {
                    std::memcpy(p, "\\u00", 4);
                    p = writeHex(p + 4, c, 2);
                } else {
                    *p++ = '\\';
                    *p++ = escape;
                }
            } else if (c < 0x800) {
                *p++ = char(0xC0 | (c >> 6));
                *p++ = char(0x80 | (c & 0x3F));
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
                const char32_t code = QChar::surrogateToUcs4(c, s[++i]);
                *p++ = char(0xF0 | (code >> 18));
                *p++ = char(0x80 | ((code >> 12) & 0x3F));
                *p++ = char(0x80 | ((code >> 6) & 0x3F));
                *p++ = char(0x80 | (code & 0x3F));
            } else {
                const char16_t code = QChar::isSurrogate(c) ? char16_t(0xFFFD) : c;
                *p++ = char(0xE0 | (code >> 12));
                *p++ = char(0x80 | ((code >> 6) & 0x3F));
                *p++ = char(0x80 | (code & 0x3F));
            }
        }
    }
    *p++ = '"';
    return p;
}

void Writer::writeUuid(const QUuid& value)
{
    char* p = beginValue(38);
    *p++ = '"';
    p = writeHex(p, value.data1, 8);
    *p++ = '-';
    p = writeHex(p, value.data2, 4);
    *p++ = '-';
    p = writeHex(p, value.data3, 4);
    *p++ = '-';
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            *p++ = '-';
        p = writeHex(p, value.data4[i], 2);
    }
    *p++ = '"';
    endValue(p, true);
}

void Writer::writeDateTime(const QDateTime& value)
{
    // A date-time that holds no instant is written as the epoch, so that the file still reads back.
    const qint64 msecs = value.isValid() ? value.toMSecsSinceEpoch() : 0;
    const qint64 seconds = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
    const qint64 days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const int secondOfDay = int(seconds - days * 86400);
    const CivilDay civil = civilDay(days);

    char* p = beginValue(44);
    *p++ = '"';
    if (civil.year >= 0 && civil.year <= 9999) {
        p = writeTwoDigits(p, int(civil.year / 100));
        p = writeTwoDigits(p, int(civil.year % 100));
    } else {
        p = std::to_chars(p, p + 20, civil.year).ptr;
    }
    *p++ = '-';
    p = writeTwoDigits(p, civil.month);
    *p++ = '-';
    p = writeTwoDigits(p, civil.day);
    *p++ = 'T';
    p = writeTwoDigits(p, secondOfDay / 3600);
    *p++ = ':';
    p = writeTwoDigits(p, secondOfDay / 60 % 60);
    *p++ = ':';
    p = writeTwoDigits(p, secondOfDay % 60);
    *p++ = 'Z';
    *p++ = '"';
    endValue(p, true);
}

void Writer::writeBase64(const QByteArray& value)
{
    const QByteArray text = value.toBase64();
    char* p = beginValue(text.size() + 2);
    *p++ = '"';
    std::memcpy(p, text.constData(), size_t(text.size()));
    p += text.size();
    *p++ = '"';
    endValue(p, true);
}

}  // namespace json
