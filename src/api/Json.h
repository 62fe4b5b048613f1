#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>
#include <QUuid>
#include <algorithm>
#include <array>
#include <concepts>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <simdjson.h>

#include "api/JsonScanner.h"

// The one JSON form of the system: the strict reader of server answers and cache files, and the
// compact writer of the cache. Field names are given in camelCase; the wire form is snake_case.
namespace json {

class DecodingError : public std::exception {
public:
    enum class Kind { KeyNotFound, ValueNotFound, TypeMismatch, DataCorrupted };

    DecodingError(Kind kind, QString path, QString detail);

    Kind kind() const { return m_kind; }
    // Where it happened, as a key path such as "tasks[2].done_at"; empty for the top level.
    const QString& path() const { return m_path; }
    // What was wrong, without the place.
    const QString& detail() const { return m_detail; }
    // A sentence a message can show: what was wrong and where.
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_path;
    QString m_detail;
    QByteArray m_what;
};

// The text of UTF-8 bytes, every character of it: QString::fromUtf8 drops a byte-order mark at
// the start, which inside a JSON string is a character like any other.
QString textFromUtf8(std::string_view utf8);

// The wire key of a field name: split where a lower-case letter meets an upper-case one, joined
// with underscores, all lower case ("listId" -> "list_id").
std::string toSnakeCase(std::string_view field);
// The field name a wire key stands for ("list_id" -> "listId"); a key of one part stays as written.
QString fromSnakeCase(QStringView key);

class Object;
class Array;

// A read-only view of one value inside a parsed document; valid while decode() runs.
// It knows its parent, so the key path is built only when something fails.
class Value {
public:
    Value(simdjson::dom::element element, const Value* parent, std::string_view key, qsizetype index);

    bool isNull() const { return m_element.is_null(); }
    QString path() const;

    bool toBool() const;
    qint64 toInteger() const;  // whole numbers only
    QString toString() const;
    QUuid toUuid() const;  // 8-4-4-4-12, either case
    QDateTime toDateTime() const;  // RFC 3339 without fractional seconds
    QByteArray toBase64Bytes() const;  // standard Base64 with padding
    Object toObject() const;
    Array toArray() const;

    [[noreturn]] void fail(DecodingError::Kind kind, const QString& detail) const;

    simdjson::dom::element element() const { return m_element; }

private:
    std::string_view stringOrFail(const char* expected) const;
    void appendPath(QString& out) const;

    simdjson::dom::element m_element;
    const Value* m_parent;
    std::string_view m_key;
    qsizetype m_index;
};

namespace detail {

// Keys are a few bytes long: comparing them a word at a time beats calling memcmp. The last word
// may overlap the one before it.
inline bool sameBytes(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    const char* p = a.data();
    const char* q = b.data();
    size_t n = a.size();
    auto load8 = [](const char* bytes) {
        quint64 word;
        std::memcpy(&word, bytes, sizeof word);
        return word;
    };
    auto load4 = [](const char* bytes) {
        quint32 word;
        std::memcpy(&word, bytes, sizeof word);
        return word;
    };
    if (n >= 8) {
        for (; n > 8; n -= 8, p += 8, q += 8) {
            if (load8(p) != load8(q))
                return false;
        }
        return load8(p + n - 8) == load8(q + n - 8);
    }
    if (n >= 4)
        return load4(p) == load4(q) && load4(p + n - 4) == load4(q + n - 4);
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != q[i])
            return false;
    }
    return true;
}

// The field a key that is not spelled as a wire key fills once converted from snake_case, or -1.
int convertedKeyField(std::string_view key, const std::string_view* fields, size_t count);

// The readers of the value forms, for record readers that work on the parsed document directly.
// Each gives false, and leaves out as it was, when the text does not read.
bool parseUuid(std::string_view text, QUuid& out);  // 8-4-4-4-12, either case
bool parseDateTime(std::string_view text, qint64& out);  // seconds since the epoch
void setUtcDateTime(std::optional<QDateTime>& out, qint64 seconds);  // in UTC

}  // namespace detail

// The wire keys of a record's fields, found by a small hash of a key's length and its first and
// last bytes: a record's keys almost never share one, so a key is mostly compared with one
// candidate only.
class WireKeys {
public:
    static constexpr size_t tableSize = 64;

    static size_t slotOf(std::string_view key)
    {
        return (key.size() * 8 + size_t((unsigned char)key.front()) + size_t((unsigned char)key.back()))
            % tableSize;
    }

