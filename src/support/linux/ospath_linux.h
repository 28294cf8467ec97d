#pragma once

#include <QByteArray>
#include <QString>

// Linux's half of support/ospath.h: the bytes the system calls take.
namespace ospath {

QByteArray bytes(const QString& path);
QString fromBytes(const QByteArray& path);

} // namespace ospath
