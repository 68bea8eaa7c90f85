#include "app/platform/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>

namespace meterly {

namespace {

// How long a second start waits for the first one to answer.
constexpr int answerTimeoutMs = 5000;

}  // namespace

SingleInstance::SingleInstance(QObject* parent)
    : SingleInstance(QDBusConnection::sessionBus(), parent) {}

SingleInstance::SingleInstance(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {}

SingleInstance::~SingleInstance() {
  if (!registered_) return;
  bus_.unregisterObject(QString::fromLatin1(objectPath));
  bus_.unregisterService(QString::fromLatin1(serviceName));
}

SingleInstance::Claim SingleInstance::claim() {
  QDBusConnectionInterface* daemon = bus_.isConnected() ? bus_.interface() : nullptr;
  if (daemon == nullptr) return Claim::noBus;
  const QString service = QString::fromLatin1(serviceName);
  // Two tries: an owner that is just quitting gives the name up between our request and our call.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The object is in place before the name is ours, so that no request finds the name without it.
    if (!registered_ &&
        !bus_.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportScriptableSlots)) {
      lastError_ = bus_.lastError().message();
      return Claim::noAnswer;
    }
    registered_ = true;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = daemon->registerService(
        service, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
      // A bus that refuses names (a restricted or broken one) does not keep this start from running.
      bus_.unregisterObject(QString::fromLatin1(objectPath));
      registered_ = false;
      return Claim::noBus;
    }
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered) return Claim::owner;
    bus_.unregisterObject(QString::fromLatin1(objectPath));
    registered_ = false;

    const QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromLatin1(objectPath),
                                                             QString::fromLatin1(interfaceName),
                                                             QStringLiteral("ShowPanel"));
    const QDBusMessage answer = bus_.call(call, QDBus::Block, answerTimeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage) return Claim::handedOver;
    lastError_ = answer.errorMessage();
    if (answer.errorName() != QDBusError::errorString(QDBusError::ServiceUnknown) &&
        answer.errorName() != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
      return Claim::noAnswer;
    }
  }
  return Claim::noAnswer;
}

void SingleInstance::ShowPanel() { emit showPanelRequested(); }

}  // namespace meterly
