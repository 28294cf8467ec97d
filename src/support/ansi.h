#pragma once

#include <QByteArray>
#include <QString>

// Texts cross files, the network and the platform as Windows-1252 bytes.
namespace ansi {

QString decode(const QByteArray& bytes);
QByteArray encode(const QString& text);

} // namespace ansi
