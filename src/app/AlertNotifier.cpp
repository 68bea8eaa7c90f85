/*
 * Shows usage alerts as desktop notifications through the notification service's D-Bus methods
 * (GetServerInformation, GetCapabilities, Notify) and follows clicks on them. The constructor
 * subscribes to the ActionInvoked and NotificationClosed signals, then asks the server for its
 * capabilities and its status. Each delivery first refreshes the status, then posts the events one
 * at a time, sending each Notify only after the reply to the one before. Each returned id is
 * remembered with the replying service and the vendor, so that only that service's signals act on
 * it. The markup capability decides whether bodies are escaped.
 */
#include "app/AlertNotifier.h"

#include "app/Log.h"
#include "core/model/SourceTraits.h"
#include "core/util/Shell.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QStringList>
#include <QProcessEnvironment>
#include <QVariantMap>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace meterly {

namespace {

// Every D-Bus call here uses this timeout; when it runs out, the watcher finishes with an error.
constexpr int callTimeoutMs = 10000;
constexpr std::size_t maxIssued = 256;  // clicks are only followed for this many recent ids

// Builds a call on the notification service's object and interface; the caller sets the arguments.
QDBusMessage notificationsCall(const char* method) {
  return QDBusMessage::createMethodCall(AlertNotifier::serviceName, AlertNotifier::objectPath,
                                        AlertNotifier::interfaceName, method);
}

// Exactly one of the two hints is set: a sound name to play, or a request to stay silent.
QVariantMap soundHints(bool soundEnabled) {
  QVariantMap hints;
  if (soundEnabled) {
    hints.insert("sound-name", QString(AlertNotifier::soundName));
  } else {
    hints.insert("suppress-sound", true);
  }
  return hints;
}

// An executable file named `name` in an absolute, trusted PATH entry.
std::optional<QString> findExecutable(const QString& name) {
  // Without PATH there is nowhere to search, so no tool is found.
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  const auto found = Shell::findExecutable(name.toStdString(), path);
  if (!found) return std::nullopt;
  return QString::fromStdString(*found);
}

struct SettingsTool {
  const char* desktop;  // a name in XDG_CURRENT_DESKTOP
  const char* program;
  QStringList arguments;
};

// The notification settings of the running desktop, when it has a known tool for them.
std::optional<std::pair<QString, QStringList>> notificationSettingsTool() {
  // The variable may name several desktops, as in "ubuntu:GNOME". They are tried in that order
  // against the table below, case-insensitively; here "ubuntu" matches nothing, and "GNOME" wins
  // if gnome-control-center is found on PATH.
  const QStringList desktops =
      QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP")).split(':', Qt::SkipEmptyParts);
  const SettingsTool tools[] = {
      {"GNOME", "gnome-control-center", {"notifications"}},
      {"Unity", "gnome-control-center", {"notifications"}},
      {"KDE", "systemsettings", {"kcm_notifications"}},
      {"XFCE", "xfce4-notifyd-config", {}},
  };
  // The desktops form the outer loop, so the environment's order decides, not the table's.
  for (const QString& desktop : desktops) {
    for (const auto& tool : tools) {
      if (desktop.compare(tool.desktop, Qt::CaseInsensitive) != 0) continue;
      if (auto program = findExecutable(tool.program)) {
        return std::make_pair(*program, tool.arguments);
      }
    }
  }
  return std::nullopt;
}

}  // namespace

AlertNotifier::AlertNotifier(QObject* parent) : AlertNotifier(QDBusConnection::sessionBus(), parent) {}

AlertNotifier::AlertNotifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {
  // Without a bus, the status stays unavailable and no signals are connected; the destructor tests
  // the same condition so that its disconnects match.
  if (!bus_.isConnected()) {
    permissionStatus_ = AlertPermissionStatus::unavailable;
    return;
  }
  // Any sender reaches the slots, which accept only the server that issued the id.
  bus_.connect(QString(), objectPath, interfaceName, "ActionInvoked", this,
               SLOT(handleActionInvoked(uint, QString, QDBusMessage)));
  bus_.connect(QString(), objectPath, interfaceName, "NotificationClosed", this,
               SLOT(handleNotificationClosed(uint, uint, QDBusMessage)));
  // Both calls are asynchronous; the capabilities are asked again once a refresh gets an answer.
  askCapabilities();
  refreshPermissionStatus();
}

AlertNotifier::~AlertNotifier() {
  if (!bus_.isConnected()) return;
  bus_.disconnect(QString(), objectPath, interfaceName, "ActionInvoked", this,
                  SLOT(handleActionInvoked(uint, QString, QDBusMessage)));
  bus_.disconnect(QString(), objectPath, interfaceName, "NotificationClosed", this,
                  SLOT(handleNotificationClosed(uint, uint, QDBusMessage)));
}

void AlertNotifier::setPermissionStatus(AlertPermissionStatus status) {
  // A signal is sent only on a change, so refreshes that give the same status stay silent.
  if (permissionStatus_ == status) return;
  permissionStatus_ = status;
  emit permissionStatusChanged();
}

