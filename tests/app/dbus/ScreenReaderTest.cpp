// The app under a screen reader: a desktop's accessibility bus (here this test's session bus,
// handed out by a stand-in for org.a11y.Bus that says a screen reader is on), a registry that
// tells the app's bridge that every event is listened to, and a reader that walks the app's whole
// accessibility tree again and again, as a screen reader browsing the panel does, while the app
// switches its pages by the keyboard and by the reader's press action on the header's buttons.
#include <QAccessible>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QKeyEvent>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>

#include "ChildTest.h"
#include "TestDisplay.h"
#include "app/MenuContentView.h"
#include "app/MeterlyApp.h"
#include "app/PanelWindow.h"
#include "app/QtTestApp.h"
#include "app/UsageStore.h"
#include "app/views/PanelHeader.h"
#include "app/views/PanelPages.h"
#include "support/MeterlyProcess.h"
#include "support/TempHome.h"

// An object on the accessibility bus: a bus name and a path.
struct AccessibleRef {
  QString service;
  QDBusObjectPath path;
};
Q_DECLARE_METATYPE(AccessibleRef)

// An event a client listens to: its bus name and the event's name ("object:", "focus:").
struct EventListener {
  QString service;
  QString event;
};
Q_DECLARE_METATYPE(EventListener)

inline QDBusArgument& operator<<(QDBusArgument& out, const AccessibleRef& ref) {
  out.beginStructure();
  out << ref.service << ref.path;
  out.endStructure();
  return out;
}
inline const QDBusArgument& operator>>(const QDBusArgument& in, AccessibleRef& ref) {
  in.beginStructure();
  in >> ref.service >> ref.path;
  in.endStructure();
  return in;
}
inline QDBusArgument& operator<<(QDBusArgument& out, const EventListener& listener) {
  out.beginStructure();
  out << listener.service << listener.event;
  out.endStructure();
  return out;
}
inline const QDBusArgument& operator>>(const QDBusArgument& in, EventListener& listener) {
  in.beginStructure();
  in >> listener.service >> listener.event;
  in.endStructure();
  return in;
}

namespace meterly::test {
namespace {

constexpr const char* kReaderService = "org.meterly.TestScreenReader";
constexpr const char* kReaderPath = "/org/meterly/reader";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kNullPath = "/org/a11y/atspi/null";

void registerTypes() {
  qDBusRegisterMetaType<AccessibleRef>();
  qDBusRegisterMetaType<QList<AccessibleRef>>();
  qDBusRegisterMetaType<EventListener>();
  qDBusRegisterMetaType<QList<EventListener>>();
}

// How far the reader has come: whole walks of the app's tree, and the objects read so far in the
// walk it is on.
struct ReaderProgress {
  std::atomic<int> walks{0};
  std::atomic<int> read{0};
};

// What the desktop's accessibility services answer, on this test's session bus: the bus's
// address and that a screen reader is on (org.a11y.Bus), the listened events and the embedding
// of the app's root (org.a11y.atspi.Registry), and how far the reader has come.
class AccessibilityServices : public QDBusVirtualObject {
 public:
  AccessibilityServices(QString address, const ReaderProgress* progress)
      : address_(std::move(address)), progress_(progress) {}

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString interface = message.interface();
    const QString member = message.member();
    QVariantList answer;
    if (interface == QLatin1String("org.a11y.Bus") && member == QLatin1String("GetAddress")) {
      answer << address_;
    } else if (interface == QLatin1String("org.freedesktop.DBus.Properties") &&
               member == QLatin1String("Get")) {
      // org.a11y.Status: IsEnabled, ScreenReaderEnabled.
      answer << QVariant::fromValue(QDBusVariant(true));
    } else if (member == QLatin1String("GetRegisteredEvents")) {
      const QString reader = connection.baseService();
      answer << QVariant::fromValue(QList<EventListener>{{reader, QStringLiteral("object:")},
                                                         {reader, QStringLiteral("focus:")},
                                                         {reader, QStringLiteral("window:")}});
    } else if (member == QLatin1String("Embed")) {
      const auto plug = qdbus_cast<AccessibleRef>(message.arguments().value(0));
      {
        const std::lock_guard lock(mutex_);
        app_ = plug.service;
      }
      embedded_.notify_all();
      answer << QVariant::fromValue(
          AccessibleRef{connection.baseService(), QDBusObjectPath(kRootPath)});
    } else if (member == QLatin1String("Unembed")) {
    } else if (member == QLatin1String("Press")) {
      // The app asks the reader to press the object of this name.
      const std::lock_guard lock(mutex_);
      press_ = message.arguments().value(0).toString();
    } else if (member == QLatin1String("Progress")) {
      answer << progress_->walks.load() << progress_->read.load();
    } else {
      return false;
    }
    connection.send(message.createReply(answer));
    return true;
  }
  QString introspect(const QString&) const override { return {}; }

