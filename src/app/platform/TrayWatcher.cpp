/*
 * Detects a tray host in two ways. One is over D-Bus: the code checks that the
 * StatusNotifierWatcher name is registered, then reads its IsStatusNotifierHostRegistered
 * property. The other is on X11: it asks the X server for the owner of the
 * `_NET_SYSTEM_TRAY_S<screen>` selection, through xcb functions bound at run time. start() sets
 * `watching_`, creates the service watcher once, subscribes to the host-registered signal and,
 * when an X connection exists, records the current owner and starts polling. stop() clears the
 * flag, stops the timer and drops the subscription but keeps the service watcher, so every path
 * that emits trayAppeared checks `watching_` first.
 */
#include "app/platform/TrayWatcher.h"

#include <QByteArray>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/Log.h"
#include "base/SharedLibrary.h"

namespace meterly {

namespace {

// Timeout for both the blocking and the asynchronous property query.
constexpr int busTimeoutMs = 2000;

// The few calls of the X client library that ask for a selection's owner. The library is the
// one Qt's X11 platform has loaded already; nothing here links against it.
struct Xcb {
  decltype(&xcb_intern_atom) internAtom = nullptr;
  decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
  decltype(&xcb_get_selection_owner) getSelectionOwner = nullptr;
  decltype(&xcb_get_selection_owner_reply) getSelectionOwnerReply = nullptr;

  // The lambda runs only on the first call. Its result, the bound table or null, is kept for every
  // later call, so a failed bind is never retried. The `&&` chain stops at the first symbol that
  // fails to bind.
  static const Xcb* get() {
    static const Xcb* const loaded = [] () -> const Xcb* {
      static const SharedLibrary library("libxcb.so.1");
      static Xcb xcb;
      const bool bound = library.bind(xcb.internAtom, "xcb_intern_atom") &&
                         library.bind(xcb.internAtomReply, "xcb_intern_atom_reply") &&
                         library.bind(xcb.getSelectionOwner, "xcb_get_selection_owner") &&
                         library.bind(xcb.getSelectionOwnerReply, "xcb_get_selection_owner_reply");
      return bound ? &xcb : nullptr;
    }();
    return loaded;
  }
};

// The screen number of the display name (":0.1" is screen 1); 0 when it names none.
int screenOfDisplay(const QByteArray& display) {
  // Traces: "host:0.1" gives colon 4, dot 6 and "1", so screen 1. ":0" has no dot and gives 0. A
  // negative or non-numeric screen part also gives 0.
  const int colon = display.lastIndexOf(':');
  if (colon < 0) return 0;
  const int dot = display.indexOf('.', colon);
  if (dot < 0) return 0;
  bool ok = false;
  const int screen = display.mid(dot + 1).toInt(&ok);
  return ok && screen >= 0 ? screen : 0;
}

// Null when there is no application object or the platform is not X11. Callers use this to skip
// everything X-related.
xcb_connection_t* xcbConnection() {
  auto* x11 = qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

// Whether the X display has an XEmbed tray manager (an owner of the tray selection).
bool trayManagerOwnsSelection() {
  xcb_connection_t* connection = xcbConnection();
  // The library is bound only once an X connection exists, so a non-X11 session never looks it up.
  const Xcb* xcb = connection != nullptr ? Xcb::get() : nullptr;
  if (xcb == nullptr) return false;
  // The screen number comes from the DISPLAY variable, not from the connection, so ":0.1" asks for
  // `_NET_SYSTEM_TRAY_S1`.
  const std::string name =
      "_NET_SYSTEM_TRAY_S" + std::to_string(screenOfDisplay(qgetenv("DISPLAY")));
  // xcb replies are malloc'd, so each one is held with std::free as its deleter. A null reply
  // reads as no tray.
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb->internAtomReply(connection,
                           xcb->internAtom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()),
                           nullptr),
      &std::free);
  if (!atom) return false;
  std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
      xcb->getSelectionOwnerReply(connection, xcb->getSelectionOwner(connection, atom->atom), nullptr),
      &std::free);
  // XCB_NONE means the selection exists but nobody holds it.
  return owner && owner->owner != XCB_NONE;
}

