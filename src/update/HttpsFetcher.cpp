/*
 * Fetches an HTTPS resource in a coroutine, either into memory or streamed into a device, under
 * limits on total time, silence and size. run() sends one request per redirect hop. It checks the
 * address, sends with manual redirects and any authorities added from SSL_CERT_FILE, and feeds
 * each chunk of a 200 reply to a consume callback. Every cut, bad status and network error becomes
 * an UpdateError. Authorization survives a redirect only to the same scheme, host and port.
 * abortAll() aborts every reply the shared manager directly owns.
 */
#include "update/HttpsFetcher.h"

#include "update/UpdateError.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <qcoro/qcoronetworkreply.h>

#include <chrono>

namespace brimlow {

namespace {

using Failure = UpdateError::Failure;

bool isRedirect(int status) {
    // Only these statuses are followed; others such as 300 or 304 end as server errors.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(443) == b.port(443);
}

// Why a transfer was cut short by us.
enum class Cut { none, silence, deadline, tooLarge, sinkFailed };

using SteadyClock = std::chrono::steady_clock;

// The certificates of the file that SSL_CERT_FILE names, which OpenSSL's own clients trust (Qt reads
// only the system's folders), with the system's authorities: a configuration given any authorities
// no longer looks the system's up on demand, so they are read here and given along. None when the
// file gives none.
QList<QSslCertificate> authoritiesWithCertFile() {
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    const QList<QSslCertificate> added =
        file.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(file, QSsl::Pem);
    // When the file adds nothing, the result is empty and requests keep the default TLS
    // configuration.
    return added.isEmpty() ? added : QSslConfiguration::systemCaCertificates() + added;
}

} // namespace

HttpsFetcher::HttpsFetcher(QNetworkAccessManager& network)
    : network_(network), addedAuthorities_(authoritiesWithCertFile()) {}

void HttpsFetcher::abortAll() {
    // Aborting lets each waiting run finish, and it then throws.
    for (QNetworkReply* reply : network_.findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly)) {
        reply->abort();
    }
}

// The coroutines here take no class by value and keep no temporary in a co_await expression: GCC 12
// destroys some of those twice.

QCoro::Task<QByteArray> HttpsFetcher::fetch(const UpdateRequest& request, Limits limits) {
    QByteArray body;
    // Every chunk is kept; the size limit in run is what bounds the body.
    const std::function<bool(const QByteArray&)> keep = [&body](const QByteArray& chunk) {
        body.append(chunk);
        return true;
    };
    co_await run(request, limits, keep);
    co_return body;
}

QCoro::Task<void> HttpsFetcher::fetchInto(const UpdateRequest& request, QIODevice& sink, Limits limits) {
    const std::function<bool(const QByteArray&)> write = [&sink](const QByteArray& chunk) {
        // A short write returns false, which run turns into a sinkFailed cut.
        return sink.write(chunk) == chunk.size();
    };
    co_await run(request, limits, write);
}

