#pragma once

#include "update/UpdateRequest.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

class QIODevice;
class QNetworkAccessManager;

namespace brimlow {

// GET over HTTPS for the updater. The request must outlive the awaited task. Certificates are checked by the
// system's rules (a failed check fails the request), against the system's authorities and, when the
// standard variable SSL_CERT_FILE names a file of PEM certificates, those too (added, never in place of the
// system's; what is installed is trusted for its signature, not for where it came from); redirects are
// followed by hand, at most five, to https addresses only, and an "Authorization" header goes along only
// while the origin (scheme, host, port) stays the same, so credentials never reach another server. Failures
// throw UpdateError: badAddress, unreachable, timedOut, tooLarge or serverError. A request's timers live in
// its reply, so they end with it.
class HttpsFetcher {
public:
    struct Limits {
        // More body bytes than this (announced or received) abort the request.
        qint64 maximumBytes = 0;
        // The request is given up when nothing arrives for this long,
        std::chrono::milliseconds silence{30'000};
        // and when the whole of it, redirects included, takes longer than this.
        std::chrono::milliseconds deadline{10 * 60'000};
    };

    static constexpr int maximumRedirects = 5;

    explicit HttpsFetcher(QNetworkAccessManager& network);

    // Ends every running request at once: each fails with unreachable. The owner calls it before it
    // goes, so that no request, and none of its timers, outlives it.
    void abortAll();

    // The body of the successful answer.
    QCoro::Task<QByteArray> fetch(const UpdateRequest& request, Limits limits);
    // Writes the body of the successful answer into `sink` as it arrives.
    QCoro::Task<void> fetchInto(const UpdateRequest& request, QIODevice& sink, Limits limits);

private:
    QCoro::Task<void> run(const UpdateRequest& request, Limits limits,
                          const std::function<bool(const QByteArray&)>& consume);

    QNetworkAccessManager& network_;
    // The authorities of SSL_CERT_FILE and the system's, read when the fetcher is made; empty without
    // such a file.
    QList<QSslCertificate> addedAuthorities_;
};

} // namespace brimlow
