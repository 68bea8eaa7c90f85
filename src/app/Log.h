#pragma once

#include <QLoggingCategory>

// The app's log categories. Messages go to standard error (the journal keeps them for a
// desktop session); they never carry a secret or a setting's value.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)  // meterly.settings: writes of the defaults store
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)   // meterly.desktop: the desktop's portal and tray
Q_DECLARE_LOGGING_CATEGORY(lcKeyring)   // meterly.keyring: reads and stores of the Admin API key
Q_DECLARE_LOGGING_CATEGORY(lcWorker)    // meterly.worker: background jobs that threw or whose sources said nothing
Q_DECLARE_LOGGING_CATEGORY(lcAlerts)    // meterly.alerts: usage alerts the desktop did not take