    // keys[i] is the wire key of field i, empty where there is none; table maps slots to fields.
    WireKeys(const std::string_view* keys, const signed char* table, size_t count)
        : m_keys(keys), m_table(table), m_count(count)
    {
    }

    // The field whose wire key is exactly the key, or -1.
    int find(std::string_view key) const
    {
        if (key.empty())
            return -1;
        const int field = m_table[slotOf(key)];
        if (field >= 0)
            return detail::sameBytes(m_keys[field], key) ? field : -1;
        if (field == none)
            return -1;
        for (size_t i = 0; i < m_count; ++i) {
            if (detail::sameBytes(m_keys[i], key))
                return int(i);
        }
        return -1;
    }

    static constexpr signed char none = -1;
    static constexpr signed char shared = -2;  // more than one key falls there

private:
    const std::string_view* m_keys;
    const signed char* m_table;
    size_t m_count;
};

// A member found by Object::collect: its value and its key as written.
struct Member {
    simdjson::dom::element element;
    std::string_view key;
};

// Room for a member, left unset until collect() finds one (a record reader clears no slots).
union MemberSlot {
    MemberSlot() {}
    Member member;
};

template <class T>
struct Coder;  // static T read(const Value&); static void write(Writer&, const T&);

class Object {
public:
    explicit Object(const Value& value);

    // The member whose key, converted from snake_case, equals the camelCase field name. When two
    // keys convert to the same field, the later one wins, as a repeated key does.
    std::optional<Value> member(std::string_view field) const;

    template <class T>
    T required(std::string_view field) const
    {
        return required<T>(member(field), field);
    }
    // Missing or null give none; any other value must read as T.
    template <class T>
    std::optional<T> optional(std::string_view field) const
    {
        return optional<T>(member(field));
    }

    // The same rules for a member found beforehand.
    template <class T>
    T required(const std::optional<Value>& member, std::string_view field) const
    {
        if (!member)
            failMissing(field);
        if (member->isNull())
            member->fail(DecodingError::Kind::ValueNotFound, QStringLiteral("the value is null"));
        return Coder<T>::read(*member);
    }
    template <class T>
    std::optional<T> optional(const std::optional<Value>& member) const
    {
        if (!member || member->isNull())
            return std::nullopt;
        return Coder<T>::read(*member);
    }

    // One pass over the members: slot i gets the member of fields[i], and bit i of the result is
    // set when there is one. wireKeys, when given, holds for each field the key that the writer
    // makes of it: a key spelled so is matched without converting it.
    quint32 collect(const std::string_view* fields, const WireKeys* wireKeys, MemberSlot* slots, size_t count) const;

    // Every member with its key exactly as written.
    template <class F>
    void forEach(F&& visit) const
    {
        for (simdjson::dom::key_value_pair pair : m_object) {
            const Value element(pair.value, &m_value, pair.key, -1);
            visit(textFromUtf8(pair.key), element);
        }
    }

    size_t size() const { return m_object.size(); }
    const Value& value() const { return m_value; }

    [[noreturn]] void failMissing(std::string_view field) const;

private:
    const Value& m_value;
    simdjson::dom::object m_object;
};

// The field names of a record with their wire keys, worked out once (a static of the reader).
template <size_t N>
class FieldNames {
public:
    explicit FieldNames(const std::array<std::string_view, N>& names) : m_names(names)
    {
        m_table.fill(WireKeys::none);
        for (size_t i = 0; i < N; ++i) {
            m_storage[i] = toSnakeCase(names[i]);
            // A wire key that would not convert back to its field is left empty and matches nothing.
            if (fromSnakeCase(QString::fromStdString(m_storage[i])) != QLatin1String(names[i]) || m_storage[i].empty())
                continue;
            m_wireKeys[i] = m_storage[i];
            m_quotedStorage[i] = '"' + m_storage[i] + "\":";
            m_quotedKeys[i] = KnownKey(m_quotedStorage[i]);
            signed char& slot = m_table[WireKeys::slotOf(m_wireKeys[i])];
            slot = slot == WireKeys::none ? (signed char)i : WireKeys::shared;
        }
    }
    FieldNames(const FieldNames&) = delete;
    FieldNames& operator=(const FieldNames&) = delete;

