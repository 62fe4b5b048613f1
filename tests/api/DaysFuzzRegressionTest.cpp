#include "api/Days.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Points the device's zone at UTC for one test, and back.
class UtcDevice {
public:
    UtcDevice() : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ")) { qputenv("TZ", "UTC"); }
    ~UtcDevice()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
    }

private:
    bool m_had;
    QByteArray m_old;
};

}  // namespace

// Found while fuzzing day strings with zone names from the server: Qt opens the zone file that a
// name gives under its zoneinfo folder, "../" included, so a name could open any file of the
// machine (a terminal or a pipe blocks the read). A name that is not of the time-zone database's
// form is not looked up: the device's zone is used, as for an unknown name.
TEST(DaysFuzzRegressionTest, ZoneNameOutsideTheZoneFolderIsNotOpened)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString tokyo = folder.filePath(QStringLiteral("Tokyo"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/zoneinfo/Asia/Tokyo"), tokyo));
    const UtcDevice device;
    const QDateTime evening(QDate(2024, 5, 1), QTime(20, 0), Qt::UTC);

    const struct Case {
        QString zone;
        const char* day;
    } cases[] = {
        {QStringLiteral("../../../../../../../..") + tokyo, "2024-05-01"},
        {QStringLiteral("Asia/./Tokyo"), "2024-05-01"},
        {QStringLiteral("Asia//Tokyo"), "2024-05-01"},
        {QStringLiteral("Asia/Tokyo/"), "2024-05-01"},
        {QStringLiteral("Asia/Tokyo"), "2024-05-02"},
        {QStringLiteral("Etc/GMT-9"), "2024-05-02"},
        {QStringLiteral("America/Argentina/Buenos_Aires"), "2024-05-01"},
        {QStringLiteral("UTC+09:00"), "2024-05-02"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dayString(evening, c.zone), c.day) << c.zone.toStdString();
}
