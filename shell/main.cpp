#include "ZelbitApp.h"

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tovik_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_ChatPlugin)

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovik"));
    QApplication::setOrganizationName(QStringLiteral("Tovik"));
    QApplication::setQuitOnLastWindowClosed(true);
    ZelbitApp::loadBundleFonts();
    ZelbitApp app;
    if (!app.showScenes())
        return 1;
    return application.exec();
}