    const std::array<std::string_view, N>& names() const { return m_names; }
    WireKeys wireKeys() const { return WireKeys(m_wireKeys.data(), m_table.data(), N); }
    // The wire key of field i in quotes with its colon, as it stands in compact JSON; empty where
    // there is none.
    const KnownKey& quotedKey(size_t i) const { return m_quotedKeys[i]; }

private:
    std::array<std::string_view, N> m_names;
    std::array<std::string, N> m_storage;
    std::array<std::string_view, N> m_wireKeys;
    std::array<std::string, N> m_quotedStorage;
    std::array<KnownKey, N> m_quotedKeys;
    std::array<signed char, WireKeys::tableSize> m_table;
};

// The members of a record's object, found in one pass over its keys (a record reader that asked
// for each field by name would walk the object once per field).
template <size_t N>
class Fields {
    static_assert(N <= 32, "one bit a field");

public:
    Fields(const Value& value, const std::array<std::string_view, N>& names)
        : m_object(value), m_ownNames(names), m_names(m_ownNames->data())
    {
        m_present = m_object.collect(m_names, nullptr, m_slots.data(), N);
    }
    // The faster form for readers of many records.
    Fields(const Value& value, const FieldNames<N>& names) : m_object(value), m_names(names.names().data())
    {
        const WireKeys wireKeys = names.wireKeys();
        m_present = m_object.collect(m_names, &wireKeys, m_slots.data(), N);
    }
    Fields(const Fields&) = delete;
    Fields& operator=(const Fields&) = delete;

    // Missing or null fail; any other value must read as T.
    template <class T>
    T required(size_t field) const
    {
        return Coder<T>::read(requiredMember(field));
    }
    // Missing or null give none; any other value must read as T.
    template <class T>
    std::optional<T> optional(size_t field) const
    {
        if (!has(field))
            return std::nullopt;
        const Value value = member(field);
        if (value.isNull())
            return std::nullopt;
        return Coder<T>::read(value);
    }

    // The same rules, read into the member of a record being filled.
    template <class T>
    void read(size_t field, T& out) const
    {
        out = Coder<T>::read(requiredMember(field));
    }
    template <class T>
    void read(size_t field, std::optional<T>& out) const
    {
        out.reset();
        if (!has(field))
            return;
        const Value value = member(field);
        if (!value.isNull())
            out.emplace(Coder<T>::read(value));
    }

private:
    bool has(size_t field) const { return (m_present >> field) & 1; }
    Value member(size_t field) const
    {
        const Member& found = m_slots[field].member;
        return Value(found.element, &m_object.value(), found.key, -1);
    }
    Value requiredMember(size_t field) const
    {
        if (!has(field))
            m_object.failMissing(m_names[field]);
        const Value value = member(field);
        if (value.isNull())
            value.fail(DecodingError::Kind::ValueNotFound, QStringLiteral("the value is null"));
        return value;
    }

    Object m_object;
    std::optional<std::array<std::string_view, N>> m_ownNames;
    const std::string_view* m_names;
    quint32 m_present = 0;
    std::array<MemberSlot, N> m_slots;
};

class Array {
public:
    explicit Array(const Value& value);
    template <class F>
    void forEach(F&& visit) const  // visit(const Value&)
    {
        qsizetype index = 0;
        for (simdjson::dom::element element : m_array) {
            const Value item(element, &m_value, {}, index++);
            visit(item);
        }
    }
    size_t size() const { return m_array.size(); }

private:
    const Value& m_value;
    simdjson::dom::array m_array;
};

// Appends compact JSON to one buffer. Field names are camelCase and written in snake_case.
class Writer {
public:
    explicit Writer(QByteArray& out) : m_out(out) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view field);  // converted to snake_case
    void rawKey(QStringView key);  // written as it stands (dictionary keys)

    void writeNull();
    void writeBool(bool value);
    void writeInteger(qint64 value);
    void writeString(QStringView value);
    void writeUuid(const QUuid& value);  // upper case
    void writeDateTime(const QDateTime& value);  // UTC, "Z", whole seconds
    void writeBase64(const QByteArray& value);
    // A value this writer (or another) encoded before, appended as it stands.
    void writeEncoded(QByteArrayView encoded);

    template <class T>
    void write(const T& value) { Coder<T>::write(*this, value); }
    template <class T>
    void field(std::string_view name, const T& value) { key(name); write(value); }
    // Absent optionals are left out, never written as null.
    template <class T>
    void field(std::string_view name, const std::optional<T>& value)
    {
        if (value) {
            key(name);
            write(*value);
        }
    }

