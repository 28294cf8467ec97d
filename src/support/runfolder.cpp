#include "support/runfolder.h"

#include <QRandomGenerator>

namespace osfile {

namespace {

constexpr int kRandomLength = 6;
constexpr char kRandomCharacters[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

bool isLetterOrDigit(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

} // namespace

bool isRunFolderName(const QString& name, const QString& prefix) {
    if (name.size() != prefix.size() + kRandomLength || !name.startsWith(prefix)) {
        return false;
    }
    for (qsizetype i = prefix.size(); i < name.size(); ++i) {
        if (!isLetterOrDigit(name[i])) {
            return false;
        }
    }
    return true;
}

QString newRunFolderName(const QString& prefix) {
    QString name = prefix;
    for (int i = 0; i < kRandomLength; ++i) {
        name += QChar::fromLatin1(kRandomCharacters[QRandomGenerator::system()->bounded(
            int(sizeof kRandomCharacters) - 1)]);
    }
    return name;
}

} // namespace osfile
