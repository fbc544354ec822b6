#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace brimlow {

// One record of the cloud database, as fetched, about to be saved or as the server saved it.
struct CloudRecord {
    QString recordType;
    // The record's identity within its database.
    QString recordName;
    // The server's tag of the version this copy came from; absent while the record was never saved.
    std::optional<QString> changeTag;
    // The record's fields by key; a bytes field holds a QByteArray.
    QVariantMap fields;

    bool operator==(const CloudRecord&) const = default;
};

} // namespace brimlow
