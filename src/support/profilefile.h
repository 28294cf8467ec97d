#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Our own reader and writer for profile (INI) files, keeping the Windows
// conventions the callers rely on: section and key names match without regard
// to case, ";" starts a comment, text is Windows-1252 with CR LF (LF accepted),
// and a write changes one line and keeps every other byte of the file.
namespace profile {

// The entry lines of the first section of that name, each as "key=value" or
// as the bare line when it has no "=". Only whole lines that fit into
// `capacity` characters are returned, every line counted with one NUL behind
// it and the list with one more.
QStringList sectionLines(const QByteArray& content, const QString& section, qsizetype capacity);

// The section names in file order, each name once; empty names are left out.
QStringList sectionNames(const QByteArray& content);

// The content with key = value in the section: an existing key's line is
// replaced in place (its spelling kept), a new key goes behind the last line
// of its section, a new section at the end of the file.
QByteArray withValue(const QByteArray& content, const QString& section, const QString& key,
                     const QString& value);

// File versions of the above. A missing or unreadable file reads as empty.
QStringList readSectionLines(const QString& fileName, const QString& section, qsizetype capacity);
QStringList readSectionNames(const QString& fileName);

// Writes through a temporary file beside the target, so a failed write leaves
// the old file whole. Texts with a line break or NUL are refused: they would
// split the line and change the file's structure.
bool writeValue(const QString& fileName, const QString& section, const QString& key,
                const QString& value);

} // namespace profile