private:
    char* beginValue(qsizetype valueSize);
    void endValue(const char* end, bool complete);
    static char* appendQuoted(char* p, QStringView text);

    QByteArray& m_out;
    bool m_needComma = false;
    std::array<char, 56> m_key;  // the key written last, as it goes out before its value
    qsizetype m_keySize = 0;
};

namespace detail {

// The parsed bytes of one decode(). The parser is kept between calls, with its buffers; a decode
// that runs while another one still reads its document gets a parser of its own.
class Document {
public:
    // Throws DataCorrupted when the bytes are not JSON. readable tells that the bytes may be read
    // up to readRoom beyond their end; else the parser reads a padded copy.
    explicit Document(QByteArrayView bytes, bool readable = false);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    simdjson::dom::element root() const { return m_root; }

private:
    simdjson::dom::parser* m_parser = nullptr;
    std::unique_ptr<simdjson::dom::parser> m_own;
    simdjson::dom::element m_root;
};

}  // namespace detail

// A record whose coder can also read it with the Scanner: static bool scan(Scanner&, T&), into a
// value made beforehand, false when it declines.
template <class T>
concept Scannable = requires(Scanner& scanner, T& out) {
    { Coder<T>::scan(scanner, out) } -> std::same_as<bool>;
};

namespace detail {

// The whole bytes through the Scanner; false when it declines them.
template <class T>
bool scanWhole(QByteArrayView bytes, T& out)
{
    Scanner scanner(std::string_view(bytes.data(), size_t(bytes.size())));
    return Coder<T>::scan(scanner, out) && scanner.atEnd();
}

// The whole bytes through the general reader alone, which judges everything the Scanner declines.
template <class T>
T decodeDocument(QByteArrayView bytes, bool readable = false)
{
    const Document document(bytes, readable);
    const Value root(document.root(), nullptr, {}, -1);
    return Coder<T>::read(root);
}

}  // namespace detail

// Reads a whole value; throws DecodingError (DataCorrupted when the bytes are not JSON at all).
// The top level may be any JSON value, a bare string or number included.
template <class T>
T decode(QByteArrayView bytes)
{
    if constexpr (Scannable<T>) {
        T value;
        if (detail::scanWhole(bytes, value))
            return value;
    }
    return detail::decodeDocument<T>(bytes);
}

// How much room after the bytes lets the parser read them where they are, without copying them
// first (a megabyte-long answer costs a tenth of a millisecond to copy).
constexpr qsizetype readRoom = simdjson::SIMDJSON_PADDING;

// The same for bytes held in an array: one with readRoom to spare after its end (as a network
// reply's bytes mostly have, and as Disk reads a file) is read in place.
template <class T, class Bytes>
    requires std::same_as<Bytes, QByteArray>
T decode(const Bytes& bytes)
{
    if constexpr (Scannable<T>) {
        T value;
        if (detail::scanWhole(bytes, value))
            return value;
    }
    // Only the non-const data_ptr() exists; it changes nothing.
    const qsizetype room = const_cast<QByteArray&>(bytes).data_ptr().freeSpaceAtEnd();
    return detail::decodeDocument<T>(bytes, room >= readRoom);
}

// The members of a record's object through the Scanner. Keys spelled as the writer spells them
// are matched; an unknown key is skipped, as the general reader ignores it. A key that matches a
// field only once converted, a key given twice, and null for a required field (bit set in
// required) are declined. read(field) reads the value of a field that is not null; a null
// optional field is left as it was made.
template <size_t N, class F>
bool scanFields(Scanner& scanner, const FieldNames<N>& names, quint32 required, F&& read)
{
    quint32 seen = 0;
    // Keys mostly come in the order of the fields, some left out: each is first looked for among
    // the fields after the last one found, as the bytes it would stand in.
    size_t expected = 0;
    for (int next = scanner.openObject(); next != 0; next = scanner.nextMember()) {
        if (next < 0)
            return false;
        int field = -1;
        if (expected < N && !names.quotedKey(expected).text().empty() && scanner.readKnownKey(names.quotedKey(expected))) {
            field = int(expected);
        } else {
            std::string_view key;
            if (!scanner.readKey(key))
                return false;
            field = names.wireKeys().find(key);
            if (field < 0) {
                if (detail::convertedKeyField(key, names.names().data(), N) >= 0 || !scanner.skipValue())
                    return false;
                continue;
            }
        }
        expected = size_t(field) + 1;
        const quint32 bit = quint32(1) << field;
        if (seen & bit)
            return false;
        seen |= bit;
        if (scanner.readNull()) {
            if (required & bit)
                return false;
        } else if (!read(field)) {
            return false;
        }
    }
    return (seen & required) == required;
}

