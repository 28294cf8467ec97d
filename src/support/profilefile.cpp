/*
 * Reads and edits INI text held as bytes. The content is decoded, cut into lines by forEachLine()
 * and classified by interpret(). Profile indexes a text once and then answers lookups by section,
 * while withValue() scans the text afresh, changes or adds one entry and leaves the other lines in
 * place. Both keep to the first section of a name, so an edit lands where a lookup reads. The
 * writing functions build the complete new content in memory before osfile::replace() gets it.
 */
#include "profilefile.h"

#include "ansi.h"
#include "support/replacement.h"

namespace profile {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

enum class Kind { Blank, Comment, Section, Entry };

// One line of the text, as views into it.
struct Line {
    // The offsets and views refer to the scanned text and are valid only as long as it is not
    // modified.
    qsizetype begin = 0; // first character
    qsizetype end = 0;   // behind the line's text, before its line end
    qsizetype next = 0;  // behind the line end
    Kind kind = Kind::Blank;
    QStringView name;  // section name, or the key of an entry
    QStringView value; // the value of an entry
    bool hasEquals = false;
};

bool isSpace(QChar ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\v' || ch == u'\f';
}

// Only ASCII white space: 0xA0 is a character of the text in Windows-1252.
QStringView trimmed(QStringView text) {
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

// Cuts at the NUL before trimming, so that white space in front of the NUL goes too. Only a
// semicolon at the start of the trimmed text makes a comment; one behind a value belongs to the
// value.
void interpret(QStringView raw, Line& line) {
    // The platform handles C strings: a NUL ends the line's text.
    QStringView text = raw;
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0) {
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
        // A header without its closing bracket still counts: "[abc" and "[abc]" both give abc, and
        // whatever follows the bracket is ignored.
        line.name = trimmed(close < 0 ? text.mid(1) : text.mid(1, close - 1));
    } else {
        line.kind = Kind::Entry;
        // The first equals sign separates, so "a=b=c" has the key a and the value "b=c". Without
        // one, the whole text is the key.
        const qsizetype equals = text.indexOf(u'=');
        line.hasEquals = equals >= 0;
        line.name = trimmed(line.hasEquals ? text.left(equals) : text);
        if (line.hasEquals) {
            line.value = trimmed(text.mid(equals + 1));
        }
    }
}

// Calls visit(line) for each line in order until it returns false.
template <typename Visit> void forEachLine(const QString& text, Visit visit) {
    qsizetype start = 0;
    while (start < text.size()) {
        Line line;
        line.begin = start;
        const qsizetype feed = text.indexOf(u'\n', start);
        if (feed < 0) {
            line.end = line.next = text.size();
        } else {
            line.next = feed + 1;
            // For "a=1\r\n" the feed is at 4, so end becomes 3 and next 5. The test against start
            // keeps an empty line from looking at the character before it.
            line.end = feed > start && text[feed - 1] == u'\r' ? feed - 1 : feed;
        }
        interpret(QStringView(text).mid(line.begin, line.end - line.begin), line);
        start = line.next;
        // A visitor that changes the text has to return false, because the offsets found so far no
        // longer fit.
        if (!visit(line)) {
            return;
        }
    }
}

QString folded(QStringView name) {
    return name.toString().toCaseFolded();
}

bool sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Such characters would end the line early and let a value bring in entries or sections of its
// own.
bool hasLineBreakOrNul(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}

} // namespace

Profile::Profile(const QByteArray& content) {
    const QString text = ansi::decode(content);
    // Reset at every header before m_sections can grow, so it never points into storage that has
    // been moved.
    Section* current = nullptr; // null outside a section or in a repeated one
    forEachLine(text, [&](const Line& line) {
        if (line.kind == Kind::Section) {
            const QString key = folded(line.name);
            current = nullptr;
            // A repeated section is not merged: current stays null and its entries are skipped. An
            // unnamed section is stored, but left out of the list of names.
            if (!m_byName.contains(key)) {
                m_byName.insert(key, m_sections.size());
                m_sections.emplace_back();
                current = &m_sections.back();
                if (!line.name.isEmpty()) {
                    m_names.append(line.name.toString());
                }
            }
            return true;
        }
        if (line.kind != Kind::Entry || current == nullptr || current->full) {
            return true;
        }
        const QString entry = line.hasEquals ? line.name.toString() + u'=' + line.value.toString()
                                             : line.name.toString();
        // Each entry costs its length plus one for its terminator. The first that does not fit
        // closes the section, so later, shorter ones are not taken either.
        if (current->used + entry.size() + 1 > kMaxSectionChars) {
            current->full = true;
            return true;
        }
        current->used += entry.size() + 1;
        current->lines.append(entry);
        return true;
    });
}

