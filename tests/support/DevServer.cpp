/*
 * Launches the server binary, learns its address from the first line it prints, and sends it
 * requests over HTTP. The constructor does the startup in blocking steps and only then hooks up
 * the reading of later output. The account, code and reset calls go through control, which accepts
 * nothing but status 200; control in turn uses request, which hands back whatever came.
 */
#include "DevServer.h"

#include "RunTask.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

const char devServerPath[] = TESSALINE_DEVSERVER_PATH;

// ADD_FAILURE alone lets the code run on, so the throw is what stops the caller. Thrown from the
// constructor, it skips ~DevServer, and a child already started is then ended by QProcess's own
// destructor.
[[noreturn]] void giveUp(const QString& why)
{
    ADD_FAILURE() << why.toStdString();
    throw TestGaveUp(why.toStdString());
}

}  // namespace

DevServer::DevServer()
    : m_network(std::make_unique<QNetworkAccessManager>())
{
    if (devServerPath[0] == '\0')
        giveUp(QStringLiteral("the devserver target is not part of this build"));

    // Its errors go straight to the test's output, where a failing test shows them.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QString::fromUtf8(devServerPath), {QStringLiteral("--port"), QStringLiteral("0")});
    if (!m_process.waitForStarted(int(testSafetyTimeout.count())))
        giveUp(QStringLiteral("the devserver did not start: ") + m_process.errorString());

    static const QRegularExpression listening(QStringLiteral("^listening on (http://127\\.0\\.0\\.1:\\d+)\\s*$"));
    const QDeadlineTimer deadline(testSafetyTimeout);
    // A chunk may end mid-line, so this waits for a whole line rather than for any data. The
    // deadline spans all rounds but starts after waitForStarted, so startup may take up to two
    // timeouts.
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            giveUp(QStringLiteral("the devserver printed no listening line"));
        m_process.waitForReadyRead(int(deadline.remainingTime()));
    }
    const QString line = QString::fromUtf8(m_process.readLine());
    const QRegularExpressionMatch match = listening.match(line);
    if (!match.hasMatch())
        giveUp(QStringLiteral("unexpected first line from the devserver: ") + line);
    m_baseUrl = match.captured(1);

    // Read as it comes, so that a chatty server never fills the pipe and blocks.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                     [this] { m_output += m_process.readAllStandardOutput(); });
}

DevServer::~DevServer()
{
    // m_output is declared after m_process and so destroyed before it; the child is ended here,
    // while the lambda that appends to m_output can still run.
    m_process.kill();
    m_process.waitForFinished();
}

QByteArray DevServer::output()
{
    // The lambda runs only when new data is signalled, so bytes that came along with the listening
    // line may still sit in the process's buffer.
    m_output += m_process.readAllStandardOutput();
    return m_output;
}

DevServer::Answer DevServer::request(const QString& method, const QString& path, const std::optional<QJsonObject>& body,
                                     const std::optional<QString>& token)
{
    QNetworkRequest request(QUrl(m_baseUrl + path));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    QByteArray bytes;
    if (body) {
        bytes = QJsonDocument(*body).toJson(QJsonDocument::Compact);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    }
    std::unique_ptr<QNetworkReply> reply(m_network->sendCustomRequest(request, method.toUtf8(), bytes));
    runUntil([&] { return reply->isFinished(); });

    Answer answer;
    // With no HTTP answer the attribute is an invalid QVariant, which toInt turns into 0.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    if (document.isObject())
        answer.json = document.object();
    else if (document.isArray())
        answer.json = document.array();
    return answer;
}

QJsonObject DevServer::control(const QString& method, const QString& path, const std::optional<QJsonObject>& body)
{
    const Answer answer = request(method, path, body);
    if (answer.status != 200)
        giveUp(QStringLiteral("the devserver refused %1 %2 with status %3").arg(method, path).arg(answer.status));
    // An answer that is not an object becomes an empty one, whose fields the callers then read as
    // 0 or an empty string.
    return answer.json.toObject();
}

DevServer::Account DevServer::addAccount(const QString& email, const std::optional<QString>& token)
{
    QJsonObject body{{QStringLiteral("email"), email}};
    if (token)
        body.insert(QStringLiteral("token"), *token);
    const QJsonObject made = control(QStringLiteral("POST"), QStringLiteral("/_test/accounts"), body);
    return Account{made.value(QStringLiteral("account_id")).toInteger(), made.value(QStringLiteral("email")).toString(),
                   made.value(QStringLiteral("token")).toString()};
}

QString DevServer::latestCode(const QString& email)
{
    // Encoding keeps characters such as & and + from changing the query: "a+b" is sent as "a%2Bb".
    const QString path = QStringLiteral("/_test/code?email=") + QString::fromLatin1(QUrl::toPercentEncoding(email));
    const QJsonObject answer = control(QStringLiteral("GET"), path);
    return answer.value(QStringLiteral("code")).toString();
}

void DevServer::reset()
{
    control(QStringLiteral("POST"), QStringLiteral("/_test/reset"), QJsonObject{});
}
