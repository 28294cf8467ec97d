#pragma once

#include "support/profilefile.h"

#include <QList>
#include <QString>
#include <QStringList>

// The program's only access to INI files. A reader empties the caches with
// IniInit, appends whole sections with IniReadSection and walks the cached
// entries by position ("0", "1", ...) in one go; the caches are shared by
// every reader in the program.

// Writes one key; an empty value is stored as one blank so the key stays.
bool IniWriteValue(const QString& FileName, const QString& Section, const QString& Key,
                   const QString& Value);

struct IniEntry {
    QString Section;
    QString Key;
    QString Value;
};
// Writes the file anew with only these keys, in one step; empty values as in
// IniWriteValue.
bool IniWriteFile(const QString& FileName, const QList<IniEntry>& Entries);

void IniInit();

// Appends the section's entries behind those already cached; a missing file
// or section leaves the caches as they are.
void IniReadSection(const QString& FileName, const QString& Section);
// The same from a file's content read elsewhere (off the window's thread, say).
void IniReadSection(const profile::Profile& Content, const QString& Section);

// "" when nothing is cached under that plain decimal position text.
QString IniGetKey(const QString& Index);
QString IniGetValue(const QString& Index);

qint32 IniGetCount();

// The section names in file order followed by one empty entry.
QStringList IniGetSections(const QString& FileName);
