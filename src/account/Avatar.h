#pragma once

#include "api/Records.h"

#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <optional>

class Store;

// The account's picture in a circle, or its initial on the avatar colour while there is no
// picture, while it loads and when it cannot be had.
class Avatar final : public QWidget {
    Q_OBJECT

public:
    static constexpr int size = 44;

    // The picture's address: only an http or https one is fetched. The network layer would also
    // read file:, data: and qrc: addresses, and a picture address is the server's to choose.
    static std::optional<QUrl> pictureURL(const Me& me);
    // The first character of the name when there is one, else of the address, upper-cased.
    static QString initial(const Me& me);

    explicit Avatar(Store& store, QWidget* parent = nullptr);

    // Shows this account; fetches its picture when the address changed.
    void setMe(const Me& me);
    bool hasPicture() const { return !m_picture.isNull(); }
    const QString& shownInitial() const { return m_initial; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fetch(const QUrl& url);

    Store& m_store;
    QString m_initial;
    std::optional<QUrl> m_url;
    QImage m_picture;
};
