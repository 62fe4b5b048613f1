#include "FuzzSupport.h"

#include <QList>

#include <cstring>

namespace {

// The text as it reads back from a file: a lone surrogate has no UTF-8 form and becomes U+FFFD.
QString wellFormed(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            result += c;
            result += text[++i];
        } else {
            result += c.isSurrogate() ? QChar(QChar::ReplacementCharacter) : c;
        }
    }
    return result;
}

}  // namespace

// A note draft: a file holding one bare JSON string. Both directions take outside input: the
// file is read as it is found, and the text written is whatever the user typed, so the bytes are
// also taken as UTF-16 text to write.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const std::optional<QString> draft = fuzz::tryDecode<QString>(fuzz::bytes(data, size))) {
        const QByteArray written = json::encode(*draft);
        const QString again = FUZZ_DECODE_WRITTEN(QString, written);
        FUZZ_CHECK_SHOW(again == *draft, written);
        FUZZ_CHECK_SHOW(json::encode(again) == written, written);
    }

    QList<char16_t> units(qsizetype(size / 2));
    if (!units.isEmpty())
        std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    const QString typed = QString::fromUtf16(units.constData(), units.size());
    const QByteArray written = json::encode(typed);
    const QString again = FUZZ_DECODE_WRITTEN(QString, written);
    FUZZ_CHECK_SHOW(again == wellFormed(typed), written);
    return 0;
}
