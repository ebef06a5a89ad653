// A bare Qt WebEngine window: one QWebEngineView, 1280x800, on the URL given (about:blank without
// one), with camera and microphone granted. The call benchmark and the idle CPU script measure the
// program's window against it, so what Qt WebEngine costs on its own is told apart from what the
// program adds.
#include <QApplication>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: zc-bench-bare-window [URL]\n");
        return 2;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWebEngineView view;
    QWebEnginePage* page = view.page();
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                     [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                         page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionGrantedByUser);
                     });
    view.resize(1280, 800);
    view.load(QUrl(argc == 2 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("about:blank")));
    view.show();
    return app.exec();
}
