/*
 * Converts between Windows-1252 bytes and QString, one byte per UTF-16 unit in both directions, so
 * lengths stay equal. Bytes that went through decode come back unchanged from encode; text outside
 * the code page does not survive.
 */
#include "ansi.h"

#include <array>

namespace {

// 0x80..0x9F of Windows-1252; 0 marks the five bytes without a character.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

QChar toChar(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) {
        const char16_t mapped = kHighControls[byte - 0x80];
        // Undefined bytes keep their value as a C1 control, as Windows does.
        return QChar(mapped != 0 ? mapped : char16_t(byte));
    }
    return QChar(char16_t(byte));
}

// The last test undoes toChar for the five empty slots: U+0081 finds 0 at index 1 and gives 0x81.
// U+0080 finds its slot taken by U+20AC and becomes '?'.
char toByte(QChar ch) {
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
        return char(u);
    }
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == u || (kHighControls[i] == 0 && u == 0x80 + i)) {
            return char(0x80 + i);
        }
    }
    return '?';
}

} // namespace

namespace ansi {

QString decode(const QByteArray& bytes) {
    QString text;
    text.resize(bytes.size());
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out[i] = toChar(static_cast<unsigned char>(bytes[i]));
    }
    return text;
}

QByteArray encode(const QString& text) {
    QByteArray bytes;
    bytes.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        bytes[i] = toByte(text[i]);
    }
    return bytes;
}

} // namespace ansi
