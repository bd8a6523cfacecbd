#pragma once

// A Qt Quick view of an inline QML text, for tests: imports from qrc:/qt/qml, sizes the root to
// the view, shows it and waits until it is exposed.

#include <QByteArray>
#include <QDebug>
#include <QQmlEngine>
#include <QQuickView>
#include <QSize>
#include <QTest>
#include <QUrl>
#include <QVariantMap>

#include <memory>

namespace QmlView {

// The view of `qml` at `size` with `properties` set on its root; none when it does not load (its
// errors are printed) or is not exposed.
inline std::unique_ptr<QQuickView> show(const QByteArray &qml, QSize size, const QVariantMap &properties = {})
{
    auto view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view->setInitialProperties(properties);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("data:text/plain,") + QString::fromUtf8(qml.toPercentEncoding())));
    if (view->status() != QQuickView::Ready) {
        for (const auto &error : view->errors())
            qWarning() << error.toString();
        return nullptr;
    }
    view->resize(size);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

} // namespace QmlView
