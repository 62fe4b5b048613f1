/*
 * Builds the About tab from the bundle values in AppInfo and turns its links into buttons. The
 * version text and the link addresses come from two free functions that only read AppInfo, and the
 * widgets call them once while they are constructed, so nothing here updates later. The link form
 * is a widget of its own, which the pane places under the symbol, the name and the version.
 */
#include "account/AboutPane.h"

#include "account/GroupedForm.h"
#include "platform/UrlOpener.h"
#include "ui/AppSymbol.h"
#include "ui/Style.h"
#include "ui/TextButton.h"
#include "ui/ToneLabel.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

QString appVersion(const AppInfo& info)
{
    return info.value(AppInfo::ShortVersion).value_or(QStringLiteral("?")) + QStringLiteral(" (")
        + info.value(AppInfo::Version).value_or(QStringLiteral("?")) + u')';
}

QList<AboutLink> aboutLinks(const AppInfo& info)
{
    // Every trailing slash goes, since the paths below bring their own: a website ending in "//"
    // still gives one slash before "support.html". A value of only slashes ends up empty and
    // counts as no website.
    QString website = info.value(AppInfo::WebsiteURL).value_or(QString());
    while (website.endsWith(u'/'))
        website.chop(1);
    const auto page = [&](const char* path) {
        // Strict parsing makes a malformed website an invalid QUrl instead of a silently corrected
        // one.
        return website.isEmpty() ? QUrl() : QUrl(website + QLatin1String(path), QUrl::StrictMode);
    };
    return {
        {AboutView::tr("Help & Support"), page("/support.html")},
        {AboutView::tr("Privacy Policy"), page("/privacy.html")},
        {AboutView::tr("Terms of Service"), page("/terms.html")},
    };
}

AboutView::AboutView(const AppInfo& info, QWidget* parent)
    : QWidget(parent)
{
    auto* form = new GroupedForm(this);
    FormSection* section = form->addSection();
    for (const AboutLink& link : aboutLinks(info)) {
        auto* button = new TextButton(TextButton::Tone::accent, link.label);
        // A build without a website has nowhere to send these.
        button->setEnabled(UrlOpener::canOpen(link.url));
        // The address is copied into the handler because the list this loop runs over is gone once
        // the constructor moves on.
        connect(button, &QPushButton::clicked, this, [url = link.url] { UrlOpener::open(url); });
        section->addRow(button);
        m_buttons.append(button);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
}

namespace {

// The page colour behind the whole tab.
class Page final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The scheme is looked up at each paint, so a repaint after a switch between light and dark
    // uses the right colour.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::page(Style::isDark(palette())));
    }
};

}  // namespace

AboutPane::AboutPane(const AppInfo& info, QWidget* parent)
    : QWidget(parent)
    , m_version(new ToneLabel(ToneLabel::Tone::secondary))
    , m_links(new AboutView(info))
{
    setObjectName(QStringLiteral("aboutPane"));
    auto* page = new Page(this);
    auto* header = new QVBoxLayout;
    header->setContentsMargins(0, 20, 0, 0);
    header->setSpacing(6);
    header->addWidget(new AppSymbolView(48, page), 0, Qt::AlignHCenter);
    auto* name = new QLabel(QStringLiteral("tessaline"), page);
    name->setFont(Style::systemFont(Style::title2Size, QFont::Bold));
    name->setAlignment(Qt::AlignCenter);
    header->addWidget(name);
    m_version->setObjectName(QStringLiteral("version"));
    m_version->setText(tr("Version %1").arg(appVersion(info)));
    m_version->setAlignment(Qt::AlignCenter);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    header->addWidget(m_version);

    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Nesting the header in the page's layout is also what makes the page the parent of the
    // version label, which was created without one.
    column->addLayout(header);
    column->addWidget(m_links);
    column->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}
