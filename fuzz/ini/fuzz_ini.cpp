// The INI reader and writer on any bytes: reading never breaks its limits,
// and a written key reads back and writing it again changes nothing.

#include "support/profilefile.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Maps up to 8 input bytes onto 12 harmless characters, so a value never holds '=', a line break
// or a NUL. Byte 12 gives 12 % 12 = 0, an 'a'. Trimming removes outer blanks and can leave an
// empty value.
QString valueFrom(const std::uint8_t* data, std::size_t size) {
    static constexpr char kAlphabet[] = "abcXYZ019 \xe4\xd6";
    QByteArray value;
    for (std::size_t i = 0; i < size && i < 8; ++i) {
        value += kAlphabet[data[i] % (sizeof kAlphabet - 1)];
    }
    return QString::fromLatin1(value).trimmed();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first two bytes choose section and key, so shorter inputs have nothing to test.
    if (size < 2) {
        return 0;
    }
    static const std::array<QString, 5> sections = {
        QStringLiteral("USB"), QStringLiteral("Open"), QStringLiteral("usb tool"),
        QString::fromLatin1("\xc4rger"), QStringLiteral("a")};
    static const std::array<QString, 4> keys = {QStringLiteral("Dir"), QStringLiteral("name"),
                                                QStringLiteral("chkAuto"),
                                                QString::fromLatin1("\xd6rt")};
    const QString section = sections[data[0] % sections.size()];
    const QString key = keys[data[1] % keys.size()];
    const QString value = valueFrom(data + 2, size - 2);
    // The file content starts at the same byte as the value, so the two overlap.
    const QByteArray content(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));

    const profile::Profile read(content);
    const QStringList names = read.sectionNames();
    // Names must differ even when case is ignored: "USB" and "usb" may not both be listed.
    for (qsizetype i = 0; i < names.size(); ++i) {
        check(!names[i].isEmpty());
        for (qsizetype j = 0; j < i; ++j) {
            check(names[i].compare(names[j], Qt::CaseInsensitive) != 0);
        }
        // Counts one terminator per line plus a final one: the lines "a=1" and "b=2" use 1 + 4 + 4
        // = 9 characters of the limit.
        qsizetype used = 1;
        for (const QString& line : read.sectionLines(names[i], profile::kMaxSectionChars)) {
            check(!line.contains(QChar(0)) && !line.contains(u'\n'));
            used += line.size() + 1;
        }
        check(used <= profile::kMaxSectionChars);
    }

    const QByteArray written = profile::withValue(content, section, key, value);
    check(profile::withValue(written, section, key, value) == written);
    // Larger results are tested only for the unchanged second write above.
    if (written.size() < 30000) {
        bool found = false;
        for (const QString& line : profile::Profile(written).sectionLines(section, 1 << 20)) {
            // Without '=' the index is -1 and left(-1) returns the whole line, so a bare line
            // equal to the key fails the check below. For "Dir=abc" the index is 3 and the value
            // starts at 4.
            const qsizetype equals = line.indexOf(u'=');
            if (line.left(equals).compare(key, Qt::CaseInsensitive) == 0) {
                check(equals >= 0 && line.mid(equals + 1) == value);
                found = true;
                // Only the first line with this key is compared; later duplicates are ignored.
                break;
            }
        }
        check(found);
    }
    return 0;
}