  // The name of the object the app asked the reader to press, once (empty if none).
  QString takePress() const {
    const std::lock_guard lock(mutex_);
    return std::exchange(press_, QString());
  }

  // The bus name of the app whose root was embedded, once it was or `stop` holds (then empty).
  QString waitForApp(const std::atomic<bool>& stop) const {
    std::unique_lock lock(mutex_);
    while (app_.isEmpty() && !stop) embedded_.wait_for(lock, std::chrono::milliseconds(50));
    return app_;
  }

 private:
  QString address_;
  const ReaderProgress* progress_;
  mutable std::mutex mutex_;
  mutable std::condition_variable embedded_;
  QString app_;
  mutable QString press_;  // the name of the object to press, until the reader takes it
};

// Walks the app's whole tree without pause on a connection of its own, from its own thread: per
// object what a screen reader asks first (name, role, states, its place among its parent's
// children, how many children it has), then each child by its place. The app answers on its UI
// thread whenever its event loop runs.
class ScreenReader {
 public:
  ScreenReader(QString address, const AccessibilityServices* services, ReaderProgress* progress)
      : address_(std::move(address)), services_(services), progress_(progress) {
    thread_ = QThread::create([this] { run(); });
    thread_->start();
  }
  ~ScreenReader() {
    stop_ = true;
    thread_->wait();
    delete thread_;
  }

 private:
  void run() {
    {
      QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("screenReader"));
      while (!stop_) {
        const QString app = services_->waitForApp(stop_);
        if (app.isEmpty()) continue;
        progress_->read = 0;
        if (pending_.isEmpty()) pending_ = services_->takePress();
        walk(bus, AccessibleRef{app, QDBusObjectPath(kRootPath)}, 0);
        // A walk that reached the panel's controls counts; one in a gap between two answers does
        // not.
        if (progress_->read > 20) ++progress_->walks;
      }
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("screenReader"));
  }

  QDBusMessage ask(QDBusConnection& bus, const AccessibleRef& ref, const char* interface,
                   const char* member, const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        ref.service, ref.path.path(), QString::fromLatin1(interface), QString::fromLatin1(member));
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, 20000);
  }

  void walk(QDBusConnection& bus, const AccessibleRef& ref, int depth) {
    if (stop_ || depth > 64) return;
    ++progress_->read;
    const char* accessible = "org.a11y.atspi.Accessible";
    const QDBusMessage name = ask(bus, ref, "org.freedesktop.DBus.Properties", "Get",
                                  {QString::fromLatin1(accessible), QStringLiteral("Name")});
    // The object to press, if asked for: its first action (a button's press) as a user of a screen
    // reader gives it; the walk goes on over what the press changed.
    if (!pending_.isEmpty() && name.type() == QDBusMessage::ReplyMessage &&
        qdbus_cast<QDBusVariant>(name.arguments().value(0)).variant().toString() == pending_) {
      pending_.clear();
      ask(bus, ref, "org.a11y.atspi.Action", "DoAction", {0});
    }
    for (const char* member : {"GetRole", "GetState", "GetIndexInParent"})
      ask(bus, ref, accessible, member);
    // As a reader's library goes down the tree: the number of children first, then each child by
    // its place, each a question of its own; what the app does between them may change the count.
    const QDBusMessage count = ask(bus, ref, "org.freedesktop.DBus.Properties", "Get",
                                   {QString::fromLatin1(accessible), QStringLiteral("ChildCount")});
    if (count.type() != QDBusMessage::ReplyMessage || count.arguments().isEmpty()) return;
    const int children = qdbus_cast<QDBusVariant>(count.arguments().at(0)).variant().toInt();
    for (int place = 0; place < children && !stop_; ++place) {
      const QDBusMessage child = ask(bus, ref, accessible, "GetChildAtIndex", {place});
      if (child.type() != QDBusMessage::ReplyMessage || child.arguments().isEmpty()) continue;
      const auto childRef = qdbus_cast<AccessibleRef>(child.arguments().at(0));
      if (childRef.path.path() != QLatin1String(kNullPath)) walk(bus, childRef, depth + 1);
    }
  }

  QString address_;
  const AccessibilityServices* services_;
  ReaderProgress* progress_;
  std::atomic<bool> stop_{false};
  QString pending_;  // the name of the object to press on this walk
  QThread* thread_ = nullptr;
};

