/*
 * Turns the target of a request into the canonical path of a file below one folder, or into the
 * reason for refusing it. resolve cuts off the query, decodes the rest, checks the parts and only
 * then touches the file system. The canonical path is compared with the root last, when links are
 * resolved.
 */
#include "docroot.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

#include "support/ansi.h"

namespace {

// The tool asks for catalogue names in the catalogue's own Windows-1252
// bytes; names that are valid UTF-8 are taken as such.
QString decodePath(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    // hasError only tells something after the conversion. The single byte 0xE4 is no UTF-8 and
    // goes to ansi::decode, while 0xC3 0xA4 is taken as UTF-8.
    return utf8.hasError() ? ansi::decode(bytes) : text;
}

} // namespace

DocRoot::DocRoot(const QString& folder) : m_root(QFileInfo(folder).canonicalFilePath()) {
    // An empty root marks the object as invalid. Callers check isValid before resolve, whose
    // prefix would otherwise be a bare "/".
    if (!QFileInfo(m_root).isDir()) {
        m_root.clear();
    }
}

DocRoot::Lookup DocRoot::resolve(const QByteArray& target) const {
    using Kind = Lookup::Kind;
    QByteArray path = target;
    // Cut before decoding, so an encoded "%3F" stays part of the file name.
    if (const qsizetype cut = path.indexOf('?'); cut >= 0) {
        path.truncate(cut);
    }
    if (const qsizetype cut = path.indexOf('#'); cut >= 0) {
        path.truncate(cut);
    }
    if (!path.startsWith('/')) {
        return {Kind::BadRequest, {}};
    }
    // Checked after decoding, so "%2e%2e" and "%2f" are caught as well.
    const QString decoded = decodePath(QByteArray::fromPercentEncoding(path));
    // Windows takes a backslash as a separator too, but the split below knows only the slash.
    if (decoded.contains(QChar(u'\0')) || decoded.contains(QLatin1Char('\\'))) {
        return {Kind::Forbidden, {}};
    }
    QStringList parts;
    // "//a/./b/" becomes a/b. A ".." is refused even where it would stay inside, as in "/a/../b".
    for (const QString& part : decoded.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            return {Kind::Forbidden, {}};
        }
        if (part != QLatin1String(".")) {
            parts << part;
        }
    }
    QString candidate = m_root + QLatin1Char('/') + parts.join(QLatin1Char('/'));
    if (QFileInfo(candidate).isDir()) {
        candidate += QStringLiteral("/index.html");
    }
    const QFileInfo info(candidate);
    // Comes before canonicalFilePath, which is empty for a missing file or a broken link.
    if (!info.exists()) {
        return {Kind::NotFound, {}};
    }
    // A link inside the folder must not lead out of it.
    const QString real = info.canonicalFilePath();
    // The slash belongs to the prefix: with the root /srv/demo, /srv/demo2/x must not match.
    if (!real.startsWith(m_root + QLatin1Char('/'))) {
        return {Kind::Forbidden, {}};
    }
    if (!QFileInfo(real).isFile()) {
        return {Kind::NotFound, {}};
    }
    return {Kind::File, real};
}

QByteArray contentTypeFor(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm") ||
        suffix == QLatin1String("php")) {
        return "text/html; charset=utf-8";
    }
    if (suffix == QLatin1String("txt") || suffix == QLatin1String("inf")) {
        return "text/plain";
    }
    if (suffix == QLatin1String("csv")) {
        return "text/csv";
    }
    if (suffix == QLatin1String("png")) {
        return "image/png";
    }
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) {
        return "image/jpeg";
    }
    if (suffix == QLatin1String("bmp")) {
        return "image/bmp";
    }
    if (suffix == QLatin1String("ico")) {
        return "image/x-icon";
    }
    return "application/octet-stream";
}
