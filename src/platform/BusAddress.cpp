#include "platform/BusAddress.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace brimlow {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The value with its "%xx" escapes undone; nothing for a broken escape.
std::optional<std::string> unescaped(std::string_view value) {
    std::string result;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            result += value[i];
            continue;
        }
        if (i + 2 >= value.size()) {
            return std::nullopt;
        }
        const int high = hexValue(value[i + 1]);
        const int low = hexValue(value[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        result += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return result;
}

// The next piece of `text` up to `separator`, which is taken off `text` with the piece.
std::string_view nextPiece(std::string_view& text, char separator) {
    const std::size_t end = text.find(separator);
    const std::string_view piece = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return piece;
}

std::optional<BusAddress> unixAddress(std::string_view entry) {
    if (!entry.starts_with("unix:")) {
        return std::nullopt;
    }
    std::string_view keys = entry.substr(5);
    std::optional<BusAddress> address;
    while (!keys.empty()) {
        std::string_view pair = nextPiece(keys, ',');
        const std::string_view key = nextPiece(pair, '=');
        if (key != "path" && key != "abstract") {
            continue; // "guid" and the like say nothing about where to connect
        }
        auto name = unescaped(pair);
        if (!name || name->empty() || address) {
            return std::nullopt; // both forms at once, or an unusable name
        }
        address =
            BusAddress{key == "path" ? BusAddress::Kind::path : BusAddress::Kind::abstract, std::move(*name)};
    }
    return address;
}

} // namespace

std::vector<BusAddress> BusAddress::parseList(std::string_view addresses) {
    std::vector<BusAddress> result;
    while (!addresses.empty()) {
        if (auto address = unixAddress(nextPiece(addresses, ';'))) {
            result.push_back(std::move(*address));
        }
    }
    return result;
}

int BusAddress::connect(std::chrono::steady_clock::time_point deadline) const {
    sockaddr_un socketAddress{};
    socketAddress.sun_family = AF_UNIX;
    const bool abstract = kind == BusAddress::Kind::abstract;
    // An abstract name starts after a zero byte; a path needs room for its terminating zero.
    if (name.size() + 1 > sizeof socketAddress.sun_path) {
        return -1;
    }
    std::memcpy(socketAddress.sun_path + (abstract ? 1 : 0), name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&socketAddress), length) == 0) {
            return fd;
        }
        // A full backlog refuses a non-blocking connect for now; try again until the deadline.
        if (errno == EINTR || (errno == EAGAIN && std::chrono::steady_clock::now() < deadline)) {
            if (errno == EAGAIN) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            continue;
        }
        ::close(fd);
        return -1;
    }
}

} // namespace brimlow
