#include "basINI.h"

#include "keyedlist.h"
#include "profilefile.h"

namespace {

KeyedList IniKeys;
KeyedList IniValues;

// The section buffer the callers were designed around.
constexpr qsizetype kSectionBufferSize = 32767;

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
    return profile::writeValue(FileName, Section, Key,
                               Value.isEmpty() ? QStringLiteral(" ") : Value);
}

void IniInit() {
    IniKeys = KeyedList();
    IniValues = KeyedList();
}

void IniReadSection(const QString& FileName, const QString& Section) {
    const QStringList lines = profile::readSectionLines(FileName, Section, kSectionBufferSize);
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
    QStringList sections = profile::readSectionNames(FileName);
    sections.append(QString());
    return sections;
}
