#pragma once

#include "support/TemporaryHome.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QProcess>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <stdexcept>
#include <string>
#include <vector>

namespace brimlow::testing {

// update_server.py in a child process: HTTPS with a throwaway certificate authority for the hosts
// updates.test and mirror.test, reached through its own proxy so that addresses carry no port.
// While it lives, this process's network requests go through that proxy and, unless told otherwise,
// trust that authority; nothing else is changed.
class LocalUpdateServer {
public:
    struct Request {
        std::string host;
        std::string path;
        std::optional<std::string> authorization;
    };

    enum class Trust { inThisProcess, nowhere };

    explicit LocalUpdateServer(Trust trust = Trust::inThisProcess) {
        server_.setProgram(QStringLiteral("/usr/bin/python3"));
        server_.setArguments(
            {QStringLiteral(BRIMLOW_UPDATE_SERVER_SCRIPT), QString::fromStdString(folder_.string())});
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start();
        if (!server_.waitForStarted(10000) || !server_.waitForReadyRead(30000)) {
            throw std::runtime_error("the update server did not start");
        }
        const QJsonObject ready = QJsonDocument::fromJson(server_.readLine()).object();
        proxyPort_ = static_cast<quint16>(ready.value(QStringLiteral("proxy")).toInt());
        authorityPath_ = ready.value(QStringLiteral("ca")).toString().toStdString();
        const auto authority = QSslCertificate::fromPath(QString::fromStdString(authorityPath_));
        if (proxyPort_ == 0 || authority.isEmpty()) {
            throw std::runtime_error("the update server did not say where it listens");
        }
        previousProxy_ = QNetworkProxy::applicationProxy();
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxyPort_));
        previousSsl_ = QSslConfiguration::defaultConfiguration();
        if (trust == Trust::inThisProcess) {
            QSslConfiguration trusting = previousSsl_;
            trusting.addCaCertificates(authority);
            QSslConfiguration::setDefaultConfiguration(trusting);
        }
    }

    ~LocalUpdateServer() {
        QNetworkProxy::setApplicationProxy(previousProxy_);
        QSslConfiguration::setDefaultConfiguration(previousSsl_);
        server_.closeWriteChannel();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished();
        }
    }

    LocalUpdateServer(const LocalUpdateServer&) = delete;
    LocalUpdateServer& operator=(const LocalUpdateServer&) = delete;

    // The proxy's address, "http://127.0.0.1:PORT", for other processes (as https_proxy).
    std::string proxyAddress() const { return "http://127.0.0.1:" + std::to_string(proxyPort_); }
    // The PEM file of the throwaway certificate authority.
    const std::string& authorityPath() const { return authorityPath_; }

    // Serves `bytes` at https://<host><path>; `route` adds the server's other route keys.
    void serve(const std::string& host, const std::string& path, const QByteArray& bytes,
               QJsonObject route = {}) {
        const std::string name = "file-" + std::to_string(++files_);
        writeFile(name, bytes);
        route.insert(QStringLiteral("file"), QString::fromStdString(name));
        setRoute(host, path, route);
    }

    void setRoute(const std::string& host, const std::string& path, const QJsonObject& route) {
        QJsonObject hostRoutes = routes_.value(QString::fromStdString(host)).toObject();
        hostRoutes.insert(QString::fromStdString(path), route);
        routes_.insert(QString::fromStdString(host), hostRoutes);
        writeFile("routes.json", QJsonDocument(routes_).toJson());
    }

    // Every request the server saw, in order.
    std::vector<Request> requests() const {
        std::vector<Request> found;
        QFile log(QString::fromStdString(folder_.string() + "/requests.jsonl"));
        if (!log.open(QIODevice::ReadOnly)) {
            return found;
        }
        while (!log.atEnd()) {
            const QJsonObject line = QJsonDocument::fromJson(log.readLine()).object();
            Request request{line.value("host").toString().toStdString(),
                            line.value("path").toString().toStdString(), std::nullopt};
            if (line.value("authorization").isString()) {
                request.authorization = line.value("authorization").toString().toStdString();
            }
            found.push_back(request);
        }
        return found;
    }

private:
    void writeFile(const std::string& name, const QByteArray& bytes) {
        // Replaced whole, so the server never reads half a file.
        QSaveFile file(QString::fromStdString(folder_.string() + "/" + name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            throw std::runtime_error("cannot write " + name);
        }
    }

    TemporaryFolder folder_;
    QProcess server_;
    quint16 proxyPort_ = 0;
    std::string authorityPath_;
    QJsonObject routes_;
    int files_ = 0;
    QNetworkProxy previousProxy_;
    QSslConfiguration previousSsl_;
};

} // namespace brimlow::testing