// Authorized means only that the server answered. done runs after the status is set: at once when
// there is no bus, otherwise when the reply arrives.
void AlertNotifier::refreshPermissionStatus(std::function<void(AlertPermissionStatus)> done) {
  if (!bus_.isConnected()) {
    setPermissionStatus(AlertPermissionStatus::unavailable);
    if (done) done(permissionStatus_);
    return;
  }
  // Any answer from the server will do; calling it also starts an activatable one.
  auto* watcher = new QDBusPendingCallWatcher(
      bus_.asyncCall(notificationsCall("GetServerInformation"), callTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, watcher, done = std::move(done)] {
            // deleteLater keeps the watcher alive for the rest of this lambda.
            watcher->deleteLater();
            setPermissionStatus(watcher->isError() ? AlertPermissionStatus::unavailable
                                                   : AlertPermissionStatus::authorized);
            // A server that came after the first question is asked now.
            if (!watcher->isError()) askCapabilities();
            if (done) done(permissionStatus_);
          });
}

void AlertNotifier::askCapabilities() {
  // Once the markup support is known it is not asked again, and the flag keeps the constructor and
  // a refresh from asking at the same time.
  if (bodyMarkup_ || askingCapabilities_ || !bus_.isConnected()) return;
  askingCapabilities_ = true;
  auto* watcher = new QDBusPendingCallWatcher(
      bus_.asyncCall(notificationsCall("GetCapabilities"), callTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
    watcher->deleteLater();
    askingCapabilities_ = false;
    const QDBusPendingReply<QStringList> reply = *watcher;
    // Without an answer bodies stay escaped, and the next server that answers is asked.
    if (reply.isError()) return;
    // Stays unset until a server answers, and true only when it lists body-markup.
    bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
  });
}

void AlertNotifier::ensureAuthorized(std::function<void(bool)> done) {
  refreshPermissionStatus([done = std::move(done)](AlertPermissionStatus status) {
    done(status == AlertPermissionStatus::authorized);
  });
}

// For servers that read markup, so text shows literally: "<b>" is sent as "&lt;b&gt;".
QString AlertNotifier::escapeBody(const std::string& text) {
  return QString::fromStdString(text).toHtmlEscaped();
}

QString AlertNotifier::bodyFor(const std::string& text, std::optional<bool> bodyMarkup) {
  // Text goes raw only when the server is known not to read markup; unknown and true both escape,
  // so bodies are escaped until the capabilities arrive.
  return bodyMarkup == false ? QString::fromStdString(text) : escapeBody(text);
}

QList<QVariant> AlertNotifier::notifyArguments(const UsageAlertEvent& event, bool soundEnabled,
                                               std::optional<bool> bodyMarkup) {
  QVariantMap hints = soundHints(soundEnabled);
  // Critical and exhausted alerts go out at urgency 2 (critical), all others at 1 (normal).
  const bool urgent =
      event.kind == UsageAlertEventKind::critical || event.kind == UsageAlertEventKind::exhausted;
  hints.insert("urgency", QVariant::fromValue<uchar>(urgent ? 2 : 1));
  // In Notify's order: app name; replaces id 0 for a new notification; no icon; summary; body;
  // actions as key/label pairs, where "default" is the click; hints; and expiry -1, the server's
  // default.
  return {QString(appName),
          0u,
          QString(),
          QString::fromStdString(event.title),
          bodyFor(event.body, bodyMarkup),
          QStringList{"default", "查看"},
          hints,
          -1};
}

void AlertNotifier::deliver(const std::vector<UsageAlertEvent>& events, bool soundEnabled,
                            std::function<void(const Accepted&)> done) {
  // No events means no bus call at all, and done gets an empty result.
  if (events.empty()) {
    if (done) done({});
    return;
  }
  // The events and results are shared by the chain of callbacks so that they outlive this call.
  // There is one result per event, and each starts false.
  auto queue = std::make_shared<std::vector<UsageAlertEvent>>(events);
  auto accepted = std::make_shared<Accepted>(events.size(), false);
  ensureAuthorized([this, queue, accepted, soundEnabled, done = std::move(done)](bool authorized) mutable {
    // With no server, every entry stays false.
    if (!authorized) {
      noteRefusal(QStringLiteral("no notification server answers"));
      if (done) done(*accepted);
      return;
    }
    postNext(queue, accepted, 0, soundEnabled, std::move(done));
  });
}

// Recurses through reply callbacks, so posts go out in the events' order, one at a time, and done
// fires once, after the last index.
void AlertNotifier::postNext(std::shared_ptr<std::vector<UsageAlertEvent>> events,
                             std::shared_ptr<Accepted> accepted, std::size_t index,
                             bool soundEnabled, std::function<void(const Accepted&)> done) {
  if (index >= events->size()) {
    if (done) done(*accepted);
    return;
  }
  const UsageAlertEvent& event = (*events)[index];
  QDBusMessage call = notificationsCall("Notify");
  // The markup support is read at each post, so an answer that arrives partway through changes the
  // bodies that follow.
  call.setArguments(notifyArguments(event, soundEnabled, bodyMarkup_));
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, callTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, watcher, events, accepted, index, soundEnabled, done = std::move(done)]() mutable {
            watcher->deleteLater();
            QDBusPendingReply<uint> reply = *watcher;
            // A refused request is passed over; the rest are still posted.
            if (reply.isError()) {
              // Only the first refusal in a row is logged; the next success resets the flag.
              noteRefusal(reply.error().name() + QStringLiteral(": ") + reply.error().message());
            } else {
              (*accepted)[index] = true;
              refusalLogged_ = false;
              // Keeps the replying service's bus name so that later signals can be matched to it.
              remember(reply.value(), reply.reply().service(), (*events)[index].vendor);
            }
            postNext(std::move(events), std::move(accepted), index + 1, soundEnabled,
                     std::move(done));
          });
}

