#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// Our own reader and writer for profile (INI) files, keeping the Windows
// conventions the callers rely on: section and key names match without regard
// to case, ";" starts a comment, text is Windows-1252 with CR LF (LF accepted),
// and a write changes one line and keeps every other byte of the file.
// Reading and writing take time linear in the file's size.
namespace profile {

// A larger file (one on a stick is outside input) reads as empty and is
// never rewritten.
constexpr qint64 kMaxFileSize = 1024 * 1024;
// The most any section keeps: the buffer the callers were designed around.
constexpr qsizetype kMaxSectionChars = 32767;

// A file's content read once: its sections, each with its entry lines.
class Profile {
public:
    Profile() = default;
    explicit Profile(const QByteArray& content);

    // The names in file order, each once; empty names are left out.
    QStringList sectionNames() const { return m_names; }

    // The entry lines of the first section of that name, each as
    // "key=value" or as the bare line when it has no "=". Only whole lines
    // that fit into `capacity` characters are returned, every line counted
    // with one NUL behind it and the list with one more.
    QStringList sectionLines(const QString& section, qsizetype capacity) const;

private:
    struct Section {
        QStringList lines;
        qsizetype used = 1; // the characters the lines take with their NULs
        bool full = false;  // a line did not fit; nothing behind it is kept
    };
    std::vector<Section> m_sections;
    QHash<QString, std::size_t> m_byName; // case-folded name -> first section
    QStringList m_names;
};

QStringList sectionLines(const QByteArray& content, const QString& section, qsizetype capacity);
QStringList sectionNames(const QByteArray& content);

// The content with key = value in the section: an existing key's line is
// replaced in place (its spelling kept), a new key goes behind the last line
// of its section, a new section at the end of the file.
QByteArray withValue(const QByteArray& content, const QString& section, const QString& key,
                     const QString& value);

// The file read as a profile. A missing, unreadable, oversized file, or a
// name that is no regular file (a link, a FIFO, a device), reads as empty.
Profile readProfile(const QString& fileName);

// Writes through a temporary file beside the target that replaces it, so a
// failed write leaves the old file whole and a link at the name is replaced,
// never followed. Texts with a line break or NUL are refused: they would
// split the line and change the file's structure.
bool writeValue(const QString& fileName, const QString& section, const QString& key,
                const QString& value);

struct Entry {
    QString section;
    QString key;
    QString value;
};
// Writes the file anew, holding only these entries in their sections, in one
// replacement: the old file or the new one stands at any moment.
bool writeFile(const QString& fileName, const QList<Entry>& entries);

} // namespace profile
