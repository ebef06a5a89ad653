// A bare Qt WebEngine window, the reference for the shell's idle CPU and memory: one view with a
// blank page and nothing else (no tray, no loopback server, no event channel).
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWebEngineView view;
    view.resize(1280, 800);
    view.load(QUrl(QStringLiteral("about:blank")));
    view.show();
    return app.exec();
}
