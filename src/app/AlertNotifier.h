#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/alerts/UsageAlertEvent.h"
#include "core/model/ProviderKind.h"

namespace meterly {

// Whether desktop notifications can be shown. There is no per-application permission on a
// freedesktop desktop: a notification server that answers means authorized, none means
// unavailable.
enum class AlertPermissionStatus { unknown, notDetermined, authorized, denied, unavailable };

// The outcome of a test notification.
struct AlertTestResult {
  enum class Kind { failed, idle, sent, denied };
  Kind kind = Kind::idle;
  std::string message;  // failed only

  static AlertTestResult failed(std::string text) { return {Kind::failed, std::move(text)}; }
  static AlertTestResult idle() { return {}; }
  static AlertTestResult sent() { return {Kind::sent, {}}; }
  static AlertTestResult denied() { return {Kind::denied, {}}; }

  bool operator==(const AlertTestResult&) const = default;
};

// Posts usage alerts as desktop notifications (org.freedesktop.Notifications over the session
// bus) and turns a click on one of ours into a vendor selection. UI thread only; every bus call
// is asynchronous.
class AlertNotifier : public QObject {
  Q_OBJECT
  Q_PROPERTY(meterly::AlertPermissionStatus permissionStatus READ permissionStatus NOTIFY
                 permissionStatusChanged)

 public:
  static constexpr const char* serviceName = "org.freedesktop.Notifications";
  static constexpr const char* objectPath = "/org/freedesktop/Notifications";
  static constexpr const char* interfaceName = "org.freedesktop.Notifications";
  static constexpr const char* appName = "Meterly";
  // The sound a notification asks for when sound is on (freedesktop sound naming).
  static constexpr const char* soundName = "message-new-instant";

  // On the session bus.
  explicit AlertNotifier(QObject* parent = nullptr);
  // On the given bus (tests use a private one).
  explicit AlertNotifier(const QDBusConnection& bus, QObject* parent = nullptr);
  ~AlertNotifier() override;

  AlertPermissionStatus permissionStatus() const { return permissionStatus_; }
  // Whether the notification server reads bodies as markup ("body-markup" among its
  // capabilities); unknown until it has answered. Bodies are escaped unless it said no.
  std::optional<bool> bodyMarkup() const { return bodyMarkup_; }

  // Called with the vendor of a clicked usage notification.
  std::function<void(Vendor)> onSelectVendor;

  // Asks whether a notification server answers and publishes the result; `done` gets it.
  void refreshPermissionStatus(std::function<void(AlertPermissionStatus)> done = {});
  // `done(true)` when a notification server answers.
  void ensureAuthorized(std::function<void(bool)> done);
  // Which events the notification server took: one flag per event, in the events' order, true
  // only when Notify returned an id.
  using Accepted = std::vector<bool>;
  // Posts the events one after another, in order; a refused one is passed over and the rest are
  // still posted. Without a server nothing is posted. The first refusal is logged, the ones after
  // it only once a request has gone through again. An empty list touches nothing. `done` runs when
  // every request has been answered (or nothing was posted), with what was accepted.
  virtual void deliver(const std::vector<UsageAlertEvent>& events, bool soundEnabled,
                       std::function<void(const Accepted&)> done = {});
  virtual void sendTestNotification(int warningThreshold, int criticalThreshold, bool soundEnabled,
                                    std::function<void(AlertTestResult)> done);

  // The desktop's own notification settings tool, when one is installed.
  bool canOpenSystemNotificationSettings() const;
  void openSystemNotificationSettings() const;

  // The Notify arguments of one event (app name, replaces id, icon, summary, body, actions,
  // hints, time-out); the body escaped unless the server is known to take it as plain text.
  static QList<QVariant> notifyArguments(const UsageAlertEvent& event, bool soundEnabled,
                                         std::optional<bool> bodyMarkup = std::nullopt);
  // Markup-escaped body text (servers may read the body as a small markup language).
  static QString escapeBody(const std::string& text);
  // The body as a server with these capabilities reads it: escaped when it takes markup or when
  // that is not known yet, as it is otherwise.
  static QString bodyFor(const std::string& text, std::optional<bool> bodyMarkup);

 signals:
  void permissionStatusChanged();
  // A notification of ours was clicked: the app should come to the front.
  void activationRequested();

 private slots:
  void handleActionInvoked(uint id, const QString& actionKey, const QDBusMessage& message);
  void handleNotificationClosed(uint id, uint reason, const QDBusMessage& message);

 protected:
  void setPermissionStatus(AlertPermissionStatus status);

 private:
  struct Issued {
    QString server;  // the unique bus name of the server that gave the id
    Vendor vendor = Vendor::gpt;
  };

  void postNext(std::shared_ptr<std::vector<UsageAlertEvent>> events,
                std::shared_ptr<Accepted> accepted, std::size_t index, bool soundEnabled,
                std::function<void(const Accepted&)> done);
  // Asks the server once for its capabilities (again only while no answer has come).
  void askCapabilities();
  // Logs a refusal, unless one was logged since the last request that went through.
  void noteRefusal(const QString& why);
  void remember(uint id, const QString& server, Vendor vendor);

  QDBusConnection bus_;
  AlertPermissionStatus permissionStatus_ = AlertPermissionStatus::unknown;
  std::optional<bool> bodyMarkup_;
  bool askingCapabilities_ = false;
  std::map<uint, Issued> issued_;
  std::vector<uint> issuedOrder_;  // oldest first, to bound `issued_`
  bool refusalLogged_ = false;
};

}  // namespace meterly
