#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

namespace meterly::test {

// The desktop portal's Settings interface on its own connection to the session bus, holding one
// colour-scheme preference (1 dark, 2 light, 0 none): Read answers with it, and a change sends
// SettingChanged as the real portal does.
class FakePortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  static constexpr const char* path = "/org/freedesktop/portal/desktop";

  explicit FakePortal(uint preference)
      : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal")),
        preference_(preference) {}

  ~FakePortal() override {
    bus_.unregisterObject(path);
    bus_.unregisterService("org.freedesktop.portal.Desktop");
    QDBusConnection::disconnectFromBus(bus_.name());
  }

  bool start() {
    return bus_.registerObject(path, this, QDBusConnection::ExportAllSlots) &&
           bus_.registerService("org.freedesktop.portal.Desktop");
  }

  // Changes a setting and announces it.
  void announce(const QString& group, const QString& key, uint value) {
    if (group == "org.freedesktop.appearance" && key == "color-scheme") preference_ = value;
    QDBusMessage signal = QDBusMessage::createSignal(path, "org.freedesktop.portal.Settings",
                                                     "SettingChanged");
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    bus_.send(signal);
  }
  void setPreference(uint value) { announce("org.freedesktop.appearance", "color-scheme", value); }

 public slots:
  // Read wraps the value in a second variant, as the portal does.
  QDBusVariant Read(const QString& group, const QString& key) {
    if (group != "org.freedesktop.appearance" || key != "color-scheme") return QDBusVariant(QVariant(0u));
    return QDBusVariant(QVariant::fromValue(QDBusVariant(preference_)));
  }

 private:
  QDBusConnection bus_;
  uint preference_;
};

}  // namespace meterly::test