// A small value inside a scanned text read by the general reader from its own bytes, for records
// that are few in a file and not worth a scanner of their own.
template <class T>
bool scanByDocument(Scanner& scanner, T& out)
{
    std::string_view bytes;
    if (!scanner.valueBytes(bytes))
        return false;
    try {
        out = detail::decodeDocument<T>(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    } catch (const DecodingError&) {
        return false;
    }
    return true;
}

template <class T>
QByteArray encode(const T& value)
{
    QByteArray out;
    Writer writer(out);
    writer.write(value);
    return out;
}

// ---- built-in coders ----

template <>
struct Coder<bool> {
    static bool read(const Value& v) { return v.toBool(); }
    static void write(Writer& w, bool value) { w.writeBool(value); }
};
template <>
struct Coder<qint64> {
    static qint64 read(const Value& v) { return v.toInteger(); }
    static void write(Writer& w, qint64 value) { w.writeInteger(value); }
};
template <>
struct Coder<QString> {
    static QString read(const Value& v) { return v.toString(); }
    static void write(Writer& w, const QString& value) { w.writeString(value); }
};
template <>
struct Coder<QUuid> {
    static QUuid read(const Value& v) { return v.toUuid(); }
    static void write(Writer& w, const QUuid& value) { w.writeUuid(value); }
};
template <>
struct Coder<QDateTime> {
    static QDateTime read(const Value& v) { return v.toDateTime(); }
    static void write(Writer& w, const QDateTime& value) { w.writeDateTime(value); }
};
// Raw bytes travel as Base64 text.
template <>
struct Coder<QByteArray> {
    static QByteArray read(const Value& v) { return v.toBase64Bytes(); }
    static void write(Writer& w, const QByteArray& value) { w.writeBase64(value); }
};
template <class T>
struct Coder<QList<T>> {
    static QList<T> read(const Value& v)
    {
        Array array = v.toArray();
        QList<T> result;
        // A record that can be read in place is, instead of being moved into the list.
        if constexpr (requires(const Value& element, T& out) { Coder<T>::read(element, out); }) {
            result.resize(qsizetype(array.size()));
            T* out = result.data();
            array.forEach([&](const Value& element) { Coder<T>::read(element, *out++); });
        } else {
            result.reserve(qsizetype(array.size()));
            array.forEach([&](const Value& element) { result.push_back(Coder<T>::read(element)); });
        }
        return result;
    }
    static bool scan(Scanner& scanner, QList<T>& out)
        requires Scannable<T>
    {
        const bool read = scanner.readArray([&] { return Coder<T>::scan(scanner, out.emplace_back()); });
        // Lists are kept for long: one holds little more room than its elements take, as the
        // general reader's list of the same count does.
        if (read && out.capacity() - out.size() > out.size() / 8)
            out.squeeze();
        return read;
    }
    static void write(Writer& w, const QList<T>& values)
    {
        w.beginArray();
        for (const T& value : values)
            Coder<T>::write(w, value);
        w.endArray();
    }
};
// Dictionaries keep their keys as they stand.
template <class T>
struct Coder<QMap<QString, T>> {
    static QMap<QString, T> read(const Value& v)
    {
        QMap<QString, T> result;
        v.toObject().forEach([&](const QString& key, const Value& element) {
            result.insert(key, Coder<T>::read(element));
        });
        return result;
    }
    static bool scan(Scanner& scanner, QMap<QString, T>& out)
        requires Scannable<T>
    {
        return scanner.readObject([&](std::string_view key) {
            T value;
            if (!Coder<T>::scan(scanner, value))
                return false;
            out.insert(textFromUtf8(key), std::move(value));
            return true;
        });
    }
    static void write(Writer& w, const QMap<QString, T>& values)
    {
        w.beginObject();
        for (auto it = values.begin(); it != values.end(); ++it) {
            w.rawKey(it.key());
            Coder<T>::write(w, it.value());
        }
        w.endObject();
    }
};

}  // namespace json
