#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>
#include <exception>
#include <optional>
#include <string_view>

#include <simdjson.h>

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
    // A sentence a message can show: what was wrong and where.
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_path;
    QString m_detail;
    QByteArray m_what;
};

class Object;
class Array;

// A read-only view of one value inside a parsed document; valid while decode() runs.
class Value {
public:
    Value(simdjson::dom::element element, const Value* parent, std::string_view key, qsizetype index);

    bool isNull() const;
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
    simdjson::dom::element m_element;
    const Value* m_parent;
    std::string_view m_key;
    qsizetype m_index;
};

template <class T>
struct Coder;  // static T read(const Value&); static void write(Writer&, const T&);

class Object {
public:
    explicit Object(const Value& value);

    // The member whose key, converted from snake_case, equals the camelCase field name.
    std::optional<Value> member(std::string_view field) const;

    template <class T>
    T required(std::string_view field) const;
    template <class T>
    std::optional<T> optional(std::string_view field) const;  // missing or null give none

    // Every member with its key exactly as written.
    template <class F>
    void forEach(F&& visit) const;

    const Value& value() const { return m_value; }

private:
    const Value& m_value;
    simdjson::dom::object m_object;
};

class Array {
public:
    explicit Array(const Value& value);
    template <class F>
    void forEach(F&& visit) const;  // visit(const Value&)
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
    void rawKey(const QString& key);  // written as it stands (dictionary keys)

    void writeNull();
    void writeBool(bool value);
    void writeInteger(qint64 value);
    void writeString(const QString& value);
    void writeUuid(const QUuid& value);  // upper case
    void writeDateTime(const QDateTime& value);  // UTC, "Z", whole seconds
    void writeBase64(const QByteArray& value);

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
    void separate();
    QByteArray& m_out;
    bool m_needComma = false;
};

// Reads a whole value; throws DecodingError (DataCorrupted when the bytes are not JSON at all).
template <class T>
T decode(QByteArrayView bytes);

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
        result.reserve(qsizetype(array.size()));
        array.forEach([&](const Value& element) { result.push_back(Coder<T>::read(element)); });
        return result;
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
