#include "app/views/settings/SettingsServices.h"

#include <QThreadPool>

#include "BuildInfo.h"
#include "platform/Autostart.h"
#include "platform/SecretStore.h"

namespace meterly {

SettingsServices SettingsServices::live() {
  SettingsServices services;
  services.storeKey = [](const std::optional<std::string>& key) {
    return SecretStore::set(key, SecretStore::adminKeyAccount);
  };
  services.runKeyringJob = [](std::function<void()> job) {
    // One thread: the keyring sees the user's changes in the order they were made.
    static QThreadPool* const queue = [] {
      auto* pool = new QThreadPool;
      pool->setMaxThreadCount(1);
      pool->setExpiryTimeout(30000);
      return pool;
    }();
    queue->start(std::move(job));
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
