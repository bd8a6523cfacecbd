#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The three layouts of the logo-and-title header.
namespace AppHeaderSize {
Q_NAMESPACE
QML_ELEMENT
enum Value { Launch, Welcome, Compact };
Q_ENUM_NS(Value)
} // namespace AppHeaderSize

// The header's sizes for one layout; `welcome` scales with the width of its geometry and caps
// at its own sizes. QML binds `size`, `hasGeometry` and `geometryWidth` and reads the rest.
class AppHeaderMetrics : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int size READ size WRITE setSize NOTIFY changed)
    Q_PROPERTY(bool hasGeometry READ hasGeometry WRITE setHasGeometry NOTIFY changed)
    Q_PROPERTY(double geometryWidth READ geometryWidth WRITE setGeometryWidth NOTIFY changed)
    Q_PROPERTY(double logoSize READ logoSize NOTIFY changed)
    Q_PROPERTY(double logoCornerRadius READ logoCornerRadius NOTIFY changed)
    Q_PROPERTY(double spacing READ spacing NOTIFY changed)
    Q_PROPERTY(double titleFontSize READ titleFontSize NOTIFY changed)
    Q_PROPERTY(double taglineFontSize READ taglineFontSize NOTIFY changed)
    Q_PROPERTY(bool showsTexts READ showsTexts NOTIFY changed)

public:
    struct Metrics {
        double logoSize;
        double logoCornerRadius;
        double spacing;
        double titleFontSize;
        double taglineFontSize;
        bool showsTexts;
    };

    // `width` is the width of the enclosing geometry, when there is one.
    static Metrics metrics(AppHeaderSize::Value size, std::optional<double> width);

    using QObject::QObject;

    int size() const { return m_size; }
    void setSize(int size);
    bool hasGeometry() const { return m_hasGeometry; }
    void setHasGeometry(bool has);
    double geometryWidth() const { return m_width; }
    void setGeometryWidth(double width);

    double logoSize() const { return current().logoSize; }
    double logoCornerRadius() const { return current().logoCornerRadius; }
    double spacing() const { return current().spacing; }
    double titleFontSize() const { return current().titleFontSize; }
    double taglineFontSize() const { return current().taglineFontSize; }
    bool showsTexts() const { return current().showsTexts; }

signals:
    void changed();

private:
    Metrics current() const;

    int m_size = AppHeaderSize::Launch;
    bool m_hasGeometry = false;
    double m_width = 0;
};
