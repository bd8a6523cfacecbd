#pragma once

#include <QMetaType>
#include <QString>

// A transient notice: its style, its text and how many seconds it stays.
// Only a duration above 0 removes it automatically. Equal when all three fields are equal.
struct Toast {
    Q_GADGET
    Q_PROPERTY(ToastStyle type MEMBER type)
    Q_PROPERTY(QString message MEMBER message)
    Q_PROPERTY(double duration MEMBER duration)

public:
    enum ToastStyle { Error, Warning, Success, Info };
    Q_ENUM(ToastStyle)

    ToastStyle type = Info;
    QString message;
    double duration = 0;   // seconds

    friend bool operator==(const Toast &, const Toast &) = default;
};

using ToastStyle = Toast::ToastStyle;

Q_DECLARE_METATYPE(Toast)
