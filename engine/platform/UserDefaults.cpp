/*
 * Creates one QSettings on first call, so the application's organization and name must be set
 * before that.
 */
#include "UserDefaults.h"

QSettings &sharedUserDefaults()
{
    static QSettings settings;
    return settings;
}
