/*
 * Decides whether the desktop looks dark, checking in order a fixed answer from overrideDark, the
 * portal's colour-scheme value and the palette's window colour. The constructor filters
 * application events, subscribes to the portal's SettingChanged signal and starts an asynchronous
 * Read. Both the reply and later signals pass through unwrap into setPortalPreference, which emits
 * changed() when the answer flips; every palette change emits it too.
 */
#include "app/platform/DesktopColorScheme.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include "app/Log.h"

namespace meterly {
namespace {

const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Read() wraps the value in one more variant than ReadOne() and the change signal; take
// whatever is inside.
std::optional<unsigned> unwrap(QVariant value) {
  // Peels at most four QDBusVariant layers: a Read reply holding QDBusVariant(QDBusVariant(1))
  // takes two turns and leaves 1.
  for (int depth = 0; depth < 4 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth) {
    value = value.value<QDBusVariant>().variant();
  }
  bool ok = false;
  const unsigned number = value.toUInt(&ok);
  // A value that is not a number counts as no preference, so the palette decides.
  if (!ok) return std::nullopt;
  return number;
}

}  // namespace

DesktopColorScheme& DesktopColorScheme::shared() {
  // Made with the application object as parent, so it is destroyed along with that object.
  static auto* scheme = new DesktopColorScheme(qApp);
  return *scheme;
}

DesktopColorScheme::DesktopColorScheme(QObject* parent)
    : DesktopColorScheme(QDBusConnection::sessionBus(), parent) {}

DesktopColorScheme::DesktopColorScheme(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {
  // Installed before the bus check, so palette changes are still followed without a session bus.
  if (qApp != nullptr) qApp->installEventFilter(this);
  if (!bus_.isConnected()) return;
  subscribed_ = bus_.connect(QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
                             QString::fromLatin1(settingsInterface), QStringLiteral("SettingChanged"),
                             this, SLOT(onSettingChanged(QDBusMessage)));
  if (!subscribed_) {
    qCWarning(lcDesktop, "cannot follow the desktop portal's colour-scheme changes: %s",
              qPrintable(bus_.lastError().message()));
  }
  askPortal();
}

void DesktopColorScheme::askPortal() {
  QDBusMessage call =
      QDBusMessage::createMethodCall(QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
                                     QString::fromLatin1(settingsInterface), QStringLiteral("Read"));
  call << kGroup << kKey;
  // The answer comes later; until then the palette decides.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 2000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    const QDBusPendingReply<QVariant> reply = *w;
    // An error reply, the 2000 ms timeout included, leaves portal_ as it was.
    if (!reply.isError()) setPortalPreference(unwrap(reply.value()));
    w->deleteLater();
  });
}

void DesktopColorScheme::onSettingChanged(const QDBusMessage& message) {
  const QList<QVariant> arguments = message.arguments();
  if (arguments.size() < 3) return;
  // Changes to any other portal setting are ignored.
  if (arguments[0].toString() != kGroup || arguments[1].toString() != kKey) return;
  setPortalPreference(unwrap(arguments[2]));
}

std::optional<bool> DesktopColorScheme::darkFromPortal(std::optional<unsigned> preference) {
  if (preference == 1u) return true;
  if (preference == 2u) return false;
  return std::nullopt;
}

void DesktopColorScheme::setPortalPreference(std::optional<unsigned> preference) {
  // changed() fires only when the overall answer flips: with a light palette, going from 0 to 2
  // keeps isDark() false and emits nothing.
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
  // Lightness runs from 0 to 255; a window colour of #303030 has lightness 48 and counts as dark.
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
