// The system's certificate authorities stay trusted when SSL_CERT_FILE adds others. Runs under
// with-own-system-authorities.sh, in a mount namespace whose system store the test may add to.
#include "update/HttpsFetcher.h"

#include "phone/AwaitTask.h"
#include "update/LocalUpdateServer.h"
#include "update/UpdateError.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs openssl in `folder`; its output.
QByteArray openssl(const fs::path& folder, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(folder.string()));
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        throw std::runtime_error("openssl failed");
    }
    return process.readAllStandardOutput().trimmed();
}

// Adds the authority to the system store as the system lays it out: the PEM file, and the link named
// by its subject's hash through which OpenSSL looks it up.
void addToSystemStore(const fs::path& store, const fs::path& authority) {
    const fs::path file = store / "brimlow-test-authority.pem";
    fs::copy_file(authority, file);
    const std::string hash =
        openssl(store, {"x509", "-noout", "-subject_hash", "-in", QString::fromStdString(file.string())})
            .toStdString();
    for (int suffix = 0;; ++suffix) {
        const fs::path link = store / (hash + "." + std::to_string(suffix));
        if (!fs::exists(fs::symlink_status(link))) {
            fs::create_symlink(file.filename(), link);
            return;
        }
    }
}

TEST(SystemAuthorities, StayTrustedWhenSslCertFileNamesAnotherAuthority) {
    const char* store = std::getenv("BRIMLOW_TEST_SYSTEM_AUTHORITIES");
    ASSERT_NE(store, nullptr) << "run under with-own-system-authorities.sh";
    // The server's authority is a system one; the file names an unrelated authority, as a corporate one.
    LocalUpdateServer server(LocalUpdateServer::Trust::nowhere);
    server.serve("updates.test", "/feed.xml", "<rss/>");
    addToSystemStore(store, server.authorityPath());
    const TemporaryFolder folder;
    openssl(folder.path(),
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             "other.key", "-out", "other.pem", "-days", "2", "-subj", "/CN=Another authority"});
    struct Row {
        const char* what;
        std::optional<std::string> file;
    };
    const std::vector<Row> rows = {
        {"no variable", std::nullopt},
        {"a missing file", (folder.path() / "missing.pem").string()},
        {"another authority", (folder.path() / "other.pem").string()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ScopedEnvironment certFile("SSL_CERT_FILE", row.file);
        QNetworkAccessManager network;
        HttpsFetcher fetcher(network);
        try {
            EXPECT_EQ(awaitTask(fetcher.fetch({"https://updates.test/feed.xml", {}}, {1024, 5s}), 60000),
                      "<rss/>");
        } catch (const UpdateError& error) {
            ADD_FAILURE() << error.text().toStdString() << " " << error.detail().toStdString();
        }
    }
}

} // namespace
} // namespace brimlow::testing
