#pragma once

#include <QDir>
#include <QString>

// Drive roots end with the platform's separator ("E:\" on Windows,
// "/media/anna/STICK/" on Linux); every root is completed and compared
// through these, so neither form is mistaken for the other.
inline bool endsWithRootSeparator(const QString& path) {
    return path.endsWith(u'/') || path.endsWith(QDir::separator());
}

inline QString withRootSeparator(const QString& path) {
    return endsWithRootSeparator(path) ? path : path + QDir::separator();
}
