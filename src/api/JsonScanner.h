#pragma once

#include <QString>
#include <QtGlobal>
#include <cstring>
#include <string_view>

namespace json {

// Reads JSON text straight from its bytes into records, in one pass and with no document in
// between: a page of tasks spends most of its time on its strings, which are looked at once and
// converted once.
//
// It takes only the plain form that writers give: keys without escapes, integers without fraction
// or exponent, unknown values of moderate nesting and plain numbers. Anything else, and anything
// malformed, it declines by returning false, and the caller hands the bytes to the general reader,
// which gives the result or the error the rules ask for. Whatever it accepts is valid JSON and
// reads as the general reader reads it.
// A key in quotes with its colon, as it stands in compact JSON, ready to be compared at once with
// the bytes where it may stand.
class KnownKey {
public:
    KnownKey() = default;
    explicit KnownKey(std::string_view quoted);

    std::string_view text() const { return m_text; }

private:
    friend class Scanner;
    std::string_view m_text;
    quint64 m_words[2] = {};
    quint64 m_masks[2] = {};
};

class Scanner {
public:
    explicit Scanner(std::string_view bytes) : m_p(bytes.data()), m_end(bytes.data() + bytes.size()) {}

    // Nothing but white space is left.
    bool atEnd()
    {
        skipSpace();
        return m_p == m_end;
    }
    // How many bytes are left, as a guess of how much is to come.
    size_t remaining() const { return size_t(m_end - m_p); }

    // Each reader reads the next value, after any white space; false when it is not of the kind.
    // A false answer leaves the scanner anywhere: the caller declines the whole text.
    bool readNull()  // true and consumed only when the value is null
    {
        skipSpace();
        if (m_end - m_p < 4 || std::memcmp(m_p, "null", 4) != 0)
            return false;
        m_p += 4;
        return true;
    }
    bool readBool(bool& out)
    {
        skipSpace();
        if (m_end - m_p >= 4 && std::memcmp(m_p, "true", 4) == 0) {
            m_p += 4;
            out = true;
            return true;
        }
        if (m_end - m_p >= 5 && std::memcmp(m_p, "false", 5) == 0) {
            m_p += 5;
            out = false;
            return true;
        }
        return false;
    }
    bool readInteger(qint64& out);  // at most 18 digits, without fraction or exponent
    bool readPlainString(std::string_view& out);  // a string without escapes, as its UTF-8 bytes
    // Any string as it is written between its quotes, and whether it holds escapes; textOf gives
    // its text.
    bool readString(std::string_view& raw, bool& escaped);
    static QString textOf(std::string_view raw);
    bool readText(QString& out);  // any string
    bool skipValue();  // any value in the plain form, checked but not kept
    bool valueBytes(std::string_view& out);  // the same, giving the value's bytes

    // A string of n bytes, handed to parse(bytes) without a look at them first and taken only when
    // parse accepts them: for texts of a fixed length and form whose reader accepts nothing but
    // ASCII letters, digits and punctuation other than the quote and the backslash. Otherwise
    // false, and the scanner has not moved.
    template <class F>
    bool readFixedString(size_t n, F&& parse)
    {
        if (size_t(m_end - m_p) < n + 2 || m_p[0] != '"' || m_p[n + 1] != '"' || !parse(std::string_view(m_p + 1, n)))
            return false;
        m_p += n + 2;
        return true;
    }

    // The steps of an object, for readers that match keys themselves: open() after white space,
    // then for each member a key and its value, then next(). Each gives 1 for a member to come, 0
    // at the end of the object and -1 for anything else.
    int openObject() { return open('{', '}'); }
    int nextMember() { return nextOf('}'); }
    // The key of a member (one without escapes) and its colon.
    bool readKey(std::string_view& key);
    // The member's key when it is exactly the known key (whose text must outlive the call);
    // otherwise false, and the scanner has not moved.
    bool readKnownKey(const KnownKey& key)
    {
        const size_t size = key.m_text.size();
        if (size <= 16 && m_end - m_p >= 16) {
            quint64 first, second;
            std::memcpy(&first, m_p, 8);
            std::memcpy(&second, m_p + 8, 8);
            if (((first ^ key.m_words[0]) & key.m_masks[0]) | ((second ^ key.m_words[1]) & key.m_masks[1]))
                return false;
        } else if (size_t(m_end - m_p) < size || std::memcmp(m_p, key.m_text.data(), size) != 0) {
            return false;
        }
        m_p += size;
        return true;
    }

    // An object: member(key) is called for each key (one without escapes) and reads its value.
    template <class F>
    bool readObject(F&& member)
    {
        for (int next = openObject(); next != 0; next = nextMember()) {
            std::string_view key;
            if (next < 0 || !readKey(key) || !member(key))
                return false;
        }
        return true;
    }

    // An array: item() is called for each element and reads it.
    template <class F>
    bool readArray(F&& item)
    {
        for (int next = open('[', ']'); next != 0; next = nextOf(']')) {
            if (next < 0 || !item())
                return false;
        }
        return true;
    }

private:
    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    int open(char opening, char close)
    {
        skipSpace();
        if (m_p == m_end || *m_p != opening)
            return -1;
        ++m_p;
        skipSpace();
        if (m_p != m_end && *m_p == close) {
            ++m_p;
            return 0;
        }
        return 1;
    }
    // After a member or an element: 1 for a comma, 0 for the closing bracket, -1 for anything else.
    int nextOf(char close)
    {
        skipSpace();
        if (m_p == m_end)
            return -1;
        const char c = *m_p++;
        if (c == ',') {
            skipSpace();
            return 1;
        }
        return c == close ? 0 : -1;
    }
    bool scanString(std::string_view& raw, bool& escaped);
    bool skipNumber();
    bool skipLiteral(std::string_view literal);
    bool skipValue(int depth);

    const char* m_p;
    const char* m_end;
};

}  // namespace json
