/*
 * Supplies records with ids and creation times from the system clock.
 */
#include "RecordClock.h"

#include <QDateTime>
#include <QUuid>

namespace RecordClock {

qint64 nowSeconds()
{
    // For example, 1700000000999 ms becomes 1700000000.999 and then 1700000000.
    return truncateSeconds(QDateTime::currentMSecsSinceEpoch() / 1000.0);
}

qint64 truncateSeconds(double secondsSinceEpoch)
{
    return static_cast<qint64>(secondsSinceEpoch);
}

QString newUuidString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace RecordClock
