#pragma once

#include <QSettings>

// The application's settings file ("Zelbit.apiHost", "currentChat.id", "tryHardMode"), opened
// once on first use and then shared. Secrets never go here: the API key lives in the keyring.
QSettings &sharedUserDefaults();
