#include "support/replacement.h"

#include "support/boundedread.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <mutex>

namespace osfile {

namespace {

constexpr int kCreateAttempts = 64;

std::mutex g_hookMutex;
std::function<void(Step)> g_stepHook;

QString randomSuffix() {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i) {
        suffix += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))]);
    }
    return suffix;
}

} // namespace

Place::Place(QString path) {
    const QFileInfo info(path);
    m_folderPath = info.absolutePath();
    m_name = info.fileName();
}

Place::Place(std::shared_ptr<const Folder> folder, QString name)
    : m_folder(std::move(folder)), m_name(std::move(name)) {}

QString Place::path() const {
    if (m_folder) {
        return m_folder->filePath(m_name);
    }
    return m_folderPath.endsWith(u'/') ? m_folderPath + m_name : m_folderPath + u'/' + m_name;
}

std::shared_ptr<const Folder> Place::folder(int* error) const {
    return m_folder ? m_folder : Folder::open(m_folderPath, error);
}

ReadResult readRegular(const QString& path, qint64 limit, QByteArray& content) {
    content.clear();
    File file;
    switch (file.openRegularForReading(path)) {
    case 0:
        break;
    case ENOENT:
    case ENOTDIR:
        return ReadResult::Missing;
    case ELOOP:
    case EINVAL:
        return ReadResult::NotRegular;
    default:
        return ReadResult::Failed;
    }
    const qint64 size = file.size();
    if (size < 0) {
        return ReadResult::Failed;
    }
    if (size > limit) {
        return ReadResult::TooLarge;
    }
    return readBounded(size, limit, content, [&file](char* data, qint64 capacity) {
        int error = 0;
        return file.read(data, capacity, &error);
    });
}

QString partName(const QString& targetName) {
    return u'.' + targetName + QStringLiteral(".part-") + randomSuffix();
}

QString shortPartName() {
    return QStringLiteral(".part-") + randomSuffix();
}

QString tempName(const QString& targetName) {
    return u'.' + targetName + u'.' + QString::number(QRandomGenerator::global()->generate(), 36) +
           QStringLiteral(".tmp");
}

bool isBesideName(const QString& name) {
    static const QRegularExpression kPattern(
        QStringLiteral("^(?:(?:\\..+)?\\.part-[A-Za-z0-9]{6}|\\..+\\.[0-9a-z]{1,7}\\.tmp)$"),
        QRegularExpression::DotMatchesEverythingOption);
    return kPattern.match(name).hasMatch();
}

void removeLeftovers(const Folder& folder) {
    for (const QString& name : entryNames(folder)) {
        if (isBesideName(name)) {
            removeUnheld(folder, name);
        }
    }
}

int createBeside(const std::shared_ptr<const Folder>& folder,
                 const std::function<QString()>& makeName, int permissions, File& file,
                 QString* name) {
    removeLeftovers(*folder);
    int error = EEXIST;
    for (int attempt = 0; attempt < kCreateAttempts && error == EEXIST; ++attempt) {
        const QString candidate = makeName();
        error = file.createNew(folder, candidate, permissions);
        if (error == 0) {
            *name = candidate;
        }
    }
    return error;
}

bool replace(const QString& path, const QByteArray& content) {
    const QFileInfo target(path);
    const std::shared_ptr<const Folder> folder = Folder::open(target.absolutePath());
    if (!folder || inspect(*folder, target.fileName()).kind == TargetState::Kind::Directory) {
        return false;
    }
    File file;
    QString name;
    const int permissions = newFilePermissions();
    if (createBeside(
            folder, [&target] { return tempName(target.fileName()); }, permissions, file, &name) !=
        0) {
        return false;
    }
    if (file.write(content.constData(), content.size()) != 0) {
        file.removeAndClose();
        return false;
    }
    passStep(Step::Written);
    if (file.sync() != 0) {
        file.removeAndClose();
        return false;
    }
    passStep(Step::Synced);
    if (file.renameTo(target.fileName()) != 0) {
        file.removeAndClose();
        return false;
    }
    passStep(Step::Renamed);
    return file.close() == 0;
}

void setStepHookForTesting(std::function<void(Step)> hook) {
    const std::lock_guard lock(g_hookMutex);
    g_stepHook = std::move(hook);
}

void passStep(Step step) {
    std::function<void(Step)> hook;
    {
        const std::lock_guard lock(g_hookMutex);
        hook = g_stepHook;
    }
    if (hook) {
        hook(step);
    }
}

} // namespace osfile
