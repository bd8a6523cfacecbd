// Renders one page of the chat views to a PNG, for the screenshot gallery (not part of the app).
// Usage: chat_gallery <page> <light|dark> <output.png>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Tovik_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_ChatPlugin)

int main(int argc, char *argv[])
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: chat_gallery <page> <light|dark> <output.png>\n");
        return 2;
    }
    const QString page = QString::fromLocal8Bit(argv[1]);
    const QString scheme = QString::fromLocal8Bit(argv[2]);
    const QString output = QString::fromLocal8Bit(argv[3]);
    qputenv("TOVIK_COLOR_SCHEME", scheme.toUtf8());

    QGuiApplication app(argc, argv);
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setInitialProperties({{QStringLiteral("page"), page}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/gallery/ChatGallery.qml")));
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError &error : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return 1;
    }
    // The app's real window size; a page taller than the window is shown from its top, or from
    // its end with a fourth argument "end".
    view.resize(600, 500);
    view.show();
    const bool showEnd = argc > 4 && QByteArray(argv[4]) == "end";

    int exitCode = 1;
    // Let the appear animations finish and the layout settle, then grab the window.
    QTimer::singleShot(900, &app, [&] {
        if (showEnd)
            view.rootObject()->setProperty("showEnd", true);
        QTimer::singleShot(900, &app, [&] {
            const QImage image = view.grabWindow();
            exitCode = image.save(output) ? 0 : 1;
            if (exitCode != 0)
                std::fprintf(stderr, "could not write %s\n", qPrintable(output));
            app.quit();
        });
    });
    app.exec();
    return exitCode;
}
