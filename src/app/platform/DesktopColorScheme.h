#pragma once

#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace meterly {

// Whether the desktop prefers a dark appearance: the desktop portal's colour-scheme setting
// (org.freedesktop.appearance color-scheme) when it states a preference, else the lightness of
// the application palette's window colour. Follows changes of either.
class DesktopColorScheme : public QObject {
  Q_OBJECT

 public:
  // The process's one watcher, made on first use on the UI thread.
  static DesktopColorScheme& shared();

  explicit DesktopColorScheme(QObject* parent = nullptr);

  bool isDark() const;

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
  void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  void askPortal();
  bool paletteIsDark() const;

  std::optional<unsigned> portal_;
  std::optional<bool> override_;
};

}  // namespace meterly
