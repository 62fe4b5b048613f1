#include "FuzzSupport.h"

#include "api/Days.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

namespace {

bool isDayString(const QString& text)
{
    // The year as "%04d" writes it: a minus sign counts in the width.
    static const QRegularExpression form(
        QStringLiteral(R"(^(-[0-9]{3,}|[0-9]{4,})-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])$)"));
    return form.match(text).hasMatch();
}

bool isDateLabel(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^((Sun|Mon|Tue|Wed|Thu|Fri|Sat), )?(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [1-9][0-9]?(, [1-9][0-9]*)?$)"));
    return form.match(text).hasMatch();
}

}  // namespace

// Day strings come from the server (today, due days) and from the cache; zone identifiers come
// from the server's summary. The input is three lines: a day, the day taken as today, a zone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList lines = fuzz::text(data, size).split(u'\n');
    const QString day = lines.value(0);
    const QString today = lines.value(1);
    const QString zone = lines.value(2);

    // A day is zero days from itself; the distance is the same both ways round.
    const std::optional<QDateTime> instant = parseDay(day);
    const std::optional<qint64> self = daysBetween(day, day);
    FUZZ_CHECK(instant.has_value() == self.has_value());
    FUZZ_CHECK(!self || *self == 0);
    const std::optional<qint64> back = daysBetween(today, day);
    const std::optional<qint64> forth = daysBetween(day, today);
    FUZZ_CHECK(back.has_value() == forth.has_value());
    FUZZ_CHECK(!back || *back == -*forth);

    const QString label = dayLabel(day, today);
    if (!back)
        FUZZ_CHECK(label == day);
    else if (*back == 0)
        FUZZ_CHECK(label == QStringLiteral("Today"));
    else if (*back == -1)
        FUZZ_CHECK(label == QStringLiteral("Yesterday"));
    else
        FUZZ_CHECK_SHOW(isDateLabel(label), label.toUtf8());

    if (!instant)
        return 0;
    // A day stands for midnight UTC, and the day string of that midnight names the same day.
    FUZZ_CHECK(instant->isValid());
    FUZZ_CHECK(instant->timeSpec() == Qt::UTC);
    FUZZ_CHECK(instant->toSecsSinceEpoch() % 86400 == 0);
    const QString utc = dayString(*instant, QStringLiteral("UTC"));
    FUZZ_CHECK_SHOW(isDayString(utc), utc.toUtf8());
    // A day before year 0 has a minus sign, which a day string cannot carry.
    if (!utc.startsWith(u'-')) {
        FUZZ_CHECK_SHOW(parseDay(utc) == instant, utc.toUtf8());
        FUZZ_CHECK_SHOW(daysBetween(day, utc) == 0, utc.toUtf8());
    }
    // Any text may name the zone. In a zone of the time-zone database the day is at most one off
    // the UTC day; other texts (Qt also reads POSIX rules such as "ABC30") only give a day string.
    const QString zoned = dayString(*instant, zone);
    FUZZ_CHECK_SHOW(isDayString(zoned), zoned.toUtf8());
    if (QTimeZone::isTimeZoneIdAvailable(zone.toUtf8()) && !utc.startsWith(u'-') && !zoned.startsWith(u'-')) {
        const std::optional<qint64> offset = daysBetween(utc, zoned);
        FUZZ_CHECK_SHOW(offset && *offset >= -1 && *offset <= 1, (utc + u' ' + zoned).toUtf8());
    }
    return 0;
}
