#pragma once

#include <optional>
#include <string>

namespace meterly::CommandSettings {

// The settings the command-line modes read from the user's defaults store, under the keys and
// with the defaults of the settings table. The modes write nothing there.

// The Admin API budget in US dollars a month; 0 means none.
double anthropicBudget();

// The user's own radar address as stored; an empty text counts as none (it is not trimmed).
std::optional<std::string> customRadarURL();

}  // namespace meterly::CommandSettings
