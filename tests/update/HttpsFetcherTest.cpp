#include "update/HttpsFetcher.h"

#include "phone/AwaitTask.h"
#include "update/LocalUpdateServer.h"
#include "update/UpdateError.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

using Failure = UpdateError::Failure;
using namespace std::chrono_literals;

const QByteArray authorization = "Basic dGVzdGVyOnMzY3JldA==";
const HttpsFetcher::Limits limits{8 * 1024 * 1024, 5s};

class HttpsFetcherTest : public ::testing::Test {
protected:
    QByteArray fetch(const std::string& url, const QByteArray& credentials = {},
                     HttpsFetcher::Limits with = limits) {
        UpdateRequest request{QString::fromStdString(url), {}};
        if (!credentials.isEmpty()) {
            request.setHeader("Authorization", credentials);
        }
        return awaitTask(fetcher.fetch(request, with), 60000);
    }

    std::optional<Failure> failureOf(const std::string& url, HttpsFetcher::Limits with = limits) {
        try {
            fetch(url, authorization, with);
        } catch (const UpdateError& error) {
            return error.failure();
        }
        return std::nullopt;
    }

    LocalUpdateServer server;
    QNetworkAccessManager network;
    HttpsFetcher fetcher{network};
};

TEST_F(HttpsFetcherTest, FetchesWithTheGivenHeadersOnly) {
    server.serve("updates.test", "/feed.xml", "<rss/>");
    EXPECT_EQ(fetch("https://updates.test/feed.xml"), "<rss/>");
    EXPECT_EQ(fetch("https://updates.test/feed.xml", authorization), "<rss/>");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].authorization, std::nullopt);
    EXPECT_EQ(requests[1].authorization, authorization.toStdString());
}

TEST_F(HttpsFetcherTest, CredentialsStayWithTheirOrigin) {
    server.setRoute("updates.test", "/moved", {{"redirect", "/feed.xml"}, {"status", 301}});
    server.setRoute("updates.test", "/elsewhere",
                    {{"redirect", "https://mirror.test/feed.xml"}, {"status", 302}});
    server.setRoute("mirror.test", "/back", {{"redirect", "https://updates.test/feed.xml"}, {"status", 307}});
    server.serve("updates.test", "/feed.xml", "home", {{"auth", QString(authorization)}});
    server.serve("mirror.test", "/feed.xml", "mirror");

    EXPECT_EQ(fetch("https://updates.test/moved", authorization), "home");
    EXPECT_EQ(fetch("https://updates.test/elsewhere", authorization), "mirror");
    // Once dropped, the header does not come back on the way home.
    EXPECT_EQ(failureOf("https://mirror.test/back"), Failure::serverError);

    std::vector<std::string> seen;
    for (const auto& request : server.requests()) {
        seen.push_back(request.host + request.path + (request.authorization ? " with credentials" : ""));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "updates.test/moved with credentials",
                        "updates.test/feed.xml with credentials",
                        "updates.test/elsewhere with credentials",
                        "mirror.test/feed.xml",
                        "mirror.test/back with credentials",
                        "updates.test/feed.xml",
                    }));
}

