/*
 * Reads a folder's release marker as a JSON object and keeps each field only when its text has the
 * expected form; a marker that exists but fails these checks still comes back, with empty fields.
 */
#include "update/ReleaseMarker.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace brimlow {

namespace {

constexpr qint64 maximumBytes = 4096;

} // namespace

std::optional<ReleaseMarker> ReleaseMarker::read(const QString& folder) {
    const QString path = folder + "/" + fileName;
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile()) {
        return std::nullopt;
    }
    ReleaseMarker marker;
    QFile file(path);
    // Open failure or an oversized file yields a present but unreadable marker rather than none.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumBytes) {
        return marker;
    }
    // Invalid JSON gives an empty object, so every field below reads as an empty string and fails
    // its pattern.
    const QJsonObject content = QJsonDocument::fromJson(file.read(maximumBytes)).object();
    static const QRegularExpression versionForm(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    // At most 18 digits always fits in 64 bits; "build" must be a JSON string, so a number such as
    // 57 reads as empty.
    static const QRegularExpression buildForm(QStringLiteral("^[0-9]{1,18}$"));
    const QString version = content.value(QStringLiteral("version")).toString();
    const QString build = content.value(QStringLiteral("build")).toString();
    // Version and build are kept together or not at all; a build of "0" matches but leaves
    // isReadable false.
    if (versionForm.match(version).hasMatch() && buildForm.match(build).hasMatch()) {
        marker.version = version;
        marker.build = build.toULongLong();
    }
    static const QRegularExpression architectureForm(QStringLiteral("^[A-Za-z0-9_]+$"));
    const QString architecture = content.value(QStringLiteral("architecture")).toString();
    if (architectureForm.match(architecture).hasMatch()) {
        marker.architecture = architecture;
    }
    return marker;
}

} // namespace brimlow
