#include "app/serversettings.h"

#include "support/profilefile.h"

#include <QStandardPaths>
#include <QUrl>

namespace {

struct Key {
    const char* name;
    QString ServerAddressTexts::*member;
    bool isFolder;
};

const Key kKeys[] = {
    {"UpdateServerBase", &ServerAddressTexts::updateServerBase, true},
    {"UpdatePageAddress", &ServerAddressTexts::updatePageAddress, false},
    {"DistributorPageAddress", &ServerAddressTexts::distributorPageAddress, false},
};

} // namespace

QString serverAddressProblem(const QString& text, bool isFolder) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") ||
        url.host().isEmpty()) {
        return QStringLiteral("keine http- oder https-Adresse: %1").arg(text);
    }
    if (isFolder && !url.path().endsWith(u'/')) {
        return QStringLiteral("die Ordner-Adresse muss mit / enden: %1").arg(text);
    }
    return {};
}

ServerAddressTexts serverAddressesFromFiles(const QStringList& settingsFiles,
                                            QStringList* warnings) {
    ServerAddressTexts found;
    for (const QString& file : settingsFiles) {
        const QStringList lines =
            profile::readProfile(file).sectionLines(kServerSection, profile::kMaxSectionChars);
        for (const Key& key : kKeys) {
            QString& target = found.*key.member;
            if (!target.isEmpty()) {
                continue;
            }
            for (const QString& line : lines) {
                const qsizetype equals = line.indexOf(u'=');
                if (equals < 0 || line.left(equals).trimmed().compare(QLatin1String(key.name),
                                                                      Qt::CaseInsensitive) != 0) {
                    continue;
                }
                const QString value = line.mid(equals + 1).trimmed();
                if (value.isEmpty()) {
                    continue;
                }
                const QString problem = serverAddressProblem(value, key.isFolder);
                if (problem.isEmpty()) {
                    target = value;
                    break;
                }
                if (warnings) {
                    *warnings << QStringLiteral("%1 [%2] %3: %4, nicht verwendet")
                                     .arg(file, kServerSection, QLatin1String(key.name), problem);
                }
            }
        }
    }
    return found;
}

ServerAddressTexts firstGiven(const ServerAddressTexts& given, const ServerAddressTexts& fromFiles,
                              const ServerAddressTexts& builtIn) {
    ServerAddressTexts chosen;
    for (const Key& key : kKeys) {
        for (const ServerAddressTexts* source : {&given, &fromFiles, &builtIn}) {
            if (!(source->*key.member).isEmpty()) {
                chosen.*key.member = source->*key.member;
                break;
            }
        }
    }
    return chosen;
}

QStringList systemSettingsFiles() {
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    folders.removeAll(own);
    QStringList files;
    for (const QString& folder : folders) {
        files << folder + QStringLiteral("/orvanta-usb-tool/Settings.ini");
    }
    return files;
}
