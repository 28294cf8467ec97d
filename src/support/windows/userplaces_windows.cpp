#include "support/programlayout.h"
#include "support/windows/ospath_windows.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace {

struct TaskMemFree {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

// The user's roaming application data, as Explorer names it in %APPDATA%.
QString roamingAppData() {
    wchar_t* raw = nullptr;
    const HRESULT result =
        SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &raw);
    const std::unique_ptr<wchar_t, TaskMemFree> path(raw);
    if (FAILED(result) || !path) {
        return QDir::homePath() + QStringLiteral("/AppData/Roaming");
    }
    return QDir::fromNativeSeparators(ospath::fromWide(path.get()));
}

} // namespace

QString userSettingsFilePath() {
    return roamingAppData() + QStringLiteral("/Orvanta USB-Stick Tool/Settings.ini");
}

// The setup leaves its uninstaller beside the program; the zip has none.
bool setupInstalledInto(const QString& executableFolder) {
    return QFileInfo::exists(QDir(executableFolder).filePath(QStringLiteral("uninstall.exe")));
}
