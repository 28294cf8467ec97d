#pragma once

#include <QByteArray>
#include <QString>

#include <string>

// Texts cross files, the network and the platform as Windows-1252 bytes.
namespace ansi {

QString decode(const QByteArray& bytes);
QByteArray encode(const QString& text);

// For the plain C++ platform layer, whose texts are bytes in std::string.
QString fromStd(const std::string& bytes);
std::string toStd(const QString& text);

} // namespace ansi
