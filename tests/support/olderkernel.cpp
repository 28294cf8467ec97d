/*
 * Installs a seccomp filter that answers two system calls with ENOSYS and lets the others through.
 * On an architecture it has no constant for, it installs nothing and says so.
 */
#include "support/olderkernel.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

QString refuseMountListingById() {
#if defined(__x86_64__)
    constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
    return QStringLiteral("no filter for this architecture");
#endif
    constexpr unsigned kStatmount = 457;
    constexpr unsigned kListmount = 458;
    // The architecture is tested first because call numbers differ between architectures. The last
    // two numbers of a jump are the instructions to skip on a match and otherwise: 457 skips one
    // and lands on the ENOSYS return, 458 falls through to it, and 459 skips past it to the final
    // allow.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kStatmount, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kListmount, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]),
                            program};
    // An unprivileged process may install a filter only after no_new_privs is set, hence the
    // order. TSYNC extends the filter to threads already running.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}
