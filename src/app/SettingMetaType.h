#pragma once

#include <QMetaType>

#include "core/model/SettingsTable.h"

// The settings table's names travel in Qt signals (`AppSettings::changed`).
Q_DECLARE_METATYPE(meterly::Setting)
