#include "profilefile.h"

#include "ansi.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <optional>
#include <vector>

namespace profile {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

enum class Kind { Blank, Comment, Section, Entry };

struct Line {
    QString raw;        // as in the file, without its line end
    QString terminator; // "\r\n", "\n" or "" for a last line without one
    Kind kind = Kind::Blank;
    QString name;  // section name, or the key of an entry
    QString value; // the value of an entry
    bool hasEquals = false;
};

bool isSpace(QChar ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\v' || ch == u'\f';
}

// Only ASCII white space: 0xA0 is a character of the text in Windows-1252.
QString trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && isSpace(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

void interpret(Line& line) {
    // The platform handles C strings: a NUL ends the line's text.
    QString text = line.raw;
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) {
        text.truncate(nul);
    }
    text = trimmed(text);
    if (text.isEmpty()) {
        line.kind = Kind::Blank;
    } else if (text.startsWith(u';')) {
        line.kind = Kind::Comment;
    } else if (text.startsWith(u'[')) {
        line.kind = Kind::Section;
        const qsizetype close = text.indexOf(u']');
        line.name = trimmed(text.mid(1, close < 0 ? -1 : close - 1));
    } else {
        line.kind = Kind::Entry;
        const qsizetype equals = text.indexOf(u'=');
        line.hasEquals = equals >= 0;
        line.name = trimmed(line.hasEquals ? text.left(equals) : text);
        if (line.hasEquals) {
            line.value = trimmed(text.mid(equals + 1));
        }
    }
}

std::vector<Line> parse(const QByteArray& content) {
    const QString text = ansi::decode(content);
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype feed = text.indexOf(u'\n', start);
        Line line;
        if (feed < 0) {
            line.raw = text.mid(start);
            start = text.size();
        } else {
            line.raw = text.mid(start, feed - start);
            line.terminator = QStringLiteral("\n");
            if (line.raw.endsWith(u'\r')) {
                line.raw.chop(1);
                line.terminator = kCrLf;
            }
            start = feed + 1;
        }
        interpret(line);
        lines.push_back(std::move(line));
    }
    return lines;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

std::optional<std::size_t> findSection(const std::vector<Line>& lines, const QString& section) {
    const QString wanted = trimmed(section);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Kind::Section && sameName(lines[i].name, wanted)) {
            return i;
        }
    }
    return std::nullopt;
}

// One past the last line that belongs to the section whose header is at `header`.
std::size_t sectionEnd(const std::vector<Line>& lines, std::size_t header) {
    std::size_t end = header + 1;
    while (end < lines.size() && lines[end].kind != Kind::Section) {
        ++end;
    }
    return end;
}

QByteArray join(const std::vector<Line>& lines) {
    QString text;
    for (const Line& line : lines) {
        text += line.raw;
        text += line.terminator;
    }
    return ansi::encode(text);
}

Line newLine(const QString& raw) {
    Line line;
    line.raw = raw;
    line.terminator = kCrLf;
    interpret(line);
    return line;
}

bool hasLineBreakOrNul(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}

QByteArray readFile(const QString& fileName, bool* failed) {
    *failed = false;
    const QFileInfo info(fileName);
    if (!info.exists()) {
        return {};
    }
    QFile file(fileName);
    // Only plain files: a device or pipe could block or never end.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        *failed = true;
        return {};
    }
    return file.readAll();
}

} // namespace

QStringList sectionLines(const QByteArray& content, const QString& section, qsizetype capacity) {
    const std::vector<Line> lines = parse(content);
    const std::optional<std::size_t> header = findSection(lines, section);
    QStringList result;
    if (!header) {
        return result;
    }
    // Room for the NUL that ends the list.
    qsizetype used = 1;
    const std::size_t end = sectionEnd(lines, *header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        const Line& line = lines[i];
        if (line.kind != Kind::Entry) {
            continue;
        }
        const QString text = line.hasEquals ? line.name + u'=' + line.value : line.name;
        if (used + text.size() + 1 > capacity) {
            break;
        }
        used += text.size() + 1;
        result.append(text);
    }
    return result;
}

QStringList sectionNames(const QByteArray& content) {
    QStringList names;
    for (const Line& line : parse(content)) {
        if (line.kind != Kind::Section || line.name.isEmpty()) {
            continue;
        }
        const bool known = std::any_of(names.cbegin(), names.cend(), [&](const QString& name) {
            return sameName(name, line.name);
        });
        if (!known) {
            names.append(line.name);
        }
    }
    return names;
}

QByteArray withValue(const QByteArray& content, const QString& section, const QString& key,
                     const QString& value) {
    std::vector<Line> lines = parse(content);
    const QString wantedKey = trimmed(key);
    const std::optional<std::size_t> header = findSection(lines, section);
    if (!header) {
        if (!lines.empty() && lines.back().terminator.isEmpty()) {
            lines.back().terminator = kCrLf;
        }
        lines.push_back(newLine(u'[' + trimmed(section) + u']'));
        lines.push_back(newLine(wantedKey + u'=' + value));
        return join(lines);
    }
    const std::size_t end = sectionEnd(lines, *header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        Line& line = lines[i];
        if (line.kind == Kind::Entry && sameName(line.name, wantedKey)) {
            line.raw = line.name + u'=' + value;
            return join(lines);
        }
    }
    std::size_t last = end - 1;
    while (last > *header && lines[last].kind == Kind::Blank) {
        --last;
    }
    if (lines[last].terminator.isEmpty()) {
        lines[last].terminator = kCrLf;
    }
    lines.insert(lines.begin() + std::ptrdiff_t(last + 1), newLine(wantedKey + u'=' + value));
    return join(lines);
}

QStringList readSectionLines(const QString& fileName, const QString& section, qsizetype capacity) {
    bool failed = false;
    return sectionLines(readFile(fileName, &failed), section, capacity);
}

QStringList readSectionNames(const QString& fileName) {
    bool failed = false;
    return sectionNames(readFile(fileName, &failed));
}

bool writeValue(const QString& fileName, const QString& section, const QString& key,
                const QString& value) {
    if (hasLineBreakOrNul(section) || hasLineBreakOrNul(key) || hasLineBreakOrNul(value)) {
        return false;
    }
    bool failed = false;
    const QByteArray before = readFile(fileName, &failed);
    if (failed) {
        return false;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray after = withValue(before, section, key, value);
    if (file.write(after) != after.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace profile
