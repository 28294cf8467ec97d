/*
 * Converts between UTF-8 and UTF-16 in two calls, one for the length and one to fill a string of
 * that size. QuietDriveErrors changes the thread's error mode for as long as it lives.
 */
#include "support/windows/widetext.h"

#include <windows.h>

namespace winapi {

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    // Passing the length instead of -1 leaves the closing NUL out of the count and keeps a NUL
    // inside the text.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string narrow(const wchar_t* wide) {
    return narrow(std::wstring(wide));
}

std::string narrow(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
}

// The mode belongs to the calling thread, so the object must be destroyed on that thread, nested
// ones in reverse order.
QuietDriveErrors::QuietDriveErrors() {
    DWORD previous = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous);
    m_previous = previous;
}

QuietDriveErrors::~QuietDriveErrors() {
    SetThreadErrorMode(m_previous, nullptr);
}

} // namespace winapi
