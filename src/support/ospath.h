#pragma once

#include <QString>
#include <QStringList>

#include <string>

// The one place where paths and arguments cross between QString and the
// operating system: the locale's bytes (QFile::encodeName) on Linux, UTF-16
// on Windows. No other file converts.
namespace ospath {

// A path in the form the portable interfaces below Qt take it (volumes::,
// the mount identity): the file system's bytes on Linux, UTF-8 on Windows,
// which that layer, having no Qt, widens itself (support/windows/widetext.h).
std::string toNative(const QString& path);
QString fromNative(const std::string& path);

// The program's arguments as the system gave them. On Linux an argument that
// does not decode losslessly is not turned into another one: refused then
// holds it, decoded as far as it goes, and the list is empty.
struct Arguments {
    QStringList list;
    QString refused;
};
Arguments programArguments(int argc, char** argv);

} // namespace ospath
