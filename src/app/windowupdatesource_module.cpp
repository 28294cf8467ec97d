/*
 * Fetches the update object from a shared library on first request and keeps it for later ones.
 * The folder must be set before the first load, because the library's path is built from it. A
 * failed load stores nothing, so the next request tries again.
 */
#include "app/programparts.h"
#include "app/windowmain.h"
#include "app/windowupdatesource.h"
#include "support/modulelibrary.h"
#include "support/msgbox.h"

#include <QTextStream>

namespace {

struct OnlinePart {
    QString folder;
    WindowUpdates* updates = nullptr;
};

OnlinePart& onlinePart() {
    static OnlinePart part;
    return part;
}

QString onlinePartPath() {
    return onlinePart().folder + QStringLiteral("orvanta-online.so");
}

WindowUpdates* load(QString& why) {
    OnlinePart& part = onlinePart();
    if (part.updates) {
        return part.updates;
    }
    void* entry = moduleEntry(onlinePartPath(), kWindowUpdatesEntry, why);
    if (!entry) {
        return nullptr;
    }
    // Hands the online part its message box and its way to the desktop, both of which live on this
    // side.
    const WindowSurroundings surroundings{
        [](const MsgBoxCall& call) {
            return MsgBox(call.prompt, call.style, call.title, call.detail);
        },
        openOnDesktop,
    };
    part.updates = reinterpret_cast<WindowUpdatesEntry>(entry)(&surroundings);
    return part.updates;
}

} // namespace

WindowUpdates* windowUpdates() {
    QString why;
    if (WindowUpdates* updates = load(why)) {
        return updates;
    }
    const QString text =
        QStringLiteral("Ein Teil des Programms konnte nicht geladen werden: ") + onlinePartPath();
    QTextStream(stderr) << text << "\nGrund: " << why << '\n';
    MsgBox(text, vbCritical, QString(), why);
    return nullptr;
}

void prepareWindowUpdates() {
    // The reason is dropped: the pointer stays null, so windowUpdates() tries again and reports.
    QString why;
    load(why);
}

WindowUpdates* loadedWindowUpdates() {
    return onlinePart().updates;
}

void setOnlinePartFolder(const QString& folder) {
    onlinePart().folder = folder;
}
