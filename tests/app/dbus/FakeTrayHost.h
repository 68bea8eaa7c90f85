#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <mutex>

namespace meterly::test {

// The tray side of the StatusNotifierItem protocol as Qt's tray backend sees it: the
// org.kde.StatusNotifierWatcher service with its host flag and the item registration.
class FakeStatusNotifierWatcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isStatusNotifierHostRegistered)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredStatusNotifierItems)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)

 public:
  bool isStatusNotifierHostRegistered() const { return hostRegistered_; }
  QStringList registeredStatusNotifierItems() const {
    std::lock_guard lock(mutex_);
    return items_;
  }
  int protocolVersion() const { return 0; }
  void setHostRegistered(bool registered) { hostRegistered_ = registered; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service) {
    {
      std::lock_guard lock(mutex_);
      items_ << service;
    }
    emit StatusNotifierItemRegistered(service);
  }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierItemUnregistered(const QString& service);
  void StatusNotifierHostRegistered();

 private:
  mutable std::mutex mutex_;
  QStringList items_;
  bool hostRegistered_ = false;
};

// A tray host that comes when the test says: the watcher on a connection and a thread of its own,
// so that blocking calls of the code under test (as Qt's tray check makes) get their answer.
class FakeTrayHost {
 public:
  FakeTrayHost() {
    thread_.start();
    watcher_.moveToThread(&thread_);
  }
  ~FakeTrayHost() {
    inThread([this] {
      if (bus_) {
        bus_->unregisterObject("/StatusNotifierWatcher");
        bus_->unregisterService("org.kde.StatusNotifierWatcher");
        QDBusConnection::disconnectFromBus(bus_->name());
        delete bus_;
        bus_ = nullptr;
      }
      watcher_.moveToThread(QCoreApplication::instance()->thread());
    });
    thread_.quit();
    thread_.wait();
  }

  // Registers the watcher on the bus, with a host already registered or not.
  bool appear(bool withHost) {
    bool done = false;
    inThread([&] {
      watcher_.setHostRegistered(withHost);
      bus_ = new QDBusConnection(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                               QStringLiteral("fake-tray-host")));
      done = bus_->registerObject("/StatusNotifierWatcher", &watcher_, QDBusConnection::ExportAllContents) &&
             bus_->registerService("org.kde.StatusNotifierWatcher");
    });
    return done;
  }

  // A host registers with the watcher, which says so.
  void hostRegisters() {
    inThread([&] {
      watcher_.setHostRegistered(true);
      emit watcher_.StatusNotifierHostRegistered();
    });
  }

  QStringList items() const { return watcher_.registeredStatusNotifierItems(); }

 private:
  template <typename F>
  void inThread(F f) {
    QMetaObject::invokeMethod(&watcher_, f, Qt::BlockingQueuedConnection);
  }

  QThread thread_;
  FakeStatusNotifierWatcher watcher_;
  QDBusConnection* bus_ = nullptr;
};

}  // namespace meterly::test
