#pragma once

#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/mount.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace brimlow::testing {

// A test that mounts needs a mount namespace of its own: a mount that a failed test left in the machine's
// would outlive it, and a user other than root may mount only inside a user namespace of their own, which
// a process with threads (any Qt test) cannot enter. Such a test therefore runs again in a child of its
// executable under unshare(1), in a mount namespace of its own; for a user other than root also in a user
// namespace that maps just their own user id, so that geteuid(), access() and the owners of files answer
// as outside, and that keeps the capabilities to mount. The mounts go with the child.
//
//   TEST_F(Suite, Name) {
//       if (ranInOwnMountNamespace()) {
//           return;
//       }
//       const ScopedMount mount(folder);
//       ...
//
// In the test's own process: runs the current test in that child, shows what it printed, fails unless it
// passed there (a skip counts as a failure, so does a filter that ran nothing) and answers true. In the
// child: answers false, and the test goes on.
inline bool ranInOwnMountNamespace() {
    constexpr const char* inChild = "BRIMLOW_TEST_IN_OWN_MOUNT_NAMESPACE";
    if (std::getenv(inChild)) {
        return false;
    }
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    // A shell sends the child's standard error where its output goes, to be shown together.
    SpawnOptions options;
    options.executable = "/bin/sh";
    options.arguments = {"-c", "exec unshare \"$@\" 2>&1", "sh"};
    if (::geteuid() != 0) {
        options.arguments.insert(options.arguments.end(), {"--user", "--map-current-user", "--keep-caps"});
    }
    options.arguments.insert(options.arguments.end(),
                             {"--mount", "--propagation", "private", "--",
                              std::filesystem::read_symlink("/proc/self/exe").string(),
                              std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name()});
    options.environment = {std::string(inChild) + "=1"};
    for (char** entry = environ; *entry; ++entry) {
        options.environment->emplace_back(*entry);
    }
    const RunResult result = runWithDeadline(options, "", std::chrono::minutes(4));
    std::cout << "--- in a mount namespace of its own:\n"
              << result.output << "--- end of the mount namespace\n";
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(result.status.exited && result.status.code == 0)
        << "the child ended with signal " << result.status.signal << " or code " << result.status.code;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test."), std::string::npos) << "the test did not pass there";
    return true;
}

// A file system of its own (tmpfs) mounted on `folder` for the object's life, writable until it is made
// read-only.
class ScopedMount {
public:
    explicit ScopedMount(std::filesystem::path folder) : folder_(std::move(folder)) {
        if (::mount("none", folder_.c_str(), "tmpfs", 0, nullptr) != 0) {
            throw std::system_error(errno, std::generic_category(), "cannot mount on " + folder_.string());
        }
    }
    ~ScopedMount() { ::umount2(folder_.c_str(), MNT_DETACH); }
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;

    // What it holds stays as it is and readable; nothing on it can be written, made or removed any more,
    // not even by root.
    void makeReadOnly() {
        if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            throw std::system_error(errno, std::generic_category(),
                                    "cannot make " + folder_.string() + " read-only");
        }
    }

private:
    std::filesystem::path folder_;
};

} // namespace brimlow::testing
