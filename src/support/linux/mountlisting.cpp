/*
 * Asks the kernel about mounts by ID through raw system calls: listMountIds() pages through the
 * namespace's IDs, and statMount() turns one ID into a ListedMount. Both send an IdRequest, whose
 * param holds the last ID seen for the one and the wanted fields for the other. Nothing is kept
 * between calls, so a mount may be gone by the time its listed ID is looked up.
 */
#include "support/linux/mountlisting.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

namespace volumes::detail {

namespace {

// The same numbers on every architecture; the C library's headers may predate them.
constexpr long kStatmount = 457;
constexpr long kListmount = 458;

// The request both calls take, in its first version (24 bytes).
struct IdRequest {
    std::uint32_t size = 24;
    std::uint32_t spare = 0;
    std::uint64_t id = 0;
    std::uint64_t param = 0;
};
static_assert(sizeof(IdRequest) == 24);

constexpr std::uint64_t kWholeNamespace = ~std::uint64_t(0);

// What statmount writes: a fixed part of 512 bytes, then the strings, each
// field holding its string's offset from there.
constexpr std::uint64_t kSuperBlockBasics = 0x1;
constexpr std::uint64_t kMountBasics = 0x2;
constexpr std::uint64_t kMountRoot = 0x8;
constexpr std::uint64_t kMountPoint = 0x10;
constexpr std::uint64_t kFileSystemType = 0x20;
constexpr std::uint64_t kSource = 0x200;
constexpr std::size_t kStringsAt = 512;

// Copies the bytes out because a char buffer promises no alignment for T; offset + sizeof(T) must
// lie inside the buffer.
template <typename T> T at(const std::vector<char>& buffer, std::size_t offset) {
    T value;
    std::memcpy(&value, buffer.data() + offset, sizeof value);
    return value;
}

} // namespace

std::optional<std::vector<std::uint64_t>> listMountIds() {
    std::vector<std::uint64_t> ids;
    IdRequest request;
    request.id = kWholeNamespace;
    std::vector<std::uint64_t> page(4096);
    for (;;) {
        const long got = ::syscall(kListmount, &request, page.data(), page.size(), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        ids.insert(ids.end(), page.begin(), page.begin() + got);
        // A full page may have a successor: with exactly 4096 mounts a second call returns 0 and
        // ends the loop.
        if (std::size_t(got) < page.size())
            break;
        request.param = ids.back(); // on after the last one listed
    }
    if (!std::is_sorted(ids.begin(), ids.end()))
        std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<ListedMount> statMount(std::uint64_t id, bool withPlace) {
    IdRequest request;
    request.id = id;
    request.param = kSuperBlockBasics | kMountBasics | kFileSystemType | kSource |
                    (withPlace ? kMountPoint | kMountRoot : 0);
    std::vector<char> buffer(kStringsAt + 4096, '\0');
    for (;;) {
        if (::syscall(kStatmount, &request, buffer.data(), buffer.size(), 0) == 0)
            break;
        // The strings did not fit. The buffer grows fourfold, from 4608 to 18432 bytes and so on,
        // until it has passed 1 MiB; after that the mount is given up.
        if (errno == EOVERFLOW && buffer.size() < (1u << 20))
            buffer.resize(buffer.size() * 4);
        else if (errno != EINTR)
            return std::nullopt;
    }
    const auto size = std::min<std::size_t>(at<std::uint32_t>(buffer, 0), buffer.size());
    const auto mask = at<std::uint64_t>(buffer, 8);
    // The source is not required here: a kernel that withholds it still gives a usable entry, with
    // sourceTold false.
    const std::uint64_t needed = kSuperBlockBasics | kMountBasics | kFileSystemType;
    if ((mask & needed) != needed || size < kStringsAt)
        return std::nullopt;
    const auto text = [&](std::size_t field, std::uint64_t flag) {
        if ((mask & flag) == 0)
            return std::string();
        // The field holds an offset from the end of the fixed part: 10 means byte 522 of the
        // buffer. The checks against size keep the read within what the kernel wrote.
        const std::size_t offset = kStringsAt + at<std::uint32_t>(buffer, field);
        if (offset >= size)
            return std::string();
        return std::string(buffer.data() + offset,
                           ::strnlen(buffer.data() + offset, size - offset));
    };
    ListedMount mount;
    mount.id = at<std::uint64_t>(buffer, 40);
    mount.oldId = at<std::uint32_t>(buffer, 56);
    mount.major = at<std::uint32_t>(buffer, 16);
    mount.minor = at<std::uint32_t>(buffer, 20);
    mount.type = text(36, kFileSystemType);
    mount.sourceTold = (mask & kSource) != 0;
    mount.source = text(124, kSource);
    if (withPlace) {
        mount.root = text(104, kMountRoot);
        mount.mountPoint = text(108, kMountPoint);
    }
    return mount;
}

} // namespace volumes::detail
