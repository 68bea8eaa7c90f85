#include "app/views/settings/SettingsServices.h"

#include <QThreadPool>

#include "BuildInfo.h"
#include "app/WorkerPool.h"
#include "platform/Autostart.h"
#include "providers/Sources.h"

namespace meterly {

SettingsServices SettingsServices::live() {
  SettingsServices services;
  services.storeSecret = [](ProviderKind kind, const std::optional<std::string>& value,
                            std::string* failure) {
    return Sources::storeSecret(kind, value, failure);
  };
  // One thread, which the app waits for when it ends: the keyring sees the user's changes in the
  // order they were made, also a save just before quitting.
  services.runKeyringJob = [](std::function<void()> job) {
    WorkerPool::start(WorkerPool::serial(), "keyring:store", std::move(job));
  };
  services.launchAtLogin = [] { return Autostart::isEnabled(); };
  services.setLaunchAtLogin = [](bool on) {
    return on ? Autostart::enable(Autostart::programForThisProcess()) : Autostart::disable();
  };
  services.feedbackEmail = BuildInfo::feedbackEmail;
  services.locale = QLocale();
  return services;
}

}  // namespace meterly
