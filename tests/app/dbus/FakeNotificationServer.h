#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace meterly::test {

// A small notification server on its own connection to the session bus: it owns the
// org.freedesktop.Notifications name, keeps every Notify call and can send the signals a real
// server sends when the user clicks or closes a notification.
class FakeNotificationServer : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Received {
    QString appName;
    uint replacesId = 0;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
    uint id = 0;
  };

  explicit FakeNotificationServer(const QString& connectionName)
      : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {}

  ~FakeNotificationServer() override {
    bus_.unregisterObject("/org/freedesktop/Notifications");
    bus_.unregisterService("org.freedesktop.Notifications");
    QDBusConnection::disconnectFromBus(bus_.name());
  }

  bool start() {
    return bus_.registerObject("/org/freedesktop/Notifications", this,
                               QDBusConnection::ExportAllSlots |
                                   QDBusConnection::ExportAllSignals) &&
           bus_.registerService("org.freedesktop.Notifications");
  }

  QString uniqueName() const { return bus_.baseService(); }
  QDBusConnection& bus() { return bus_; }

  std::vector<Received> received;
  bool refuseNext = false;
  // What GetCapabilities answers, how often it was asked, and whether its answers wait for
  // answerCapabilities().
  QStringList capabilities{"actions", "body", "body-markup", "sound"};
  int capabilityRequests = 0;
  bool holdCapabilities = false;

  // Answers the GetCapabilities calls held back.
  void answerCapabilities() {
    for (const QDBusMessage& call : heldCapabilities_) bus_.send(call.createReply(capabilities));
    heldCapabilities_.clear();
  }
  std::size_t heldCapabilityRequests() const { return heldCapabilities_.size(); }

 public slots:
  uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
              const QString& summary, const QString& body, const QStringList& actions,
              const QVariantMap& hints, int timeout) {
    Q_UNUSED(appIcon);
    if (refuseNext) {
      refuseNext = false;
      sendErrorReply(QDBusError::Failed, "refused");
      return 0;
    }
    received.push_back({appName, replacesId, summary, body, actions, hints, timeout, nextId_});
    return nextId_++;
  }

  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    vendor = "Meterly tests";
    version = "1";
    specVersion = "1.2";
    return "fake-notifications";
  }

  QStringList GetCapabilities() {
    ++capabilityRequests;
    if (holdCapabilities) {
      setDelayedReply(true);
      heldCapabilities_.push_back(message());
      return {};
    }
    return capabilities;
  }

  void CloseNotification(uint id) { emit NotificationClosed(id, 3); }

 signals:
  void ActionInvoked(uint id, const QString& actionKey);
  void NotificationClosed(uint id, uint reason);

 private:
  QDBusConnection bus_;
  uint nextId_ = 41;
  std::vector<QDBusMessage> heldCapabilities_;
};

}  // namespace meterly::test
