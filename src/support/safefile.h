#pragma once

#include <QByteArray>
#include <QString>

// Files at names that outside parties may control (the stick's USB.ini, the
// program folder's Settings.ini): a link there is never followed and a FIFO
// or device never opened, so neither can block us or redirect a write.
namespace safefile {

enum class ReadResult { Ok, Missing, NotRegular, TooLarge, Failed };

// Reads the regular file at path, at most `limit` bytes; a longer file is
// TooLarge and content stays empty.
ReadResult readRegular(const QString& path, qint64 limit, QByteArray& content);

// What tells one state of the regular file at path from another (device,
// inode, size, times); empty when no regular file stands there.
QByteArray stamp(const QString& path);

// Writes content to a new file beside path, syncs it and renames it over the
// name. Whatever stood at the name (a link, a FIFO) is replaced; a folder
// there makes it fail. The old file stays whole on any failure.
bool replace(const QString& path, const QByteArray& content);

} // namespace safefile
