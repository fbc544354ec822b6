#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace brimlow::testing {

// A seccomp filter under which some system calls fail with a chosen error, as a file system or a machine
// short of something would refuse them, or wait until the test lets them run; every other call runs as
// before. Once set it holds for the thread that set it (or the whole process) and everything started from
// there, for good: set it in a process of the test's own.
class RefusedCalls {
public:
    // Each of `calls` fails with `error`.
    static RefusedCalls failing(std::initializer_list<long> calls, int error) {
        RefusedCalls refused;
        for (const long call : calls) {
            refused.program_.push_back(
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1));
            refused.program_.push_back(BPF_STMT(BPF_RET | BPF_K, errorResult(error)));
        }
        refused.program_.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        return refused;
    }

    // A file system that cannot swap two names in one step, as NFS, most FUSE file systems and ZFS
    // before 2.2: renameat2 with RENAME_EXCHANGE fails with EINVAL; or with another `error`, as a disk
    // that fails it would.
    static RefusedCalls nameExchange(int error = EINVAL) { return exchangeOnly(errorResult(error)); }

    // Every swap of two names waits, right before it takes place, until the holder of the filter's
    // listener (see setWithListener) lets it run or the process is killed there.
    static RefusedCalls nameExchangeHeld() { return exchangeOnly(SECCOMP_RET_USER_NOTIF); }

    // Sets the filter on the calling thread; false, with errno, when it cannot. It allocates nothing, so
    // a child may call it between fork and exec.
    bool set() const noexcept { return install(0) >= 0; }
    // Sets the filter on every thread of the process at once; false, with errno, when it cannot.
    bool setForProcess() const noexcept { return install(SECCOMP_FILTER_FLAG_TSYNC) == 0; }
    // Sets the filter on the calling thread and gives the descriptor on which the calls it holds are
    // announced (SECCOMP_IOCTL_NOTIF_RECV) and let run (SECCOMP_IOCTL_NOTIF_SEND); -1, with errno, when
    // it cannot.
    int setWithListener() const noexcept {
        return static_cast<int>(install(SECCOMP_FILTER_FLAG_NEW_LISTENER));
    }

private:
    RefusedCalls() {
#if defined(__x86_64__)
        constexpr std::uint32_t architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
        constexpr std::uint32_t architecture = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this machine"
#endif
        // Calls of another architecture's numbering pass as they are; then the call's number is loaded.
        program_ = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, architecture, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        };
    }

    static constexpr std::uint32_t errorResult(int error) {
        return SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA);
    }

    // renameat2 with RENAME_EXCHANGE ends in `action`.
    static RefusedCalls exchangeOnly(std::uint32_t action) {
        // The flags are an unsigned int: the lower half of the fifth argument.
        constexpr std::uint32_t flags = offsetof(seccomp_data, args) + 4 * sizeof(std::uint64_t) +
                                        (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
        RefusedCalls refused;
        refused.program_.insert(refused.program_.end(),
                                {
                                    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 1, 0),
                                    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                                    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flags),
                                    BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, RENAME_EXCHANGE, 0, 1),
                                    BPF_STMT(BPF_RET | BPF_K, action),
                                    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                                });
        return refused;
    }

    // The seccomp call's result for `flags`.
    long install(unsigned int flags) const noexcept {
        const sock_fprog filter{static_cast<unsigned short>(program_.size()),
                                const_cast<sock_filter*>(program_.data())};
        // Without new privileges a process may set a filter without being root.
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
            return -1;
        }
        return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &filter);
    }

    std::vector<sock_filter> program_;
};

} // namespace brimlow::testing
