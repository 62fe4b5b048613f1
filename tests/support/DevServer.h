#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// The loopback development server as a child process for end-to-end tests: started on a free port,
// stopped with this object. The small calls below drive its test controls (under "/_test/"); each
// one waits for the answer and records a test failure when the server refuses it.
//
//     DevServer server;
//     store.setServer(server.baseUrl());
//     ...
//     const QString code = server.latestCode("ann@example.com");
class DevServer {
public:
    // Starts the server and waits for its "listening on ..." line. When it cannot start, records a
    // failure and throws TestGaveUp.
    DevServer();
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // "http://127.0.0.1:PORT": the server address the client is given (requests go to it + "/api").
    const QString& baseUrl() const { return m_baseUrl; }

    // What the server printed after its listening line, e-mails included.
    QByteArray output();

    struct Account {
        qint64 accountId = 0;
        QString email;
        QString token;
    };
    // Creates the account when the address is new and gives a token that signs it in.
    Account addAccount(const QString& email, const std::optional<QString>& token = std::nullopt);
    // The code of the latest sign-in e-mail sent to the address.
    QString latestCode(const QString& email);
    // Forgets every account, token, code, fault and logged request.
    void reset();

    struct Answer {
        int status = 0;  // 0 when no HTTP answer came
        QJsonValue json;  // the body read as JSON; undefined when it is not JSON
    };
    // Any request to the server, outside the client under test: path is everything after the
    // address ("/_test/log?since=0", "/api/me"). A bearer token is sent when one is given.
    Answer request(const QString& method, const QString& path, const std::optional<QJsonObject>& body = std::nullopt,
                   const std::optional<QString>& token = std::nullopt);

private:
    // A test control that must succeed: records a failure and throws TestGaveUp otherwise.
    QJsonObject control(const QString& method, const QString& path, const std::optional<QJsonObject>& body = std::nullopt);

    QProcess m_process;
    QByteArray m_output;
    QString m_baseUrl;
    std::unique_ptr<QNetworkAccessManager> m_network;
};
