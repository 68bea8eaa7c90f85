#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace meterly {

// One tray app per user and desktop session. The first start owns the session-bus name
// `io.meterly.Meterly` and answers `ShowPanel` on its object; a later start finds the name taken,
// asks the owner to open its panel and ends. Without a session bus every start runs on its own.
class SingleInstance : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "io.meterly.Meterly")

 public:
  static constexpr const char* serviceName = "io.meterly.Meterly";
  static constexpr const char* objectPath = "/io/meterly/Meterly";
  static constexpr const char* interfaceName = "io.meterly.Meterly";

  enum class Claim {
    owner,       // this start owns the name and answers other starts
    handedOver,  // another start owns it and has been asked to open its panel
    noBus,       // no session bus: this start runs on its own
    noAnswer,    // the name is owned, but its owner did not take the request
  };

  // On the session bus.
  explicit SingleInstance(QObject* parent = nullptr);
  // On the given bus (tests use a second connection as a second start).
  explicit SingleInstance(const QDBusConnection& bus, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Takes the name, or hands the start over to its owner. Blocks for one bus round trip, or for
  // the owner's answer (a few seconds at most).
  Claim claim();
  // The bus error of a `noAnswer` claim.
  QString lastError() const { return lastError_; }

 public slots:
  // What another start calls (exported on our object only).
  Q_SCRIPTABLE void ShowPanel();

 signals:
  // Another start asked for the panel.
  void showPanelRequested();

 private:
  QDBusConnection bus_;
  bool registered_ = false;
  QString lastError_;
};

}  // namespace meterly
