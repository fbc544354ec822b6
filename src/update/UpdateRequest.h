#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace brimlow {

// One GET request of the updater, before it is sent: the address as text (so that checks see it
// exactly as written) and the extra headers.
struct UpdateRequest {
    QString url;
    QList<std::pair<QByteArray, QByteArray>> headers;

    std::optional<QByteArray> header(const QByteArray& name) const;
    // Replaces every header of that name (compared without case) by one with the value.
    void setHeader(const QByteArray& name, const QByteArray& value);
    void removeHeader(const QByteArray& name);
};

} // namespace brimlow
