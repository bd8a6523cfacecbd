#include "MessageRowRules.h"

QString MessageRowRules::rowKind(const QString &role)
{
    if (role == QLatin1String("new_session"))
        return QStringLiteral("newSession");
    if (role == QLatin1String("user"))
        return QStringLiteral("user");
    return QStringLiteral("assistant");
}
