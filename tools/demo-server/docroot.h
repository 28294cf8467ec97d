#pragma once

#include <QByteArray>
#include <QString>

// Maps request targets onto the files below one folder, and never outside it.
class DocRoot {
public:
    explicit DocRoot(const QString& folder);

    bool isValid() const { return !m_root.isEmpty(); }
    const QString& path() const { return m_root; }

    struct Lookup {
        enum class Kind { File, NotFound, Forbidden, BadRequest };
        Kind kind = Kind::NotFound;
        QString filePath;
    };

    // target is the request target as sent ("/orvanta/download/usb-list.csv?x=1").
    Lookup resolve(const QByteArray& target) const;

private:
    QString m_root; // canonical, without a trailing slash
};

QByteArray contentTypeFor(const QString& fileName);
