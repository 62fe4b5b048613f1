/*
 * Wraps a QSettings store with typed reads that fall back when a key is absent and a write that
 * signals changes. The shared instance sits in a static pointer, made on first use over a
 * temporary folder unless setStandard() has put one there.
 */
#include "platform/UserDefaults.h"

#include <QSettings>
#include <QTemporaryDir>

namespace {

std::unique_ptr<UserDefaults>& standardInstance()
{
    static std::unique_ptr<UserDefaults> instance;
    return instance;
}

} // namespace

UserDefaults::UserDefaults(std::unique_ptr<QSettings> settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
{
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard()
{
    std::unique_ptr<UserDefaults>& instance = standardInstance();
    if (!instance) {
        auto folder = std::make_unique<QTemporaryDir>();
        auto settings = std::make_unique<QSettings>(folder->filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        instance = std::make_unique<UserDefaults>(std::move(settings));
        // The instance keeps the folder, because QTemporaryDir removes its directory when
        // destroyed.
        instance->m_scratchFolder = std::move(folder);
    }
    return *instance;
}

void UserDefaults::setStandard(std::unique_ptr<QSettings> settings)
{
    // Destroys the previous instance, so references taken earlier from standard() end here.
    standardInstance() = std::make_unique<UserDefaults>(std::move(settings));
}

bool UserDefaults::boolValue(const QString& key, bool fallback) const
{
    const QVariant value = m_settings->value(key);
    return value.isValid() ? value.toBool() : fallback;
}

QString UserDefaults::stringValue(const QString& key, const QString& fallback) const
{
    const QVariant value = m_settings->value(key);
    return value.isValid() ? value.toString() : fallback;
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    const QVariant old = m_settings->value(key);
    m_settings->setValue(key, value);
    // QSettings hands back what it read from its file as text; compare in the new value's type.
    if (old.isValid()) {
        // For example, a stored text "true" converts to the bool true, so writing true again sends
        // no signal.
        QVariant converted = old;
        if (converted.convert(value.metaType()) && converted == value)
            return;
    }
    // A key that was absent signals even if the new value equals a reader's fallback.
    Q_EMIT valueChanged(key);
}
