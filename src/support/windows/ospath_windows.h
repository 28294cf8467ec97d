#pragma once

#include <QString>

#include <string>

// Windows's half of support/ospath.h: the UTF-16 the wide functions take.
namespace ospath {

std::wstring wide(const QString& path);
QString fromWide(const wchar_t* text);

} // namespace ospath
