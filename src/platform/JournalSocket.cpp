#include "platform/JournalSocket.h"

#include "platform/FileDescriptor.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

namespace brimlow::JournalSocket {

std::string datagram(const Fields& fields) {
    std::string bytes;
    for (const auto& [name, value] : fields) {
        bytes += name;
        if (value.find('\n') == std::string_view::npos) {
            bytes += '=';
        } else {
            bytes += '\n';
            std::uint64_t length = value.size();
            for (int i = 0; i < 8; ++i, length >>= 8) {
                bytes += static_cast<char>(length & 0xff);
            }
        }
        bytes += value;
        bytes += '\n';
    }
    return bytes;
}

bool send(const std::string& path, const Fields& fields) noexcept {
    try {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.empty() || path.size() >= sizeof address.sun_path) {
            return false;
        }
        std::memcpy(address.sun_path, path.data(), path.size());
        const FileDescriptor socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (socket.get() < 0) {
            return false;
        }
        const std::string bytes = datagram(fields);
        for (;;) {
            const ssize_t sent = ::sendto(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL,
                                          reinterpret_cast<const sockaddr*>(&address), sizeof address);
            if (sent >= 0) {
                return static_cast<std::size_t>(sent) == bytes.size();
            }
            if (errno != EINTR) {
                return false;
            }
        }
    } catch (...) {
        return false;
    }
}

} // namespace brimlow::JournalSocket
