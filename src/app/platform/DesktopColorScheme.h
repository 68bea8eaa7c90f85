#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <optional>

namespace meterly {

// Whether the desktop prefers a dark appearance: the desktop portal's colour-scheme setting
// (org.freedesktop.appearance color-scheme) when it states a preference, else the lightness of
// the application palette's window colour. Follows changes of either while the app runs.
class DesktopColorScheme : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* portalService = "org.freedesktop.portal.Desktop";
  static constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
  static constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";

  // The process's one watcher, made on first use on the UI thread, on the session bus.
  static DesktopColorScheme& shared();

  explicit DesktopColorScheme(QObject* parent = nullptr);
  // On the given bus (tests use a private one with a fake portal).
  explicit DesktopColorScheme(const QDBusConnection& bus, QObject* parent = nullptr);

  bool isDark() const;
  // Whether the portal's change signal is subscribed to.
  bool followsPortal() const { return subscribed_; }

  // What the portal said: 1 dark, 2 light, 0 or absent no preference.
  void setPortalPreference(std::optional<unsigned> preference);
  // Tests: a fixed answer instead of the desktop's.
  void overrideDark(std::optional<bool> dark);

  // The portal's value of a setting: 1 means dark, 2 light, anything else no preference.
  static std::optional<bool> darkFromPortal(std::optional<unsigned> preference);

 signals:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  // SettingChanged(s namespace, s key, v value). Taken as a whole message: Qt 6.4 does not
  // deliver this signal to a slot declared with a QDBusVariant argument.
  void onSettingChanged(const QDBusMessage& message);

 private:
  void askPortal();
  bool paletteIsDark() const;

  QDBusConnection bus_;
  bool subscribed_ = false;
  std::optional<unsigned> portal_;
  std::optional<bool> override_;
};

}  // namespace meterly
