#pragma once

#include <unistd.h>

// Owns a file descriptor: closed when it goes out of scope, unless closed
// before, where the result of close() matters (a write's last error).
class UniqueFd {
public:
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return m_fd; }
    // The descriptor, no longer owned.
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};
