#pragma once

#include <QByteArray>
#include <QString>

// Whole-file helpers. Contents are bytes and are never decoded.

// True for an existing entry that is not a directory; false when missing or unreadable.
bool FileExists(const QString& path);

// The whole file; empty for a missing or empty file. Creates nothing.
QByteArray ReadFile(const QString& path);

// Replaces the file's contents unless it already holds exactly these bytes, in which
// case it is not touched. False when the file could not be written.
bool WriteFile(const QString& path, const QByteArray& bytes);
