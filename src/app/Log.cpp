/*
 * Defines the app's logging categories declared in the header, each under its dotted name.
 */
#include "app/Log.h"

// Qt's logging rules can turn each category on or off by this name.
Q_LOGGING_CATEGORY(lcSettings, "meterly.settings")
Q_LOGGING_CATEGORY(lcDesktop, "meterly.desktop")
Q_LOGGING_CATEGORY(lcKeyring, "meterly.keyring")
Q_LOGGING_CATEGORY(lcAlerts, "meterly.alerts")
Q_LOGGING_CATEGORY(lcWorker, "meterly.worker")
