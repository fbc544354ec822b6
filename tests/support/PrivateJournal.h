#pragma once

#include "platform/FileDescriptor.h"
#include "support/TemporaryHome.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brimlow::testing {

// One entry as journald's native socket takes it.
struct JournalEntry {
    std::map<std::string, std::string> fields;
    // The seals of the memory file the entry came in, when it came as journald's native socket takes an
    // entry too large for a datagram (a file descriptor alone in an empty datagram); nothing when the
    // entry was the datagram itself.
    std::optional<int> fileSeals;

    std::string message() const {
        const auto found = fields.find("MESSAGE");
        return found == fields.end() ? std::string() : found->second;
    }
};

// A journal of the test's own: a datagram socket bound in a temporary folder, which takes entries as
// journald's native socket does and collects them on a thread of its own, so that a sender (this
// process or another) never waits for the test to read. Started paused, it reads nothing until
// resume(), as a stuck journald: once its socket's queue is full, a sender that waits for room waits.
class PrivateJournal {
public:
    enum class Start { reading, paused };

    explicit PrivateJournal(Start start = Start::reading)
        : socket_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)), stop_(::eventfd(0, EFD_CLOEXEC)),
          resume_(::eventfd(start == Start::reading ? 1 : 0, EFD_CLOEXEC)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path_.size() >= sizeof address.sun_path) {
            throw std::runtime_error("too long a socket path: " + path_);
        }
        std::memcpy(address.sun_path, path_.data(), path_.size());
        if (socket_.get() < 0 || stop_.get() < 0 || resume_.get() < 0 ||
            ::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("cannot bind " + path_);
        }
        receiver_ = std::thread([this] { receive(); });
    }
    ~PrivateJournal() {
        const std::uint64_t one = 1;
        (void)::write(stop_.get(), &one, sizeof one);
        receiver_.join();
    }
    PrivateJournal(const PrivateJournal&) = delete;
    PrivateJournal& operator=(const PrivateJournal&) = delete;

    // Where to send entries.
    const std::string& path() const { return path_; }

    // Starts reading, when started paused.
    void resume() {
        const std::uint64_t one = 1;
        (void)::write(resume_.get(), &one, sizeof one);
    }

    // The next entry not taken yet, decoded as journald decodes it; nothing when none came within `wait`.
    std::optional<JournalEntry> next(std::chrono::milliseconds wait = std::chrono::seconds(1)) {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, wait, [this] { return received_.size() > taken_; })) {
            return std::nullopt;
        }
        return decoded(received_[taken_++]);
    }

    // Whether an entry whose message holds `text` came, waiting for it up to `wait`.
    bool waitForMessage(std::string_view text, std::chrono::milliseconds wait) const {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, wait, [&] {
            for (const Received& received : received_) {
                if (decoded(received).message().find(text) != std::string::npos) {
                    return true;
                }
            }
            return false;
        });
    }

    // The messages of every entry so far, one a line, for a failure's report.
    std::string messages() const {
        std::lock_guard lock(mutex_);
        std::string text;
        for (const Received& received : received_) {
            try {
                text += decoded(received).message() + "\n";
            } catch (const std::exception& error) {
                text += std::string("(") + error.what() + ")\n";
            }
        }
        return text;
    }

private:
    // A datagram as it came, decoded only on the test's side, where a failure may throw.
    struct Received {
        std::string bytes;
        std::optional<int> fileSeals;
        std::string problem;
    };

    void receive() {
        for (;;) {
            pollfd ready[2] = {{resume_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
            if (::poll(ready, 2, -1) < 0 && errno != EINTR) {
                return;
            }
            if (ready[1].revents != 0) {
                return;
            }
            if (ready[0].revents != 0) {
                break;
            }
        }
        for (;;) {
            pollfd ready[2] = {{socket_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
            if (::poll(ready, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if (ready[1].revents != 0) {
                return;
            }
            if ((ready[0].revents & POLLIN) == 0) {
                continue;
            }
            Received received = receiveOne();
            {
                std::lock_guard lock(mutex_);
                received_.push_back(std::move(received));
            }
            arrived_.notify_all();
        }
    }

    Received receiveOne() const {
        Received received;
        // The datagram's whole length, whatever its size, without taking it yet.
        const ssize_t length = ::recv(socket_.get(), nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        received.bytes.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        iovec data{received.bytes.data(), received.bytes.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(socket_.get(), &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        if (got < 0) {
            received.problem = std::string("recvmsg failed: ") + std::strerror(errno);
            received.bytes.clear();
            return received;
        }
        received.bytes.resize(static_cast<std::size_t>(got));
        std::vector<FileDescriptor> files;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
                const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (std::size_t i = 0; i < count; ++i) {
                    int fd = -1;
                    std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
                    files.emplace_back(fd);
                }
            }
        }
        if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
            received.problem = "a datagram cut short";
        } else if (files.size() == 1 && received.bytes.empty()) {
            readFile(files.front().get(), received);
        } else if (!files.empty()) {
            received.problem = std::to_string(files.size()) + " file descriptors with " +
                               std::to_string(received.bytes.size()) + " bytes";
        }
        return received;
    }

    static void readFile(int fd, Received& received) {
        received.fileSeals = ::fcntl(fd, F_GET_SEALS);
        struct stat status {};
        if (::fstat(fd, &status) != 0) {
            received.problem = "cannot read the passed file";
            return;
        }
        received.bytes.resize(static_cast<std::size_t>(status.st_size));
        std::size_t done = 0;
        while (done < received.bytes.size()) {
            const ssize_t n = ::pread(fd, received.bytes.data() + done, received.bytes.size() - done,
                                      static_cast<off_t>(done));
            if (n <= 0) {
                received.problem = "the passed file ends before its size";
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }

    // "NAME=value\n", or "NAME\n", the value's length as 64-bit little-endian, the value and "\n".
    static JournalEntry decoded(const Received& received) {
        if (!received.problem.empty()) {
            throw std::runtime_error(received.problem);
        }
        JournalEntry entry;
        entry.fileSeals = received.fileSeals;
        std::string_view rest = received.bytes;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            const std::size_t equals = rest.find('=');
            if (end == std::string_view::npos) {
                throw std::runtime_error("an entry without its final line feed");
            }
            if (equals < end) {
                entry.fields[std::string(rest.substr(0, equals))] = rest.substr(equals + 1, end - equals - 1);
                rest.remove_prefix(end + 1);
                continue;
            }
            const std::string name(rest.substr(0, end));
            rest.remove_prefix(end + 1);
            if (rest.size() < 8) {
                throw std::runtime_error("a binary field without its length");
            }
            std::uint64_t size = 0;
            for (int i = 7; i >= 0; --i) {
                size = size << 8 | static_cast<unsigned char>(rest[static_cast<std::size_t>(i)]);
            }
            rest.remove_prefix(8);
            if (rest.size() < size + 1 || rest[size] != '\n') {
                throw std::runtime_error("a binary field that does not end where its length says");
            }
            entry.fields[name] = rest.substr(0, size);
            rest.remove_prefix(size + 1);
        }
        return entry;
    }

    TemporaryFolder folder_;
    std::string path_ = (folder_.path() / "socket").string();
    FileDescriptor socket_;
    FileDescriptor stop_;
    FileDescriptor resume_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Received> received_;
    std::size_t taken_ = 0;
    std::thread receiver_; // last, so that it starts once the rest exists
};

} // namespace brimlow::testing
