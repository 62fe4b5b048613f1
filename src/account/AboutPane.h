#pragma once

#include "platform/AppInfo.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;

// "1.4 (27)": the short version and the build of this build's information, "?" for a missing one.
QString appVersion(const AppInfo& info);

// One link of the About tab.
struct AboutLink {
    QString label;
    QUrl url;  // empty when this build names no website

    bool operator==(const AboutLink&) const = default;
};
// "Help & Support", "Privacy Policy" and "Terms of Service" under the product website.
QList<AboutLink> aboutLinks(const AppInfo& info);

// The links form at the bottom of the About tab; each opens its page in the browser.
class AboutView final : public QWidget {
    Q_OBJECT

public:
    explicit AboutView(const AppInfo& info, QWidget* parent = nullptr);

    const QList<QPushButton*>& linkButtons() const { return m_buttons; }

private:
    QList<QPushButton*> m_buttons;
};

// The settings window's "About" tab: the symbol, the product word, the version and the links.
class AboutPane final : public QWidget {
    Q_OBJECT

public:
    explicit AboutPane(const AppInfo& info, QWidget* parent = nullptr);

    QLabel* versionLabel() const { return m_version; }
    AboutView* links() const { return m_links; }

private:
    QLabel* m_version;
    AboutView* m_links;
};
