#pragma once

#include <QString>

#include <memory>

namespace osfile {
class RunFolder;
}

// A folder of this run's own below the user's cache folder ($XDG_CACHE_HOME,
// %LOCALAPPDATA%): made fresh with a random name, readable by its owner alone,
// and removed with everything in it when the object goes. Removing it never
// follows a link out of it. Making one removes first what runs killed before
// they could remove theirs left in the same place.
class PrivateCacheFolder {
public:
    PrivateCacheFolder();
    ~PrivateCacheFolder();
    PrivateCacheFolder(const PrivateCacheFolder&) = delete;
    PrivateCacheFolder& operator=(const PrivateCacheFolder&) = delete;

    // base empty: the user's cache folder. False, with errorText(), when no
    // folder could be made there.
    bool create(const QString& base = QString());
    // Ends with a separator; empty before create().
    QString path() const;
    const QString& errorText() const { return m_errorText; }
    // Removes the folder now; also done when the object goes.
    void remove();

    static QString userCacheFolder();

private:
    std::unique_ptr<osfile::RunFolder> m_folder;
    QString m_errorText;
};
