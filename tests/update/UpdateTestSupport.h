#pragma once

#include "support/TemporaryHome.h"
#include "update/PrivateUpdateFailure.h"
#include "update/PrivateUpdateStore.h"
#include "update/PrivateUpdates.h"
#include "update/TestFiles.h"
#include "update/UpdateBuildSettings.h"
#include "update/UpdateError.h"
#include "update/UpdateItem.h"
#include "update/UpdateUserDriver.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nettle/eddsa.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace brimlow::testing {

// An Ed25519 key pair that signs test releases, made from a fixed seed.
class ReleaseKey {
public:
    explicit ReleaseKey(std::uint8_t seed = 7) {
        privateKey_.fill(seed);
        ed25519_sha512_public_key(publicKey_.data(), privateKey_.data());
    }

    QByteArray sign(const QByteArray& message) const {
        QByteArray signature(64, '\0');
        ed25519_sha512_sign(publicKey_.data(), privateKey_.data(), static_cast<size_t>(message.size()),
                            reinterpret_cast<const uint8_t*>(message.constData()),
                            reinterpret_cast<uint8_t*>(signature.data()));
        return signature;
    }

    QByteArray publicKey() const {
        return QByteArray(reinterpret_cast<const char*>(publicKey_.data()), publicKey_.size());
    }
    std::string publicKeyBase64() const { return publicKey().toBase64().toStdString(); }

private:
    std::array<std::uint8_t, 32> privateKey_{};
    std::array<std::uint8_t, 32> publicKey_{};
};

// The settings of a build that updates itself from the local update server.
inline UpdateBuildSettings testBuildSettings(const ReleaseKey& key) {
    return {"updates.test",
            "https://updates.test/brimlow/linux/feed.xml",
            "https://updates.test/brimlow/mac/testing/feed.xml",
            key.publicKeyBase64(),
            "1.0.0",
            "57",
            "ABCDE12345.net.quillonworks.brimlow.mac",
            "net.quillonworks.brimlow.mac"};
}

// The release marker of a Brimlow folder, for this machine's architecture unless told another one
// (empty: a marker that names none, as markers were written before).
inline std::string
releaseMarker(const std::string& version, std::uint64_t build,
              const std::string& architecture = std::string(PrivateUpdates::artifactArchitecture())) {
    return "{\"version\": \"" + version + "\", \"build\": \"" + std::to_string(build) + "\"" +
           (architecture.empty() ? "" : ", \"architecture\": \"" + architecture + "\"") + "}\n";
}

// A Brimlow release folder whose executable "brimlow" is a script that writes `version` into `marker`
// when started; the folder also holds its release marker and a file VERSION with the version.
inline void makeBrimlowFolder(const std::filesystem::path& folder, const std::string& version,
                              std::uint64_t build, const std::filesystem::path& marker) {
    std::filesystem::create_directories(folder / "lib");
    writeTextFile(folder / "brimlow", "#!/bin/sh\necho " + version + " > '" + marker.string() + "'\n",
                  std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                      std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                      std::filesystem::perms::others_exec);
    writeTextFile(folder / "VERSION", version);
    writeTextFile(folder / "brimlow.release", releaseMarker(version, build));
    writeTextFile(folder / "lib" / "module.so", "module of " + version);
}

// The release artifact of a Brimlow folder: its content as a gzip-compressed tar archive.
inline QByteArray packFolder(const std::filesystem::path& folder) {
    const QString archive = QString::fromStdString(folder.string() + ".tar.gz");
    const int status = QProcess::execute(QStringLiteral("tar"),
                                         {QStringLiteral("--create"), QStringLiteral("--gzip"),
                                          QStringLiteral("--file"), archive, QStringLiteral("--directory"),
                                          QString::fromStdString(folder.string()), QStringLiteral(".")});
    QFile file(archive);
    if (status != 0 || !file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot pack " + folder.string());
    }
    return file.readAll();
}

// One <item> of a feed; `itemExtra` and `enclosureExtra` are pasted into the item and the enclosure.
struct FeedEntry {
    std::string version;
    std::uint64_t build = 0;
    std::string url;
    qint64 length = 0;
    QByteArray signature;
    std::string itemExtra;
    std::string enclosureExtra;
};

inline QByteArray feedDocument(const std::vector<FeedEntry>& entries) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<rss version=\"2.0\" xmlns:brimlow=\"urn:net.quillonworks.brimlow:update-feed:1\">\n"
                      "<channel><title>Brimlow</title>\n";
    for (const FeedEntry& entry : entries) {
        xml += "<item><title>Brimlow " + entry.version + "</title><brimlow:version>" + entry.version +
               "</brimlow:version><brimlow:build>" + std::to_string(entry.build) + "</brimlow:build>" +
               entry.itemExtra + "<enclosure url=\"" + entry.url + "\" length=\"" +
               std::to_string(entry.length) + "\" type=\"application/gzip\" brimlow:edSignature=\"" +
               entry.signature.toBase64().toStdString() + "\"" + entry.enclosureExtra + "/></item>\n";
    }
    xml += "</channel></rss>\n";
    return QByteArray::fromStdString(xml);
}

// The credentials kept in memory; load can be made to fail.
class MemoryCredentials final : public PrivateUpdateStore {
public:
    std::optional<PrivateUpdateCredentials> load() override {
        if (loadFailure) {
            throw *loadFailure;
        }
        return stored;
    }
    void save(const PrivateUpdateCredentials& credentials) override { stored = credentials; }
    void clear() override { stored.reset(); }

    std::optional<PrivateUpdateCredentials> stored;
    std::optional<PrivateUpdateFailure> loadFailure;
};

// The updater's windows, answered by the test and recorded.
class ScriptedUserDriver final : public UpdateUserDriver {
public:
    struct Record {
        bool installNow = true; // the answer to every offer
        // Runs as an offer is shown, before it is answered.
        std::function<void()> whenOffered;
        std::vector<UpdateItem> offers;
        int upToDate = 0;
        std::vector<UpdateError::Failure> failures;
        // The versions said to be installed at the next start.
        std::vector<QString> installsAtNextStart;
        int activations = 0;
    };

    explicit ScriptedUserDriver(std::shared_ptr<Record> record) : record_(std::move(record)) {}

    QCoro::Task<bool> offerUpdate(const UpdateItem& item) override {
        record_->offers.push_back(item);
        if (record_->whenOffered) {
            record_->whenOffered();
        }
        co_return record_->installNow;
    }
    void showUpToDate() override { ++record_->upToDate; }
    void showFailure(const UpdateError& error) override { record_->failures.push_back(error.failure()); }
    void showInstallsAtNextStart(const UpdateItem& item) override {
        record_->installsAtNextStart.push_back(item.versionText());
    }
    void activate() override { ++record_->activations; }

private:
    std::shared_ptr<Record> record_;
};

} // namespace brimlow::testing