// Builds a Properties.Get call. The property's value comes back as the first argument, wrapped in
// a QDBusVariant.
QDBusMessage hostRegisteredQuery() {
  QDBusMessage query = QDBusMessage::createMethodCall(
      QString::fromLatin1(TrayWatcher::watcherService), QString::fromLatin1(TrayWatcher::watcherPath),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  query.setArguments({QString::fromLatin1(TrayWatcher::watcherInterface),
                      QStringLiteral("IsStatusNotifierHostRegistered")});
  return query;
}

bool answersTrue(const QDBusMessage& answer) {
  // An error reply or an empty argument list counts as "no host" rather than failing.
  if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) return false;
  return answer.arguments().first().value<QDBusVariant>().variant().toBool();
}

}  // namespace

TrayWatcher::TrayWatcher(QObject* parent) : TrayWatcher(QDBusConnection::sessionBus(), parent) {}

TrayWatcher::TrayWatcher(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {
  selectionTimer_.setInterval(selectionPollMs);
  connect(&selectionTimer_, &QTimer::timeout, this, &TrayWatcher::pollSelection);
}

TrayWatcher::~TrayWatcher() = default;

// The bus is asked first; the X server is asked only when the bus says no.
bool TrayWatcher::trayPresent() { return statusNotifierHostPresent() || xembedTrayPresent(); }

bool TrayWatcher::statusNotifierHostPresent() {
  QDBusConnectionInterface* daemon = bus_.isConnected() ? bus_.interface() : nullptr;
  // Skips the blocking call entirely when no watcher name is on the bus.
  if (daemon == nullptr || !daemon->isServiceRegistered(QString::fromLatin1(watcherService))) return false;
  // Blocks the caller for up to busTimeoutMs.
  return answersTrue(bus_.call(hostRegisteredQuery(), QDBus::Block, busTimeoutMs));
}

bool TrayWatcher::xembedTrayPresent() { return trayManagerOwnsSelection(); }

void TrayWatcher::start() {
  // Calling start() twice does nothing the second time.
  if (watching_) return;
  watching_ = true;
  if (bus_.isConnected()) {
    // The service watcher is created once and outlives stop(). Its lambda therefore checks
    // `watching_` itself.
    if (serviceWatcher_ == nullptr) {
      serviceWatcher_ = new QDBusServiceWatcher(QString::fromLatin1(watcherService), bus_,
                                                QDBusServiceWatcher::WatchForRegistration, this);
      // A watcher that comes may have its host already, or get it a moment later (below).
      connect(serviceWatcher_, &QDBusServiceWatcher::serviceRegistered, this,
              [this] { if (watching_) askHostRegistered(); });
    }
    // The string-based connect requires onHostRegistered to be a slot. stop() must pass exactly
    // the same arguments to undo it. A failure here is only logged, and X polling still starts.
    if (!bus_.connect(QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
                      QString::fromLatin1(watcherInterface), QStringLiteral("StatusNotifierHostRegistered"),
                      this, SLOT(onHostRegistered()))) {
      qCWarning(lcDesktop, "cannot follow the tray watcher's hosts: %s",
                qUtf8Printable(bus_.lastError().message()));
    }
  }
  // X11 tells nobody when a tray manager takes the selection but the manager's own clients, so
  // its owner is asked for now and then.
  if (xcbConnection() != nullptr) {
    // Records the owner as it is now, so a tray already present at start() emits nothing; only a
    // later change from unowned to owned does.
    selectionOwned_ = trayManagerOwnsSelection();
    selectionTimer_.start();
  }
}

void TrayWatcher::stop() {
  if (!watching_) return;
  watching_ = false;
  selectionTimer_.stop();
  if (bus_.isConnected()) {
    bus_.disconnect(QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
                    QString::fromLatin1(watcherInterface), QStringLiteral("StatusNotifierHostRegistered"),
                    this, SLOT(onHostRegistered()));
  }
}

void TrayWatcher::onHostRegistered() {
  if (watching_) emit trayAppeared();
}

void TrayWatcher::askHostRegistered() {
  // Asynchronous, so the event loop is not blocked. The pending watcher is parented to this and
  // deleted after it finishes.
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(hostRegisteredQuery(), busTimeoutMs), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending] {
    pending->deleteLater();
    if (watching_ && answersTrue(pending->reply())) emit trayAppeared();
  });
}

// Traces: false then true emits. true then true stays quiet. true then false stores false, so a
// later return emits again.
void TrayWatcher::pollSelection() {
  const bool owned = trayManagerOwnsSelection();
  const bool appeared = owned && !selectionOwned_;
  selectionOwned_ = owned;
  if (appeared && watching_) emit trayAppeared();
}

}  // namespace meterly
