#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

class QSettings;
class QTemporaryDir;

// View state that outlives the run ("inspector", "settingsTab", "collapsedLists"), kept in a
// QSettings. Every view of the application goes through the one standard() instance, so two views
// bound to the same key see each other's writes at once through valueChanged.
class UserDefaults final : public QObject {
    Q_OBJECT

public:
    static inline const QString inspector = QStringLiteral("inspector");
    static inline const QString settingsTab = QStringLiteral("settingsTab");
    static inline const QString collapsedLists = QStringLiteral("collapsedLists");

    explicit UserDefaults(std::unique_ptr<QSettings> settings, QObject* parent = nullptr);
    ~UserDefaults() override;

    // The application's defaults. Until the application installs its own settings with
    // setStandard, this is a scratch file that goes with the process, so code under test never
    // writes into the user's real settings.
    static UserDefaults& standard();
    // Called once at start, before any view reads a value.
    static void setStandard(std::unique_ptr<QSettings> settings);

    bool boolValue(const QString& key, bool fallback) const;
    QString stringValue(const QString& key, const QString& fallback) const;
    // Stores the value; valueChanged only when it differs from the stored one.
    void setValue(const QString& key, const QVariant& value);

Q_SIGNALS:
    void valueChanged(const QString& key);

private:

    std::unique_ptr<QTemporaryDir> m_scratchFolder;  // only for the scratch instance
    std::unique_ptr<QSettings> m_settings;
};
