#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class HeroNamespace;
class QQuickItem;
class QQuickWindow;

// `HeroNamespace.windowNamespace`, attached to an item: the namespace of shared moves that the
// item's window shares with everything in it. A window's root view sets it on itself; a view deep
// inside (whose hosts hand no namespace down) reads it to hold a place of a move that crosses the
// whole window, such as the header's move from the launch screen into the chat screen.
class HeroNamespaceAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(HeroNamespace *windowNamespace READ windowNamespace WRITE setWindowNamespace NOTIFY
                   windowNamespaceChanged)

public:
    explicit HeroNamespaceAttached(QObject *attachee);
    ~HeroNamespaceAttached() override;

    HeroNamespace *windowNamespace() const;
    void setWindowNamespace(HeroNamespace *heroNamespace);

signals:
    void windowNamespaceChanged();

private:
    void moveToWindow(QQuickWindow *window);
    void share();
    void unshare();
    static void notifyWindow(QQuickWindow *window);

    QPointer<QQuickWindow> m_window;
    QPointer<HeroNamespace> m_shared;
};
