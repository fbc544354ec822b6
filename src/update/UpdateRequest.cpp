/*
 * Looks up, sets and removes an update request's headers, matching names without regard to case;
 * setting a header drops every entry of that name, then appends the new pair last.
 */
#include "update/UpdateRequest.h"

namespace brimlow {

namespace {

bool sameName(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<QByteArray> UpdateRequest::header(const QByteArray& name) const {
    for (const auto& [headerName, value] : headers) {
        if (sameName(headerName, name)) {
            return value;
        }
    }
    return std::nullopt;
}

void UpdateRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    // Without this removal, "Accept" and "accept" could both stay, and header() would return only
    // the earlier one.
    removeHeader(name);
    headers.append({name, value});
}

void UpdateRequest::removeHeader(const QByteArray& name) {
    headers.removeIf([&](const auto& header) { return sameName(header.first, name); });
}

} // namespace brimlow
