/*
 * Turns a status number into a short translated text in three steps: a check for zero, a search of
 * a fixed table, then a fallback by hundreds. The table and the fallback hold untranslated English
 * literals, marked with QT_TRANSLATE_NOOP so that Qt's lupdate tool collects them. The lookup
 * itself happens in httpStatusText at each call, so the result follows the translators installed
 * at that moment. The context "HttpStatus" has to be the same in the markers and in the translate
 * calls, or the translations are not found and the English text comes back.
 */
#include "api/HttpStatusText.h"

#include <QCoreApplication>

namespace {

// One row of the table below. It holds plain constants so that the table can be constexpr, built
// before any translator exists.
struct Phrase {
    int status;
    // The English source text, which is also the key for the translation: rewording it orphans
    // existing translations until they are updated.
    const char* text;
};

// The reason phrases of the IANA HTTP status code registry.
constexpr Phrase phrases[] = {
    {100, QT_TRANSLATE_NOOP("HttpStatus", "Continue")},
    {101, QT_TRANSLATE_NOOP("HttpStatus", "Switching Protocols")},
    {102, QT_TRANSLATE_NOOP("HttpStatus", "Processing")},
    {103, QT_TRANSLATE_NOOP("HttpStatus", "Early Hints")},
    {200, QT_TRANSLATE_NOOP("HttpStatus", "OK")},
    {201, QT_TRANSLATE_NOOP("HttpStatus", "Created")},
    {202, QT_TRANSLATE_NOOP("HttpStatus", "Accepted")},
    {203, QT_TRANSLATE_NOOP("HttpStatus", "Non-Authoritative Information")},
    {204, QT_TRANSLATE_NOOP("HttpStatus", "No Content")},
    {205, QT_TRANSLATE_NOOP("HttpStatus", "Reset Content")},
    {206, QT_TRANSLATE_NOOP("HttpStatus", "Partial Content")},
    {207, QT_TRANSLATE_NOOP("HttpStatus", "Multi-Status")},
    {208, QT_TRANSLATE_NOOP("HttpStatus", "Already Reported")},
    {226, QT_TRANSLATE_NOOP("HttpStatus", "IM Used")},
    {300, QT_TRANSLATE_NOOP("HttpStatus", "Multiple Choices")},
    {301, QT_TRANSLATE_NOOP("HttpStatus", "Moved Permanently")},
    {302, QT_TRANSLATE_NOOP("HttpStatus", "Found")},
    {303, QT_TRANSLATE_NOOP("HttpStatus", "See Other")},
    {304, QT_TRANSLATE_NOOP("HttpStatus", "Not Modified")},
    {305, QT_TRANSLATE_NOOP("HttpStatus", "Use Proxy")},
    {307, QT_TRANSLATE_NOOP("HttpStatus", "Temporary Redirect")},
    {308, QT_TRANSLATE_NOOP("HttpStatus", "Permanent Redirect")},
    {400, QT_TRANSLATE_NOOP("HttpStatus", "Bad Request")},
    {401, QT_TRANSLATE_NOOP("HttpStatus", "Unauthorized")},
    {402, QT_TRANSLATE_NOOP("HttpStatus", "Payment Required")},
    {403, QT_TRANSLATE_NOOP("HttpStatus", "Forbidden")},
    {404, QT_TRANSLATE_NOOP("HttpStatus", "Not Found")},
    {405, QT_TRANSLATE_NOOP("HttpStatus", "Method Not Allowed")},
    {406, QT_TRANSLATE_NOOP("HttpStatus", "Not Acceptable")},
    {407, QT_TRANSLATE_NOOP("HttpStatus", "Proxy Authentication Required")},
    {408, QT_TRANSLATE_NOOP("HttpStatus", "Request Timeout")},
    {409, QT_TRANSLATE_NOOP("HttpStatus", "Conflict")},
    {410, QT_TRANSLATE_NOOP("HttpStatus", "Gone")},
    {411, QT_TRANSLATE_NOOP("HttpStatus", "Length Required")},
    {412, QT_TRANSLATE_NOOP("HttpStatus", "Precondition Failed")},
    {413, QT_TRANSLATE_NOOP("HttpStatus", "Content Too Large")},
    {414, QT_TRANSLATE_NOOP("HttpStatus", "URI Too Long")},
    {415, QT_TRANSLATE_NOOP("HttpStatus", "Unsupported Media Type")},
    {416, QT_TRANSLATE_NOOP("HttpStatus", "Range Not Satisfiable")},
    {417, QT_TRANSLATE_NOOP("HttpStatus", "Expectation Failed")},
    {421, QT_TRANSLATE_NOOP("HttpStatus", "Misdirected Request")},
    {422, QT_TRANSLATE_NOOP("HttpStatus", "Unprocessable Content")},
    {423, QT_TRANSLATE_NOOP("HttpStatus", "Locked")},
    {424, QT_TRANSLATE_NOOP("HttpStatus", "Failed Dependency")},
    {425, QT_TRANSLATE_NOOP("HttpStatus", "Too Early")},
    {426, QT_TRANSLATE_NOOP("HttpStatus", "Upgrade Required")},
    {428, QT_TRANSLATE_NOOP("HttpStatus", "Precondition Required")},
    {429, QT_TRANSLATE_NOOP("HttpStatus", "Too Many Requests")},
    {431, QT_TRANSLATE_NOOP("HttpStatus", "Request Header Fields Too Large")},
    {451, QT_TRANSLATE_NOOP("HttpStatus", "Unavailable For Legal Reasons")},
    {500, QT_TRANSLATE_NOOP("HttpStatus", "Internal Server Error")},
    {501, QT_TRANSLATE_NOOP("HttpStatus", "Not Implemented")},
    {502, QT_TRANSLATE_NOOP("HttpStatus", "Bad Gateway")},
    {503, QT_TRANSLATE_NOOP("HttpStatus", "Service Unavailable")},
    {504, QT_TRANSLATE_NOOP("HttpStatus", "Gateway Timeout")},
    {505, QT_TRANSLATE_NOOP("HttpStatus", "HTTP Version Not Supported")},
    {506, QT_TRANSLATE_NOOP("HttpStatus", "Variant Also Negotiates")},
    {507, QT_TRANSLATE_NOOP("HttpStatus", "Insufficient Storage")},
    {508, QT_TRANSLATE_NOOP("HttpStatus", "Loop Detected")},
    {510, QT_TRANSLATE_NOOP("HttpStatus", "Not Extended")},
    {511, QT_TRANSLATE_NOOP("HttpStatus", "Network Authentication Required")},
};

// Gives the untranslated name of a status's class; the caller must pass it through translate. The
// pointer is to a string literal, so it stays valid and nobody frees it.
const char* classText(int status)
{
    // Integer division drops the last two digits: 418 gives 4 and so "Client Error", 299 gives 2
    // and so "Success".
    switch (status / 100) {
    case 1:
        return QT_TRANSLATE_NOOP("HttpStatus", "Informational");
    case 2:
        return QT_TRANSLATE_NOOP("HttpStatus", "Success");
    case 3:
        return QT_TRANSLATE_NOOP("HttpStatus", "Redirection");
    case 4:
        return QT_TRANSLATE_NOOP("HttpStatus", "Client Error");
    case 5:
        return QT_TRANSLATE_NOOP("HttpStatus", "Server Error");
    // Reached by numbers outside 100 to 599, such as 99 (0 after division), 600 (6) or a negative
    // status.
    default:
        return QT_TRANSLATE_NOOP("HttpStatus", "Unknown Status");
    }
}

}  // namespace

QString httpStatusText(int status)
{
    // Zero has to be caught first: it has no row in the table, and classText would call it
    // "Unknown Status".
    if (status == 0)
        return QCoreApplication::translate("HttpStatus", "Not an HTTP response");
    // A linear search, so the rows need no particular order; were a status listed twice, the first
    // row would win.
    for (const Phrase& phrase : phrases) {
        if (phrase.status == status)
            return QCoreApplication::translate("HttpStatus", phrase.text);
    }
    // For example, 306 has no row and becomes "Redirection". The argument is a variable, which
    // lupdate cannot read, hence the markers in classText.
    return QCoreApplication::translate("HttpStatus", classText(status));
}