QStringList Profile::sectionLines(const QString& section, qsizetype capacity) const {
    const auto found = m_byName.constFind(folded(trimmed(section)));
    if (found == m_byName.cend()) {
        return {};
    }
    const Section& stored = m_sections[*found];
    QStringList result;
    qsizetype used = 1; // room for the NUL that ends the list
    for (const QString& line : stored.lines) {
        // With a capacity of 10, the lines "a=1", "b=2" and "c=3" raise used from 1 to 5 and 9;
        // the third would need 13, so two are returned. Lines are never cut in the middle.
        if (used + line.size() + 1 > capacity) {
            break;
        }
        used += line.size() + 1;
        result.append(line);
    }
    return result;
}

QStringList sectionLines(const QByteArray& content, const QString& section, qsizetype capacity) {
    return Profile(content).sectionLines(section, capacity);
}

QStringList sectionNames(const QByteArray& content) {
    return Profile(content).sectionNames();
}

// Tries three things in turn: replacing the key's line in the section, adding an entry at the
// section's end, and appending a new section to the text. The value is written as given, though
// reading trims white space at its ends.
QByteArray withValue(const QByteArray& content, const QString& section, const QString& key,
                     const QString& value) {
    QString text = ansi::decode(content);
    const QStringView wantedSection = trimmed(section);
    const QStringView wantedKey = trimmed(key);
    const QString newEntry = wantedKey.toString() + u'=' + value;

    bool found = false;
    bool inSection = false;
    // The last line of the section that is not blank: the header at first.
    qsizetype lastEnd = 0;
    qsizetype lastNext = 0;
    bool replaced = false;
    forEachLine(text, [&](const Line& line) {
        if (line.kind == Kind::Section) {
            // The next header ends the search, even when a later section repeats the name, as
            // Profile would not read that one.
            if (inSection) {
                return false;
            }
            if (sameName(line.name, wantedSection)) {
                found = inSection = true;
                lastEnd = line.end;
                lastNext = line.next;
            }
            return true;
        }
        if (!inSection) {
            return true;
        }
        if (line.kind == Kind::Entry && sameName(line.name, wantedKey)) {
            // Keeps the key's spelling from the file and the line end, but drops white space
            // around the key and the equals sign. The new string is complete before the text
            // changes, so the view in line.name is still valid when it is read.
            text.replace(line.begin, line.end - line.begin, line.name.toString() + u'=' + value);
            replaced = true;
            return false;
        }
        // Skipping blank lines puts a new entry directly below the section's last entry or
        // comment, ahead of the empty lines that set off the next section.
        if (line.kind != Kind::Blank) {
            lastEnd = line.end;
            lastNext = line.next;
        }
        return true;
    });
    if (replaced) {
        return ansi::encode(text);
    }
    if (!found) {
        if (!text.isEmpty() && !text.endsWith(u'\n')) {
            text += kCrLf;
        }
        text += u'[' + wantedSection.toString() + u']' + kCrLf + newEntry + kCrLf;
        return ansi::encode(text);
    }
    if (lastNext == lastEnd) {
        // The section's last line ends the file without a line end.
        text.insert(lastEnd, kCrLf + newEntry + kCrLf);
    } else {
        text.insert(lastNext, newEntry + kCrLf);
    }
    return ansi::encode(text);
}

// Any failure, be it a missing, oversized or unreadable file, gives an empty profile; the caller
// cannot tell which it was.
Profile readProfile(const QString& fileName) {
    QByteArray content;
    if (osfile::readRegular(fileName, kMaxFileSize, content) != osfile::ReadResult::Ok) {
        return {};
    }
    return Profile(content);
}

bool writeValue(const QString& fileName, const QString& section, const QString& key,
                const QString& value) {
    if (hasLineBreakOrNul(section) || hasLineBreakOrNul(key) || hasLineBreakOrNul(value)) {
        return false;
    }
    QByteArray before;
    switch (osfile::readRegular(fileName, kMaxFileSize, before)) {
    case osfile::ReadResult::Ok:
    case osfile::ReadResult::Missing:
        break;
    case osfile::ReadResult::NotRegular:
        // A link, FIFO or device at the name is replaced, never read.
        before.clear();
        break;
    // Existing content that could not be read must not be replaced by a file holding just this one
    // value, so the call gives up.
    case osfile::ReadResult::TooLarge:
    case osfile::ReadResult::Failed:
        return false;
    }
    return osfile::replace(fileName, withValue(before, section, key, value));
}

// Starts from empty content, so nothing of an existing file is kept. One refused entry stops the
// call before anything is written, and of two entries with the same section and key the later one
// wins.
bool writeFile(const QString& fileName, const QList<Entry>& entries) {
    QByteArray content;
    for (const Entry& entry : entries) {
        if (hasLineBreakOrNul(entry.section) || hasLineBreakOrNul(entry.key) ||
            hasLineBreakOrNul(entry.value)) {
            return false;
        }
        content = withValue(content, entry.section, entry.key, entry.value);
    }
    return osfile::replace(fileName, content);
}

} // namespace profile
