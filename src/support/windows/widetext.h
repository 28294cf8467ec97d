#pragma once

// The one place where texts cross between UTF-8 and the wide (UTF-16)
// functions of Windows.

#include <string>

namespace winapi {

std::wstring widen(const std::string& utf8);
std::string narrow(const wchar_t* wide);
std::string narrow(const std::wstring& wide);

// Keeps critical-error boxes ("There is no disk in the drive") away while
// a drive is asked about, and restores the thread's mode afterwards.
class QuietDriveErrors {
public:
    QuietDriveErrors();
    ~QuietDriveErrors();
    QuietDriveErrors(const QuietDriveErrors&) = delete;
    QuietDriveErrors& operator=(const QuietDriveErrors&) = delete;

private:
    unsigned long m_previous = 0;
};

} // namespace winapi
