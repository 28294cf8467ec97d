/*
 * Reduces names to the form in which FAT compares them and tells which names it can store. Both
 * public functions share the trimming of trailing dots and blanks, so a name made of nothing else
 * has an empty key and cannot be held.
 */
#include "fatnames.h"

#include <QStringList>

namespace fatnames {

namespace {

constexpr qsizetype kMaxNameUnits = 255;

QString withoutTrailingDotsAndBlanks(const QString& name) {
    qsizetype end = name.size();
    while (end > 0 && (name[end - 1] == u'.' || name[end - 1] == u' ')) {
        --end;
    }
    return name.left(end);
}

bool isDeviceName(const QString& name) {
    // The part before the first dot names the device; blanks behind it do not count.
    QString base = name.section(u'.', 0, 0);
    while (base.endsWith(u' ')) {
        base.chop(1);
    }
    base = base.toUpper();
    static const QStringList kPlain = {QStringLiteral("NUL"), QStringLiteral("CON"),
                                       QStringLiteral("PRN"), QStringLiteral("AUX")};
    if (kPlain.contains(base)) {
        return true;
    }
    // "com1 .txt" arrives here as COM1 and matches, while COM0 fails the digit range and COM10 the
    // length.
    return base.size() == 4 && (base.startsWith(u"COM") || base.startsWith(u"LPT")) &&
           base[3] >= u'1' && base[3] <= u'9';
}

} // namespace

QString comparisonKey(const QString& name) {
    return withoutTrailingDotsAndBlanks(name).toCaseFolded();
}

bool canHold(const QString& name) {
    // The length is that of the name as given, trailing dots and blanks included.
    if (name.size() > kMaxNameUnits || withoutTrailingDotsAndBlanks(name).isEmpty()) {
        return false;
    }
    for (const QChar c : name) {
        switch (c.unicode()) {
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
            return false;
        default:
            break;
        }
    }
    return !isDeviceName(name);
}

} // namespace fatnames
