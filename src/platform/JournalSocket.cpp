#include "platform/JournalSocket.h"

#include "platform/FileDescriptor.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace brimlow::JournalSocket {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// An entry too large for one datagram goes as journald takes it: written into a memory file that is
// then sealed, so that it can no longer change under the reader, and the file's descriptor sent alone
// in an empty datagram.
bool sendAsSealedFile(int socket, const sockaddr_un& address, std::string_view bytes) {
    const FileDescriptor file(::memfd_create("journal-entry", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (file.get() < 0 || !writeAll(file.get(), bytes) ||
        ::fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        return false;
    }
    const int descriptor = file.get();
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof descriptor)] = {};
    msghdr message{};
    message.msg_name = const_cast<sockaddr_un*>(&address);
    message.msg_namelen = sizeof address;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof descriptor);
    std::memcpy(CMSG_DATA(header), &descriptor, sizeof descriptor);
    for (;;) {
        if (::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

} // namespace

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
            // A journal whose queue is full would hold every thread that logs until it reads again;
            // the entry is given up instead (EAGAIN), and the caller writes it elsewhere.
            const ssize_t sent =
                ::sendto(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                         reinterpret_cast<const sockaddr*>(&address), sizeof address);
            if (sent >= 0) {
                return static_cast<std::size_t>(sent) == bytes.size();
            }
            if (errno == EMSGSIZE) {
                return sendAsSealedFile(socket.get(), address, bytes);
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