// --- in the app's process ---------------------------------------------------------------------

// How far the reader has come: its whole walks, and the objects read in the walk it is on.
std::pair<int, int> readerProgress() {
  const QDBusMessage answer = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
      QString::fromLatin1(kReaderService), QString::fromLatin1(kReaderPath),
      QStringLiteral("org.meterly.TestScreenReader"), QStringLiteral("Progress")));
  return {answer.arguments().value(0).toInt(), answer.arguments().value(1).toInt()};
}

// Runs the app's event loop until the reader has walked its whole tree once more (the page shown
// now, and what changed since, is read through) and has gone part of the way down the next walk,
// past the window's scroll area and into the panel's controls: what the app does next happens
// between the reader's questions about one object, as a key pressed while a screen reader reads
// does.
bool letTheReaderWalk() {
  const int before = readerProgress().first;
  // The reader's questions wake the loop; its progress is asked now and then, not after each.
  return spinUntil(
      [&] {
        for (int i = 0; i < 10; ++i) {
          QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                          20);
        }
        const auto [walks, read] = readerProgress();
        return walks > before && read >= 40;
      },
      60000);
}

// Has the reader do the press action of the first object named `name` it comes to.
void readerPresses(const QString& name) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kReaderService), QString::fromLatin1(kReaderPath),
      QStringLiteral("org.meterly.TestScreenReader"), QStringLiteral("Press"));
  call.setArguments({name});
  QDBusConnection::sessionBus().call(call);
}

// A key pressed and let go, to the widget with the focus.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QPointer<QWidget> target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr) << "no widget has the focus";
  QKeyEvent down(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(target, &down);
  if (target != nullptr) {
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &up);
  }
  deliverPosted();
}

bool tabTo(const QWidget* wanted) {
  for (int i = 0; i < 200 && QApplication::focusWidget() != wanted; ++i) press(Qt::Key_Tab);
  return QApplication::focusWidget() == wanted;
}

// The app as main() makes it, on a display without a tray, its bridge on the accessibility bus.
TEST(ScreenReaderChild, SwitchesEveryPageWhileTheTreeIsRead) {
  if (!inChildTest()) GTEST_SKIP() << childOnly;
  // The app's platform thread runs from the start here, so the temporary home comes from the
  // parent test through this process's start (TestEnvironment.h).
  writeWholeFile(std::getenv("METERLY_ENDPOINTS"), unreachableEndpoints(), 0600);
  MeterlyApp app;
  ASSERT_FALSE(app.hasTray());
  PanelWindow& window = app.panel();
  ASSERT_TRUE(spinUntil(
      [&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); },
      20000));
  QApplication::setActiveWindow(&window);
  window.activateWindow();
  ASSERT_TRUE(spinUntil([] { return QAccessible::isActive(); }, 20000))
      << "the bridge to the accessibility bus is on";
  auto* panel = qobject_cast<MenuContentView*>(window.content());
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(letTheReaderWalk()) << "the reader never read the app";

  {
    // The settings page by the keyboard: Return, Escape, Return, Escape, Return on its button.
    ASSERT_TRUE(tabTo(panel->header()->settingsButton()));
    for (const int key :
         {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Return}) {
      press(key);
      ASSERT_TRUE(letTheReaderWalk());
    }
    ASSERT_EQ(panel->page(), PanelPage::settings);
    // The focus goes down the page's controls, a refresh comes, and Escape leads back.
    for (int i = 0; i < 6; ++i) press(Qt::Key_Tab);
    app.store().refresh();
    ASSERT_TRUE(letTheReaderWalk());
    press(Qt::Key_Escape);
    ASSERT_TRUE(letTheReaderWalk());
    ASSERT_EQ(panel->page(), PanelPage::main);
    // Every page with a header button, the settings page again too, opened by the reader's press
    // action on the button (the bridge clicks it while it answers) and left by Escape.
    for (const PanelPageRow& row : PanelPages::all()) {
      if (!row.button) continue;
      ASSERT_TRUE(tabTo(panel->header()->pageButton(row.page))) << rawValue(row.page);
      readerPresses(panel->header()->pageButton(row.page)->accessibleName());
      ASSERT_TRUE(spinUntil([&] { return panel->page() == row.page; }, 60000))
          << rawValue(row.page);
      ASSERT_TRUE(letTheReaderWalk());
      press(Qt::Key_Escape);
      ASSERT_TRUE(letTheReaderWalk());
    }
  }
  EXPECT_EQ(panel->page(), PanelPage::main);
}

