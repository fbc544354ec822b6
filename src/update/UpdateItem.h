#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace brimlow {

// One release offered by an update feed.
struct UpdateItem {
    QString version;         // "1.4.2"
    std::uint64_t build = 0; // compared with this build's number to find newer releases
    QString downloadURL;     // the enclosure's address, exactly as the feed writes it
    std::int64_t length = 0; // the download's size in bytes
    QByteArray signature;    // the download's 64-byte Ed25519 signature
    std::optional<QString> informationURL;
    std::optional<QString> releaseNotesURL;
    std::optional<QString> fullReleaseNotesURL;
    // The machine architecture the release is for ("x86_64", "aarch64"); none when the item names none.
    std::optional<QString> architecture;
    bool isDeltaUpdate = false;     // the enclosure only patches one earlier build
    qsizetype deltaUpdateCount = 0; // patches offered besides the full download

    // "1.4.2 (57)".
    QString versionText() const { return version + " (" + QString::number(build) + ")"; }

    friend bool operator==(const UpdateItem&, const UpdateItem&) = default;
};

} // namespace brimlow
