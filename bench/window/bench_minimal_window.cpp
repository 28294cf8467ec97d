// The yardsticks of the window's first map: "--empty" is the least a Qt Widgets
// program does to show a window; without it the window shows a line of text
// and is set up as the tool's window is (the German interface, the desktop file
// name). A text is what makes Qt read the system's font configuration and list
// its fonts, which every window with text pays before its first map.

#include "app/germanui.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
    const bool empty = argc > 1 && std::strcmp(argv[1], "--empty") == 0;
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvanta.usbtool"));
    installGermanInterface(app);
    QWidget window;
    if (!empty) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("Orvanta USB-Stick Internetupdate Tool")));
    }
    window.resize(640, 480);
    window.show();
    return QApplication::exec();
}
