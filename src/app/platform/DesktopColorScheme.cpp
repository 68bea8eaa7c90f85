#include "app/platform/DesktopColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace meterly {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Read() wraps the value in one more variant than ReadOne(); take whatever is inside.
std::optional<unsigned> unwrap(QVariant value) {
  for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>() &&
                      value.userType() == qMetaTypeId<QDBusVariant>();
       ++depth) {
    value = value.value<QDBusVariant>().variant();
  }
  bool ok = false;
  const unsigned number = value.toUInt(&ok);
  if (!ok) return std::nullopt;
  return number;
}

}  // namespace

DesktopColorScheme& DesktopColorScheme::shared() {
  static auto* scheme = new DesktopColorScheme(qApp);
  return *scheme;
}

DesktopColorScheme::DesktopColorScheme(QObject* parent) : QObject(parent) {
  if (qApp != nullptr) qApp->installEventFilter(this);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    askPortal();
  }
}

void DesktopColorScheme::askPortal() {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
  call << kGroup << kKey;
  // The answer comes later; until then the palette decides.
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 2000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    const QDBusPendingReply<QVariant> reply = *w;
    if (!reply.isError()) setPortalPreference(unwrap(reply.value()));
    w->deleteLater();
  });
}

void DesktopColorScheme::onSettingChanged(const QString& group, const QString& key,
                                          const QDBusVariant& value) {
  if (group == kGroup && key == kKey) setPortalPreference(unwrap(value.variant()));
}

std::optional<bool> DesktopColorScheme::darkFromPortal(std::optional<unsigned> preference) {
  if (preference == 1u) return true;
  if (preference == 2u) return false;
  return std::nullopt;
}

void DesktopColorScheme::setPortalPreference(std::optional<unsigned> preference) {
  const bool before = isDark();
  portal_ = preference;
  if (isDark() != before) emit changed();
}

void DesktopColorScheme::overrideDark(std::optional<bool> dark) {
  const bool before = isDark();
  override_ = dark;
  if (isDark() != before) emit changed();
}

bool DesktopColorScheme::paletteIsDark() const {
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool DesktopColorScheme::isDark() const {
  if (override_) return *override_;
  if (const std::optional<bool> portal = darkFromPortal(portal_)) return *portal;
  return paletteIsDark();
}

bool DesktopColorScheme::eventFilter(QObject* watched, QEvent* event) {
  if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) emit changed();
  return QObject::eventFilter(watched, event);
}

}  // namespace meterly
