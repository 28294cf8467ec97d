#include "support/linux/ospath_linux.h"
#include "support/ospath.h"

#include <QFile>

namespace ospath {

QByteArray bytes(const QString& path) {
    return QFile::encodeName(path);
}

QString fromBytes(const QByteArray& path) {
    return QFile::decodeName(path);
}

std::string toNative(const QString& path) {
    return bytes(path).toStdString();
}

QString fromNative(const std::string& path) {
    return fromBytes(QByteArray::fromStdString(path));
}

Arguments programArguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 0; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        const QString decoded = fromBytes(raw);
        // A byte the locale cannot decode would come back as another name: a
        // different, perhaps existing, folder.
        if (bytes(decoded) != raw) {
            arguments.refused = decoded;
            arguments.list.clear();
            return arguments;
        }
        arguments.list << decoded;
    }
    return arguments;
}

} // namespace ospath
