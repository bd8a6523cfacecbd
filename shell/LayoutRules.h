#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The window-width rules of the two layouts: wider than 500 points shows the wide layout with
// its sidebar, 500 or less the compact layout with its drawer; the sidebar's width is chosen by
// the window width when it opens; the sidebar draws at most 300 points of it.
class LayoutRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr double compactThreshold = 500;
    static constexpr double maximumSidebarWidth = 300;
    static constexpr double toggleSeconds = 0.2;

    using QObject::QObject;

    Q_INVOKABLE static bool isWide(double width) { return width > compactThreshold; }
    // The width the sidebar opens with in a window of this width.
    Q_INVOKABLE static double sidebarWidthFor(double windowWidth);
    // The sidebar width after one toggle: hidden when shown, else opened for the window width.
    Q_INVOKABLE static double toggledSidebarWidth(double currentWidth, double windowWidth);
    // The width the sidebar is framed to.
    Q_INVOKABLE static double drawnSidebarWidth(double sidebarWidth);
};