// A screen reader reads the whole tree again and again while the settings page is opened by the
// keyboard three times in a row and every page with a header button by the reader's press action:
// the app stays up.
TEST(ScreenReaderTest, SwitchingPagesWhileAReaderWalksTheTreeLeavesTheAppRunning) {
  // A screen lower than the panel: the window's scroll bar comes and goes as pages switch.
  TestDisplay display(QStringLiteral("1024x600"));
  if (display.name().isEmpty()) GTEST_SKIP() << "Xvfb is not installed or does not start";
  registerTypes();
  QDBusConnection bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.isConnected());
  const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_FALSE(address.isEmpty());

  ReaderProgress progress;
  AccessibilityServices services(address, &progress);
  for (const char* path : {"/org/a11y/bus", "/org/a11y/atspi/registry", kRootPath, kReaderPath}) {
    ASSERT_TRUE(bus.registerVirtualObject(QString::fromLatin1(path), &services)) << path;
  }
  for (const char* name : {"org.a11y.Bus", "org.a11y.atspi.Registry", kReaderService}) {
    ASSERT_TRUE(bus.registerService(QString::fromLatin1(name))) << name;
  }
  {
    ScreenReader reader(address, &services, &progress);

    // The child's temporary home, given through its environment: its own would be set while
    // its platform thread runs.
    const std::string home = makeTempFolder("meterly-home");
    std::filesystem::create_directories(home + "/.config");
    QProcess child;
    QProcessEnvironment env;
    for (const auto& [name, value] :
         childTestEnvironment(childHome(home, {{"QT_QPA_PLATFORM", "xcb"},
                                               {"DISPLAY", display.name().toStdString()},
                                               {"WAYLAND_DISPLAY", ""},
                                               {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                                               // Freed memory is overwritten: an object
                                               // used after it went crashes at once.
                                               {"MALLOC_PERTURB_", "165"}}))) {
      env.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    child.setProcessEnvironment(env);
    child.setProgram(QString::fromStdString(thisTestProgram()));
    child.setArguments({QStringLiteral(
        "--gtest_filter=ScreenReaderChild.SwitchesEveryPageWhileTheTreeIsRead")});
    child.start();
    ASSERT_TRUE(child.waitForStarted(10000));
    // The services answer from this thread's event loop while the app runs.
    const bool ended = spinUntil([&] { return child.state() == QProcess::NotRunning; }, 240000);
    if (!ended) {
      child.kill();
      child.waitForFinished(5000);
    }
    EXPECT_TRUE(ended) << "the app was still running; the reader walked " << progress.walks.load()
                       << " times";
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const QString errors = QString::fromUtf8(child.readAllStandardError());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "the app crashed\n"
                                                        << errors.toStdString();
    EXPECT_TRUE(
        childPassed(Shell::Result{child.exitCode(), out.toStdString(), errors.toStdString()}))
        << out.toStdString() << errors.toStdString();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
  for (const char* name : {"org.a11y.Bus", "org.a11y.atspi.Registry", kReaderService}) {
    bus.unregisterService(QString::fromLatin1(name));
  }
  for (const char* path : {"/org/a11y/bus", "/org/a11y/atspi/registry", kRootPath, kReaderPath}) {
    bus.unregisterObject(QString::fromLatin1(path));
  }
}

}  // namespace
}  // namespace meterly::test
