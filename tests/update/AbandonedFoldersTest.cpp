// What a process killed midway leaves beside the installed folder, and what a start's clearing removes of
// it: the releases it was unpacking and the two folders of its test whether names swap; never a folder
// that a process of another session uses right now, nor anything else.
#include "platform/InstallFolder.h"
#include "support/RefusedCalls.h"
#include "update/InstallFolderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <linux/seccomp.h>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// InstallFolder::canExchangeNames in a child process of its own, stopped right before its exchange, with
// both of its folders made: the test kills it there, as a logout or a crash would, or lets it go on.
class ProbeAtItsExchange {
public:
    explicit ProbeAtItsExchange(const InstallFolder& folder) {
        int channel[2];
        if (::pipe2(channel, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            const int listener = RefusedCalls::nameExchangeHeld().setWithListener();
            if (::write(channel[1], &listener, sizeof listener) != sizeof listener || listener < 0) {
                ::_exit(3);
            }
            try {
                ::_exit(folder.canExchangeNames() ? 0 : 1);
            } catch (...) {
                ::_exit(2);
            }
        }
        ::close(channel[1]);
        int childListener = -1;
        const bool told = ::read(channel[0], &childListener, sizeof childListener) == sizeof childListener;
        ::close(channel[0]);
        if (child_ < 0 || !told || childListener < 0) {
            ADD_FAILURE() << "the probe's process could not set its filter";
            return;
        }
        const FileDescriptor process(static_cast<int>(::syscall(SYS_pidfd_open, child_, 0)));
        listener_ =
            FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_getfd, process.get(), childListener, 0)));
        // Announced once the child stands at its exchange; a child that failed before never gets there,
        // and the wait only bounds how long a broken run hangs.
        pollfd announced{listener_.get(), POLLIN, 0};
        seccomp_notif call{};
        if (listener_.get() < 0 || ::poll(&announced, 1, 60'000) != 1 || (announced.revents & POLLIN) == 0 ||
            ::ioctl(listener_.get(), SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) {
            ADD_FAILURE() << "the probe never reached its exchange";
            return;
        }
        call_ = call.id;
    }
    ~ProbeAtItsExchange() { kill(); }
    ProbeAtItsExchange(const ProbeAtItsExchange&) = delete;
    ProbeAtItsExchange& operator=(const ProbeAtItsExchange&) = delete;

    // Kills the probe where it stands.
    void kill() {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
            child_ = -1;
        }
    }

    // Lets the exchange take place; whether the probe then found that the file system swaps two names.
    bool finish() {
        seccomp_notif_resp answer{};
        answer.id = call_;
        answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        if (child_ <= 0 || ::ioctl(listener_.get(), SECCOMP_IOCTL_NOTIF_SEND, &answer) != 0) {
            return false;
        }
        int status = 0;
        ::waitpid(child_, &status, 0);
        child_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t child_ = -1;
    FileDescriptor listener_;
    std::uint64_t call_ = 0;
};

TEST(AbandonedFolders, OnlyWhatNoProcessUsesIsCleared) {
    ReleasePlace place;
    fs::remove_all(place.staged);
    std::optional<FileDescriptor> unpacking;
    std::optional<ProbeAtItsExchange> probing;
    struct Row {
        const char* what;
        std::function<void()> make;
        // How many entries it makes beside the folder, and whether the clearing takes them away.
        std::size_t entries;
        bool cleared;
    };
    const fs::path root = place.root.path();
    const std::vector<Row> rows = {
        {"what a crash left of unpacking a release",
         [&] {
             fs::create_directories(root / ".brimlow-update-XYZ987" / "lib" / "deep");
             writeTextFile(root / ".brimlow-update-XYZ987" / "lib" / "deep" / "file", "left");
         },
         1, true},
        {"the folders of a test of the file system killed right before its exchange",
         [&] { ProbeAtItsExchange(place.installed).kill(); }, 2, true},
        {"a release that another session unpacks right now",
         [&] {
             auto [folder, hold] = place.installed.makeStaging();
             writeTextFile(fs::path(folder) / "file", "being written");
             unpacking = std::move(hold);
         },
         1, false},
        {"the folders of another session's test that stands right before its exchange",
         [&] { probing.emplace(place.installed); }, 2, false},
        {"a file of another program under the name of a release being unpacked",
         [&] { writeTextFile(root / ".brimlow-update-file", "a file of another program"); }, 1, false},
        {"a link to a folder elsewhere under the name of a test's folder",
         [&] {
             fs::create_directories(root / "elsewhere");
             fs::create_directory_symlink(root / "elsewhere", root / ".brimlow-swap-link");
         },
         2, false},
    };
    std::vector<std::set<std::string>> made;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::set<std::string> before = place.beside();
        row.make();
        const std::set<std::string> after = place.beside();
        made.emplace_back();
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                            std::inserter(made.back(), made.back().end()));
        EXPECT_EQ(made.back().size(), row.entries);
    }

    place.installed.clearAbandonedFolders();
    const std::set<std::string> left = place.beside();
    for (std::size_t at = 0; at < rows.size(); ++at) {
        SCOPED_TRACE(rows[at].what);
        for (const std::string& name : made[at]) {
            EXPECT_EQ(left.contains(name), !rows[at].cleared) << name;
        }
    }
    // The test that went on found that names swap, as if nothing had happened, and took its folders along.
    ASSERT_TRUE(probing);
    EXPECT_TRUE(probing->finish());
    EXPECT_EQ(place.beside().size(), left.size() - 2);
}

} // namespace
} // namespace brimlow::testing
