#include "support/replacement.h"

#include "support/boundedread.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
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

namespace {

bool allOf(QStringView text, bool (*wanted)(QChar)) {
    return std::all_of(text.begin(), text.end(), wanted);
}

bool isSuffixChar(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isBase36Char(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

} // namespace

// Matched by hand: a regular expression would keep a per-thread stack on the
// worker threads that call this, which some runtimes fail to free at their end.
bool isBesideName(const QString& name) {
    const QStringView text(name);
    // ".part-XXXXXX" or ".<target>.part-XXXXXX"
    static constexpr QStringView kPart = u".part-";
    if (text.size() >= kPart.size() + 6 && text.startsWith(u'.') &&
        text.chopped(6).endsWith(kPart) && allOf(text.last(6), isSuffixChar)) {
        const qsizetype before = text.size() - 6 - kPart.size();
        return before == 0 || before >= 2;
    }
    // ".<target>.<base 36>.tmp"
    static constexpr QStringView kTmp = u".tmp";
    if (!text.startsWith(u'.') || !text.endsWith(kTmp)) {
        return false;
    }
    const QStringView inner = text.sliced(1).chopped(kTmp.size());
    const qsizetype dot = inner.lastIndexOf(u'.');
    if (dot < 1) {
        return false;
    }
    const QStringView random = inner.sliced(dot + 1);
    return !random.isEmpty() && random.size() <= 7 && allOf(random, isBase36Char);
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
    if (file.writeAt(content.constData(), content.size(), 0) != 0) {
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
