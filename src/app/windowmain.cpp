#include "app/windowmain.h"

#include "app/frmMain.h"
#include "app/germanui.h"
#include "app/windowmsgbox.h"
#include "app/windowupdatesource.h"
#include "support/endingsignals.h"
#include "support/fontwarmup.h"
#include "support/msgbox.h"
#include "support/shell.h"
#include "update/windowupdates.h"

#include <QApplication>
#include <QDesktopServices>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace {

// Loads the update code once the window has been painted: the first paint
// needs none of the network libraries.
class PrepareUpdatesWhenPainted final : public QObject {
public:
    explicit PrepareUpdatesWhenPainted(QWindow* window) : QObject(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An expose paints the window before the next turn of the event loop.
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                prepareWindowUpdates();
                deleteLater();
            });
        }
        return false;
    }
};

} // namespace

bool openOnDesktop(const QUrl& target) {
    return QDesktopServices::openUrl(target);
}

void installDesktopShell() {
    setShellOpener(openOnDesktop);
}

int runMainWindow(int& argc, char** argv, const AppConfig& config) {
    FontWarmUp fonts;
    QApplication app(argc, argv);
    // Docks and Wayland compositors match the window to its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvanta.usbtool"));
    installGermanInterface(app);
    setMsgBoxHandler(showWindowMessage);
    installDesktopShell();
    fonts.wait();
    auto window = std::make_unique<frmMain>(config);
    // Logging out, Ctrl-C or a hang-up close the window as the user would: the
    // options are saved, a run stops and removes its part file.
    EndingSignals endings;
    int endedBy = 0;
    QObject::connect(&endings, &EndingSignals::received, window.get(), [&](int exitStatus) {
        endedBy = exitStatus;
        window->endFromOutside();
        QApplication::closeAllWindows();
        QApplication::exit(exitStatus);
    });
    window->show();
    // Never exposed, the window's check loads the part when it starts.
    if (QWindow* shown = window->windowHandle()) {
        new PrepareUpdatesWhenPainted(shown);
    }
    const int code = QApplication::exec();
    if (endedBy != 0) {
        if (WindowUpdates* updates = loadedWindowUpdates()) {
            updates->waitForDetachedWorkers(5000);
        }
        return endedBy;
    }
    return code;
}
