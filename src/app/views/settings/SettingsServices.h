#pragma once

#include <QLocale>

#include <functional>
#include <optional>
#include <string>

#include "core/model/ProviderKind.h"

namespace meterly {

// What the settings page calls outside the panel. `live()` gives the real ones; tests give fakes.
struct SettingsServices {
  // Stores the secret of a source (the Admin API key) in the keyring, or removes it when given
  // nothing; false when the keyring refused or is missing, with why in the `std::string*`. May
  // block: it runs through `runKeyringJob`.
  std::function<bool(ProviderKind, const std::optional<std::string>&, std::string*)> storeSecret;
  // Runs keyring jobs off the UI thread, one after another in the order given (a save and a
  // clear in quick succession must reach the keyring in that order).
  std::function<void(std::function<void()>)> runKeyringJob;
  // Start at login: whether it is on, and switching it (nothing on success, else the failure's
  // text).
  std::function<bool()> launchAtLogin;
  std::function<std::optional<std::string>(bool on)> setLaunchAtLogin;
  // The maker's feedback address (empty: none configured).
  std::string feedbackEmail;
  // The locale numbers are typed in.
  QLocale locale;

  static SettingsServices live();
};

}  // namespace meterly
