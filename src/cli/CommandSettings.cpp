/*
 * Reads the command-line modes' settings from the user's standard defaults store through
 * storedOrDefault, so a missing value yields the settings table's default.
 */
#include "cli/CommandSettings.h"

#include "core/model/StoredSettings.h"

namespace meterly::CommandSettings {

double anthropicBudget() {
  return storedOrDefault<Setting::anthropicBudget>(DefaultsStore::standard());
}

std::optional<std::string> customRadarURL() {
  std::string stored = storedOrDefault<Setting::customRadarURL>(DefaultsStore::standard());
  if (stored.empty()) return std::nullopt;
  return stored;
}

}  // namespace meterly::CommandSettings