TEST_F(HttpsFetcherTest, FailuresByKind) {
    server.setRoute("updates.test", "/plain", {{"redirect", "http://updates.test/feed.xml"}});
    server.setRoute("updates.test", "/loop", {{"redirect", "/loop"}});
    server.setRoute("updates.test", "/big", {{"zeros", 100 * 1024 * 1024}});
    server.setRoute("updates.test", "/big-unannounced", {{"zeros", 100 * 1024 * 1024}, {"announce", false}});
    server.setRoute("updates.test", "/gone", {{"status", 410}, {"file", "routes.json"}});
    server.serve("updates.test", "/private", "x", {{"auth", "Basic other"}});
    server.setRoute("updates.test", "/never", {{"hang", true}});
    const std::vector<std::pair<std::string, Failure>> rows = {
        {"http://updates.test/feed.xml", Failure::badAddress},
        {"ftp://updates.test/feed.xml", Failure::badAddress},
        {"https:///feed.xml", Failure::badAddress},
        {"https://updates.test/plain", Failure::badAddress},
        {"https://updates.test/loop", Failure::unreachable},
        {"https://updates.test/big", Failure::tooLarge},
        {"https://updates.test/big-unannounced", Failure::tooLarge},
        {"https://updates.test/missing", Failure::serverError},
        {"https://updates.test/gone", Failure::serverError},
        {"https://updates.test/private", Failure::serverError},
        {"https://unknown.invalid/feed.xml", Failure::unreachable},
    };
    for (const auto& [url, failure] : rows) {
        SCOPED_TRACE(url);
        EXPECT_EQ(failureOf(url), failure);
    }
    EXPECT_EQ(failureOf("https://updates.test/never", {limits.maximumBytes, 1s}), Failure::timedOut);
}

TEST_F(HttpsFetcherTest, ServerErrorsNameTheirStatus) {
    try {
        fetch("https://updates.test/missing");
        FAIL() << "fetched";
    } catch (const UpdateError& error) {
        EXPECT_EQ(error.detail(), "404");
    }
}

TEST_F(HttpsFetcherTest, CertificatesAreChecked) {
    server.serve("updates.test", "/feed.xml", "<rss/>");
    const QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    QSslConfiguration untrusting = trusting;
    untrusting.setCaCertificates(QSslConfiguration::systemCaCertificates());
    QSslConfiguration::setDefaultConfiguration(untrusting);
    const auto failure = failureOf("https://updates.test/feed.xml");
    QSslConfiguration::setDefaultConfiguration(trusting);
    EXPECT_EQ(failure, Failure::unreachable);
    EXPECT_TRUE(server.requests().empty());
}

// An installed copy trusts no authority of the test's process: only the file that the standard
// variable names, added to the system's authorities.
TEST(HttpsFetcherAuthorities, TheAuthoritiesOfSslCertFileAreTrustedBesideTheSystems) {
    LocalUpdateServer server(LocalUpdateServer::Trust::nowhere);
    server.serve("updates.test", "/feed.xml", "<rss/>");
    const TemporaryFolder folder;
    const std::string missing = folder.path().string() + "/missing.pem";
    struct Row {
        const char* what;
        std::optional<std::string> file;
        bool fetched;
    };
    const std::vector<Row> rows = {
        {"no variable", std::nullopt, false},
        {"a missing file", missing, false},
        {"the system's authorities", "/etc/ssl/certs/ca-certificates.crt", false},
        {"the test authority", server.authorityPath(), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ScopedEnvironment certFile("SSL_CERT_FILE", row.file);
        QNetworkAccessManager network;
        HttpsFetcher fetcher(network);
        std::optional<QByteArray> body;
        try {
            body = awaitTask(fetcher.fetch({"https://updates.test/feed.xml", {}}, limits), 60000);
        } catch (const UpdateError& error) {
            EXPECT_EQ(error.failure(), Failure::unreachable);
        }
        EXPECT_EQ(body.has_value(), row.fetched);
    }
    // Only the trusted connection got as far as a request.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpsFetcherTest, WritesTheBodyIntoTheSink) {
    QByteArray large(3 * 1024 * 1024, 'b');
    server.serve("updates.test", "/artifact", large);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    awaitTask(fetcher.fetchInto({"https://updates.test/artifact", {}}, sink, limits), 60000);
    EXPECT_EQ(sink.data(), large);
    // A body longer than the limit is cut off.
    QBuffer small;
    small.open(QIODevice::WriteOnly);
    EXPECT_THROW(
        awaitTask(fetcher.fetchInto({"https://updates.test/artifact", {}}, small, {large.size() - 1, 5s}),
                  60000),
        UpdateError);
}

} // namespace
} // namespace brimlow::testing
