#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

// One shell command of the agent as a terminal block shows it. Looked up by `id` (the agent's
// call id); ids need not be unique and a lookup takes the first match.
struct ToolSession {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString command MEMBER command CONSTANT)
    Q_PROPERTY(QStringList output MEMBER output)
    Q_PROPERTY(bool isComplete MEMBER isComplete)
    Q_PROPERTY(QDateTime startTime MEMBER startTime CONSTANT)

public:
    QString id;
    QString command;       // the command line as shown to the user
    QStringList output;    // chunks in arrival order, each as received
    bool isComplete = false;
    QDateTime startTime;
};

Q_DECLARE_METATYPE(ToolSession)
