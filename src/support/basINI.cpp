#include "basINI.h"

#include "keyedlist.h"
#include "profilefile.h"
#include "support/replacement.h"

#include <optional>

namespace {

KeyedList IniKeys;
KeyedList IniValues;

// The section buffer the callers were designed around.
constexpr qsizetype kSectionBufferSize = profile::kMaxSectionChars;

// A reader walks every section of a file in one go; the file is parsed once
// for all of them, not once a section.
struct ParsedFile {
    QString fileName;
    QByteArray stamp;
    profile::Profile content;
};
std::optional<ParsedFile> LastParsed;

const profile::Profile& parsed(const QString& FileName) {
    const QByteArray stamp = osfile::stamp(FileName);
    if (!LastParsed || LastParsed->fileName != FileName || LastParsed->stamp != stamp ||
        stamp.isEmpty()) {
        LastParsed = ParsedFile{FileName, stamp, profile::readProfile(FileName)};
    }
    return LastParsed->content;
}

// Blanks only, as the callers expect; tabs are text.
QString trimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ') {
        ++begin;
    }
    while (end > begin && text[end - 1] == u' ') {
        --end;
    }
    return text.mid(begin, end - begin);
}

} // namespace

bool IniWriteValue(const QString& FileName, const QString& Section, const QString& Key,
                   const QString& Value) {
    LastParsed.reset();
    return profile::writeValue(FileName, Section, Key,
                               Value.isEmpty() ? QStringLiteral(" ") : Value);
}

bool IniWriteFile(const QString& FileName, const QList<IniEntry>& Entries) {
    LastParsed.reset();
    QList<profile::Entry> stored;
    for (const IniEntry& entry : Entries) {
        stored.append(
            {entry.Section, entry.Key, entry.Value.isEmpty() ? QStringLiteral(" ") : entry.Value});
    }
    return profile::writeFile(FileName, stored);
}

void IniInit() {
    IniKeys = KeyedList();
    IniValues = KeyedList();
    LastParsed.reset();
}

void IniReadSection(const QString& FileName, const QString& Section) {
    IniReadSection(parsed(FileName), Section);
}

void IniReadSection(const profile::Profile& Content, const QString& Section) {
    const QStringList lines = Content.sectionLines(Section, kSectionBufferSize);
    for (const QString& line : lines) {
        // The value is the text between the first and the second "=".
        const QStringList pieces = line.split(u'=');
        IniKeys.append(trimBlanks(pieces.value(0)));
        IniValues.append(trimBlanks(pieces.value(1)));
    }
}

QString IniGetKey(const QString& Index) {
    return IniKeys.item(Index);
}

QString IniGetValue(const QString& Index) {
    return IniValues.item(Index);
}

qint32 IniGetCount() {
    return IniKeys.count();
}

QStringList IniGetSections(const QString& FileName) {
    QStringList sections = parsed(FileName).sectionNames();
    sections.append(QString());
    return sections;
}