QCoro::Task<void> HttpsFetcher::run(const UpdateRequest& original, Limits limits,
                                    const std::function<bool(const QByteArray&)>& consume) {
    // A copy, because redirects rewrite the address and may drop a header.
    UpdateRequest request = original;
    // One deadline covers the whole redirect chain; each hop's overall timer gets only what is
    // left.
    const SteadyClock::time_point deadline = SteadyClock::now() + limits.deadline;
    for (int redirects = 0;; ++redirects) {
        const QUrl url(request.url, QUrl::StrictMode);
        // A redirect to plain http fails here with badAddress as well.
        if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
            throw UpdateError(Failure::badAddress, request.url);
        }
        QNetworkRequest networkRequest(url);
        // Manual redirects let each hop be checked here for scheme, origin and count.
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                    QNetworkRequest::ManualRedirectPolicy);
        if (!addedAuthorities_.isEmpty()) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.addCaCertificates(addedAuthorities_);
            networkRequest.setSslConfiguration(tls);
        }
        for (const auto& [name, value] : request.headers) {
            networkRequest.setRawHeader(name, value);
        }

        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        // The deadline may already have passed during earlier hops.
        if (left.count() <= 0) {
            throw UpdateError(Failure::timedOut, request.url);
        }
        // The reply goes when this pass ends, or earlier with its manager; its timers go with it.
        const QPointer<QNetworkReply> reply(network_.get(networkRequest));
        const auto dropReply = qScopeGuard([&reply] {
            if (reply) {
                reply->deleteLater();
            }
        });
        // Owns the connections below, so none outlives this pass of the loop.
        QObject context;
        auto* silence = new QTimer(reply);
        silence->setSingleShot(true);
        auto* overall = new QTimer(reply);
        overall->setSingleShot(true);
        Cut cut = Cut::none;
        qint64 received = 0;
        // Aborting from the event loop, never from inside one of the reply's own signals, lets the
        // waiting coroutine go on (and drop the reply) without pulling anything from under Qt.
        auto cutShort = [&](Cut why) {
            // Only the first reason is kept, and abort is queued once; later timers or chunks
            // change nothing.
            if (cut == Cut::none) {
                cut = why;
                QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
            }
        };
        auto take = [&] {
            if (!reply || !reply->isReadable()) {
                return;
            }
            // Read even after a cut to drain the buffer, but nothing more is counted or consumed.
            const QByteArray chunk = reply->readAll();
            if (cut != Cut::none) {
                return;
            }
            received += chunk.size();
            // Bytes are counted for every status, but only a 200 body reaches consume; a
            // redirect's or error page's body is dropped.
            if (received > limits.maximumBytes) {
                cutShort(Cut::tooLarge);
            } else if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 &&
                       !consume(chunk)) {
                cutShort(Cut::sinkFailed);
            }
        };
        QObject::connect(silence, &QTimer::timeout, &context, [&] { cutShort(Cut::silence); });
        QObject::connect(overall, &QTimer::timeout, &context, [&] { cutShort(Cut::deadline); });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &context, [&] {
            // Headers arriving count as activity and restart the silence timer.
            silence->start(limits.silence);
            const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
            // An announced length over the limit is cut before any body arrives.
            if (announced.isValid() && announced.toLongLong() > limits.maximumBytes) {
                cutShort(Cut::tooLarge);
            }
        });
        QObject::connect(reply, &QNetworkReply::readyRead, &context, [&] {
            silence->start(limits.silence);
            take();
        });
        silence->start(limits.silence);
        overall->start(left);
        auto finishing = qCoro(reply.data());
        co_await finishing.waitForFinished();
        // The reply can be destroyed while waiting, with its manager.
        if (!reply) {
            throw UpdateError(Failure::unreachable, QStringLiteral("the request ended with its owner"));
        }
        // A last read picks up data still buffered when the reply finished.
        take();

        // A cut is reported before the status, because an aborted reply has no meaningful status.
        switch (cut) {
        case Cut::silence:
        case Cut::deadline:
            throw UpdateError(Failure::timedOut, request.url);
        case Cut::tooLarge:
            throw UpdateError(Failure::tooLarge, request.url);
        case Cut::sinkFailed:
            throw UpdateError(Failure::installFailed, QStringLiteral("cannot keep the download"));
        case Cut::none:
            break;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means no HTTP response arrived, such as a connection or TLS failure, or
        // abortAll.
        if (status == 0) {
            throw UpdateError(Failure::unreachable, reply->errorString());
        }
        if (isRedirect(status)) {
            const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            if (location.isEmpty()) {
                throw UpdateError(Failure::serverError, QString::number(status));
            }
            // redirects counts the hops already followed, so with a limit of N the (N+1)th
            // redirect fails.
            if (redirects >= maximumRedirects) {
                throw UpdateError(Failure::unreachable, QStringLiteral("too many redirects"));
            }
            // A relative Location is resolved against the current address.
            const QUrl target = url.resolved(location);
            if (!sameOrigin(url, target)) {
                // Once removed, the header stays off for all later hops, even back on the original
                // origin.
                request.removeHeader("Authorization");
            }
            request.url = target.toString(QUrl::FullyEncoded);
            continue;
        }
        if (status != 200) {
            throw UpdateError(Failure::serverError, QString::number(status));
        }
        // A 200 reply can still end in a network error, such as a connection dropped mid-body.
        if (reply->error() != QNetworkReply::NoError) {
            throw UpdateError(Failure::unreachable, reply->errorString());
        }
        co_return;
    }
}

} // namespace brimlow