void AlertNotifier::noteRefusal(const QString& why) {
  // One warning per run of refusals, not one per alert.
  if (refusalLogged_) return;
  refusalLogged_ = true;
  qCWarning(lcAlerts, "a usage alert was not shown (%s); it is offered again after the next refresh",
            qUtf8Printable(why));
}

void AlertNotifier::remember(uint id, const QString& server, Vendor vendor) {
  // Without a sender name no signal could ever match, so nothing is kept.
  if (server.isEmpty()) return;
  // An id issued again keeps its place but gets a new entry. The oldest are dropped first: the
  // 257th distinct id pushes out the first.
  if (!issued_.contains(id)) issuedOrder_.push_back(id);
  issued_[id] = Issued{server, vendor};
  while (issuedOrder_.size() > maxIssued) {
    issued_.erase(issuedOrder_.front());
    issuedOrder_.erase(issuedOrder_.begin());
  }
}

void AlertNotifier::handleActionInvoked(uint id, const QString& actionKey,
                                        const QDBusMessage& message) {
  const auto it = issued_.find(id);
  // Only the server that gave us the id speaks for it; anyone else on the bus is ignored.
  if (it == issued_.end() || message.service() != it->second.server) return;
  // Only the default action, the click on the notification, selects a vendor.
  if (actionKey != QLatin1String("default")) return;
  const Vendor vendor = it->second.vendor;
  if (onSelectVendor) onSelectVendor(vendor);
  emit activationRequested();
}

void AlertNotifier::handleNotificationClosed(uint id, uint /*reason*/,
                                             const QDBusMessage& message) {
  const auto it = issued_.find(id);
  if (it == issued_.end() || message.service() != it->second.server) return;
  // A closed notification is forgotten, so later signals for its id are ignored; the reason is not
  // used.
  issued_.erase(it);
  issuedOrder_.erase(std::remove(issuedOrder_.begin(), issuedOrder_.end(), id),
                     issuedOrder_.end());
}

void AlertNotifier::sendTestNotification(int warningThreshold, int criticalThreshold,
                                         bool soundEnabled,
                                         std::function<void(AlertTestResult)> done) {
  // The test notification has no actions and is not remembered, so a click on it does nothing.
  refreshPermissionStatus([this, warningThreshold, criticalThreshold, soundEnabled,
                           done = std::move(done)](AlertPermissionStatus status) mutable {
    if (status == AlertPermissionStatus::unavailable) {
      done(AlertTestResult::failed("请在提供系统通知服务的桌面会话中测试系统通知"));
      return;
    }
    if (status != AlertPermissionStatus::authorized) {
      // Denied has its own result; any other status that is not authorized is reported as a
      // failure.
      done(status == AlertPermissionStatus::denied ? AlertTestResult::denied()
                                                   : AlertTestResult::failed("未获得系统通知权限"));
      return;
    }
    const std::string body = "通知通道正常：当前预警线 ≤ " + std::to_string(warningThreshold) +
                             "%，紧急线 ≤ " + std::to_string(criticalThreshold) + "%。";
    QDBusMessage call = notificationsCall("Notify");
    call.setArguments({QString(appName), 0u, QString(), QStringLiteral("Meterly 用量警告测试"),
                       bodyFor(body, bodyMarkup_), QStringList(), soundHints(soundEnabled), -1});
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [watcher, done = std::move(done)] {
              watcher->deleteLater();
              if (watcher->isError()) {
                done(AlertTestResult::failed(watcher->error().message().toStdString()));
              } else {
                done(AlertTestResult::sent());
              }
            });
  });
}

bool AlertNotifier::canOpenSystemNotificationSettings() const {
  // Worked out on every call, so it follows the current environment and PATH.
  return notificationSettingsTool().has_value();
}

void AlertNotifier::openSystemNotificationSettings() const {
  const auto tool = notificationSettingsTool();
  if (!tool) return;
  QProcess process;
  process.setProgram(tool->first);
  process.setArguments(tool->second);
  // Our own secrets stay with us.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The variable of each source that has a secret is removed from the tool's copy of the
  // environment before it starts.
  for (const SourceTraits& source : allSourceTraits()) {
    if (source.hasSecret()) environment.remove(QString::fromUtf8(source.secret.environmentVariable));
  }
  process.setProcessEnvironment(environment);
  // The tool runs on its own; whether it starts is not checked.
  process.startDetached();
}

}  // namespace meterly
